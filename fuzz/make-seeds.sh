#!/usr/bin/env bash
# Regenerates the seed inputs of the fuzz targets: tiny containers made by the
# varnel command line with the fuzz password, their manifests, a few canonical
# JSON texts, and small generated certificates, keys and PKCS#12 bundles.
# Usage: fuzz/make-seeds.sh [VARNEL_PROGRAM]  (default: build-fuzz-replay/bin/varnel)
# Replaces the seed files it writes; files fuzzing added are left alone.
set -euo pipefail

FUZZ_DIR=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$FUZZ_DIR")
VARNEL=${1:-$ROOT/build-fuzz-replay/bin/varnel}
CORPUS=$FUZZ_DIR/corpus
PASSWORD=varnel-fuzz # FuzzContainerPassword in FuzzPassword.h

[ -x "$VARNEL" ] || {
    echo "No varnel program at $VARNEL (scripts/fuzz-replay.sh, then cmake --build build-fuzz-replay --target varnel)" >&2
    exit 1
}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$CORPUS"/{fuzz_manifest,fuzz_canonical_json,fuzz_container,fuzz_container_manifest,fuzz_cert_loader} \
    "$FUZZ_DIR/data"

# --- certificates and keys (small EC keys keep the seeds small)
openssl_quiet() { openssl "$@" 2>/dev/null; }
cd "$WORK"
openssl_quiet req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec.key \
    -out ec.crt -days 3650 -subj "/CN=Fuzz EC/emailAddress=fuzz@example.org" \
    -addext keyUsage=digitalSignature,keyAgreement
openssl_quiet req -x509 -newkey rsa:1024 -nodes -keyout rsa.key -out rsa.crt -days 3650 \
    -subj "/CN=Fuzz RSA" -addext basicConstraints=critical,CA:TRUE
openssl_quiet pkcs8 -topk8 -in ec.key -out ec-encrypted.key -v2 aes-256-cbc -iter 1 \
    -passout pass:$PASSWORD
openssl_quiet pkcs12 -export -inkey ec.key -in ec.crt -out ec.p12 -passout pass:$PASSWORD \
    -iter 1 -maciter
openssl_quiet pkcs12 -export -inkey rsa.key -in rsa.crt -out rsa-legacy.p12 -legacy \
    -passout pass:$PASSWORD -iter 1 -maciter || true
openssl_quiet pkey -in ec.key -outform DER -out ec-key.der
openssl_quiet x509 -in ec.crt -outform DER -out ec-cert.der

SEEDS=$CORPUS/fuzz_cert_loader
cp ec.crt "$SEEDS/ec-cert.pem"
cp ec.key "$SEEDS/ec-key.pem"
cat ec.key ec.crt > "$SEEDS/ec-key-and-cert.pem"
cp ec-encrypted.key "$SEEDS/ec-encrypted-key.pem"
cp rsa.crt "$SEEDS/rsa-ca-cert.pem"
cp ec.p12 "$SEEDS/ec.p12"
[ -f rsa-legacy.p12 ] && cp rsa-legacy.p12 "$SEEDS/rsa-legacy.p12"
cp ec-key.der "$SEEDS/ec-key.der"
cp ec-cert.der "$SEEDS/ec-cert.der"
base64 -w0 ec-cert.der > "$SEEDS/ec-cert.b64"

# --- containers, all openable with the fuzz password
printf '%s\n' "$PASSWORD" > password.txt
: > empty.txt
printf 'Varnel fuzz seed.\n' > note.txt
printf '{"project":"fuzz"}' > metadata.json
encrypt() { "$VARNEL" encrypt "$@" --trust-dir "$WORK" > /dev/null; }
encrypt empty.txt -o empty.tdf --password-file password.txt
encrypt note.txt -o note.tdf --password-file password.txt --classification SECRET \
    --releasability "USA, GBR" --categories "TECHNICAL, LEGAL"
encrypt note.txt -o metadata.tdf --password-file password.txt --metadata metadata.json
encrypt note.txt -o recipient.tdf --password-file password.txt --recipient ec.crt
encrypt note.txt -o certificate-only.tdf --recipient ec.crt
for Container in empty note metadata recipient certificate-only; do
    cp "$Container.tdf" "$CORPUS/fuzz_container/$Container.tdf"
done
# The manifest target packs its input with this container's payload and metadata.
cp metadata.tdf "$FUZZ_DIR/data/base.tdf"

manifest_of() {
    python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read("0.manifest.json"))' "$1"
}
for Container in empty note metadata recipient certificate-only; do
    manifest_of "$Container.tdf" > "$CORPUS/fuzz_manifest/$Container.json"
done
manifest_of metadata.tdf > "$CORPUS/fuzz_container_manifest/base.json"
manifest_of recipient.tdf > "$CORPUS/fuzz_container_manifest/recipient.json"

# --- canonical JSON: manifests plus the corners of the canonical form
cp "$CORPUS/fuzz_manifest/recipient.json" "$CORPUS/fuzz_canonical_json/manifest.json"
SEEDS=$CORPUS/fuzz_canonical_json
printf '%s' '{"b":[1,2.5,-0,1e21,1E-7,0.000001],"a":{"z":null,"y":true,"x":false}}' > "$SEEDS/numbers.json"
printf '%s' '{"\u20ac":"\ud83d\ude00","\r":"\u0000\u001f\"\\/","\u00e9":"é","aa":"","a":[]}' > "$SEEDS/strings.json"
printf '%s' ' [ 123456789012345678901234567890 , 4.50 , 1e400 , -1.5e-400 ] ' > "$SEEDS/extreme-numbers.json"
printf '%s' '[[[[[[[[[[[[[[[[{"deep":[[[[[[[[]]]]]]]]}]]]]]]]]]]]]]]]]' > "$SEEDS/nesting.json"
# --- Markdown: each construct of the documentation viewer's subset
SEEDS=$CORPUS/fuzz_markdown
mkdir -p "$SEEDS"
printf '# Title\r\n## Section\n### Sub\n#### Four\n##### Not a heading\n' > "$SEEDS/headings.md"
printf -- '- one\n  * nested **bold** item\n1. first\n   2. second with `code`\ncontinued line\n' > "$SEEDS/lists.md"
printf 'Text with **bold**, *italic*, `code` and https://example.org/a_(b) links.\n\n```\nfenced *code*\n```\n' > "$SEEDS/inline.md"
printf 'Unicode \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 **https://x.org** `*` ** * `\r\rend' > "$SEEDS/corners.md"
echo "Seeds written under $CORPUS and $FUZZ_DIR/data"
