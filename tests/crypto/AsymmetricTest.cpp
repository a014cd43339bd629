/*
 * Tests the asymmetric side of TTDFCryptoEngine: wrapping a 32-byte DEK for EC recipients (ECDH
 * plus AES key wrap) and for RSA recipients (OAEP), and converting ECDSA signatures between DER
 * and the raw r||s form used by manifest signing over canonical JSON. Helpers build test
 * identities and public-only copies, so each encrypting or verifying side holds no private key
 * while the decrypting or signing side does. Parameterised fixtures repeat each check per curve or
 * algorithm. Some tests cross-check results with the openssl command-line tool through
 * RunOpenSSLCommand.
 */
#include "crypto/Base64.h"
#include "crypto/Symmetric.h"
#include "crypto/TOpenSSLCert.h"
#include "crypto/TTDFCryptoEngine.h"
#include "platform/Error.h"
#include "platform/Random.h"
#include "support/OpenSSLCommand.h"
#include "support/TestFolder.h"
#include "support/TestPki.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

using E = TTDFCryptoEngine;

namespace {

using testing::AnyOf;
using testing::StartsWith;

// Builds an identity holding both private key and certificate; ASlot selects a different key of
// the same kind, which is how the "another holder" tests get an unrelated key.
std::unique_ptr<TOpenSSLCert> CertOf(TTestKeyKind AKind, int ASlot = 0) {
    TTestIdentity Identity = MakeIdentity(TestKey(AKind, ASlot));
    return std::make_unique<TOpenSSLCert>(std::move(Identity.Key), true, std::move(Identity.Cert),
                                          "");
}

// Duplicates the certificate and takes only its public key, so the result can encrypt or verify
// but not decrypt or sign; the flag is false here where CertOf passes true with a private key.
std::unique_ptr<TOpenSSLCert> PublicOnly(const TOpenSSLCert& ACert) {
    TX509Ptr Copy(X509_dup(ACert.X509Cert()));
    TPkeyPtr Public(X509_get_pubkey(Copy.get()));
    return std::make_unique<TOpenSSLCert>(std::move(Public), false, std::move(Copy), "");
}

// What an encrypting side writes for an EC recipient: wrapped key and
// ephemeral public key, both as Base64.
struct TEcEntry {
    std::string Wrapped;
    std::string Ephemeral;
    // Byte length of the ECDH shared secret, kept so tests can compare it with the curve's
    // expected size.
    std::size_t SecretSize = 0;
};

// Does the sender's half of the EC scheme: makes an ephemeral key pair on the recipient's curve,
// writes its public part as Base64 into Entry.Ephemeral, derives the secret from the ephemeral
// private key and the recipient's public key, then wraps the DEK under that secret.
TEcEntry WrapForEcRecipient(const TOpenSSLCert& ARecipient, const TBytes& ADEK) {
    TEcEntry Entry;
    TPkeyPtr Ephemeral = E::GenerateEphemeralKeyPair(ARecipient.GetCurveName(), Entry.Ephemeral);
    if (!Ephemeral)
        throw std::runtime_error("ECC ephemeral key generation failed.");
    TBytes Secret = E::DeriveSharedSecret(Ephemeral.get(), ARecipient.PKey());
    Entry.SecretSize = Secret.size();
    Entry.Wrapped = BytesToBase64(E::EncryptAESKeyWrap(Secret, ADEK));
    return Entry;
}

// Flips the lowest bit of one decoded byte; at() throws std::out_of_range if AIndex is past the
// decoded length.
std::string Tampered(const std::string& ABase64, std::size_t AIndex) {
    TBytes Bytes = Base64ToBytes(ABase64);
    Bytes.at(AIndex) ^= 0x01;
    return BytesToBase64(Bytes);
}

// ---------------------------------------------------------------- ECDH + key wrap

struct TCurveCase {
    const char* Name;
    TTestKeyKind Kind;
    // Expected shared secret length, the curve's field size in bytes: 256 bits give 32, 521 bits
    // round up to 66.
    std::size_t SecretSize;
    // Expected length of the decoded Base64 ephemeral public key.
    std::size_t EphemeralDerSize;
};

// Lets googletest print a case by its name in failure output instead of as raw bytes.
void PrintTo(const TCurveCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

const TCurveCase CurveCases[] = {
    {"P256", TTestKeyKind::P256, 32, 91},
    {"P384", TTestKeyKind::P384, 48, 120},
    {"P521", TTestKeyKind::P521, 66, 158},
    {"Secp256k1", TTestKeyKind::Secp256k1, 32, 88},
};

class EcdhKeyWrap : public testing::TestWithParam<TCurveCase> {
protected:
    // Members initialise in declaration order, so Recipient exists before its public copy and the
    // DEK before the wrap; each test gets a fresh random DEK.
    std::unique_ptr<TOpenSSLCert> Recipient = CertOf(GetParam().Kind);
    std::unique_ptr<TOpenSSLCert> RecipientPublic = PublicOnly(*Recipient);
    TBytes DEK = RandomBytes(32);
    // Wrapped against the public-only copy, so success proves the sender needs no private key.
    TEcEntry Entry = WrapForEcRecipient(*RecipientPublic, DEK);
};

TEST_P(EcdhKeyWrap, RecipientRecoversTheDEK) {
    EXPECT_EQ(Entry.SecretSize, GetParam().SecretSize);
    // AES key wrap adds one 8-byte integrity block: 32 bytes of DEK become 40.
    EXPECT_EQ(Base64ToBytes(Entry.Wrapped).size(), 40u);
    EXPECT_EQ(Base64ToBytes(Entry.Ephemeral).size(), GetParam().EphemeralDerSize);
    EXPECT_EQ(E::UnwrapKey(Entry.Wrapped, Entry.Ephemeral, Recipient->PKey()), DEK);
}

TEST_P(EcdhKeyWrap, KekIsSha256OfTheSharedSecret) {
    // Redoes the recipient side by hand: ECDH with roles swapped (recipient private, ephemeral
    // public) yields the same secret the sender derived.
    TPkeyPtr Ephemeral = E::ImportPublicKeyFromBase64(Entry.Ephemeral);
    ASSERT_TRUE(Ephemeral);
    TBytes Secret = E::DeriveSharedSecret(Recipient->PKey(), Ephemeral.get());
    TBytes Unwrapped;
    // Unwrapping with SHA256Digest of the secret as the key proves how the wrap key is derived.
    ASSERT_TRUE(AES256KeyUnwrap(Base64ToBytes(Entry.Wrapped), SHA256Digest(Secret), Unwrapped));
    EXPECT_EQ(Unwrapped, DEK);
}

TEST_P(EcdhKeyWrap, AlteredWrappedKeyFailsTheIntegrityCheck) {
    // Flips the first, a middle and the last of the 40 wrapped bytes.
    for (std::size_t Index : {0u, 20u, 39u}) {
        EXPECT_THAT(
            [&] {
                // Depending on the byte altered, the integrity failure surfaces in either the
                // update or the final step of the unwrap.
                E::UnwrapKey(Tampered(Entry.Wrapped, Index), Entry.Ephemeral, Recipient->PKey());
            },
            ThrowsMessage<EVarnelError>(AnyOf(StartsWith("Unwrap Update. OpenSSL: "),
                                              StartsWith("Unwrap Final. OpenSSL: "))));
    }
}

TEST_P(EcdhKeyWrap, AnotherHoldersKeyFailsTheIntegrityCheck) {
    // Slot 1 is a second key on the same curve, so it derives a different secret and the integrity
    // check rejects the wrap.
    auto Other = CertOf(GetParam().Kind, 1);
    EXPECT_THAT([&] { E::UnwrapKey(Entry.Wrapped, Entry.Ephemeral, Other->PKey()); },
                ThrowsMessage<EVarnelError>(StartsWith("Unwrap Update. OpenSSL: ")));
}

TEST_P(EcdhKeyWrap, AlteredEphemeralKeyIsReportedNotUsed) {
    // Flipping a coordinate bit leaves a point that is not on the curve.
    std::size_t Last = GetParam().EphemeralDerSize - 1;
    EXPECT_THAT(
        [&] { E::UnwrapKey(Entry.Wrapped, Tampered(Entry.Ephemeral, Last), Recipient->PKey()); },
        ThrowsMessage<EVarnelError>("ECC ephemeral public key is not a valid public key."));
    // A valid ephemeral key that was not used for wrapping gives another KEK.
    std::string Unrelated;
    // A fresh pair on the right curve is well-formed, so the failure moves from key validation to
    // the integrity check.
    ASSERT_TRUE(E::GenerateEphemeralKeyPair(Recipient->GetCurveName(), Unrelated));
    EXPECT_THAT([&] { E::UnwrapKey(Entry.Wrapped, Unrelated, Recipient->PKey()); },
                ThrowsMessage<EVarnelError>(StartsWith("Unwrap Update. OpenSSL: ")));
}

INSTANTIATE_TEST_SUITE_P(Curves, EcdhKeyWrap, testing::ValuesIn(CurveCases), CaseName);

// The recipient is P-256 but the ephemeral key is P-384; derivation fails before the dummy 40
// wrapped bytes are ever unwrapped.
TEST(Ecdh, EphemeralKeyOfAnotherCurveIsRefused) {
    auto Recipient = CertOf(TTestKeyKind::P256);
    std::string P384Key;
    ASSERT_TRUE(E::GenerateEphemeralKeyPair("P-384", P384Key));
    EXPECT_THAT(
        [&] { E::UnwrapKey(BytesToBase64(TBytes(40, 1)), P384Key, Recipient->PKey()); },
        ThrowsMessage<EVarnelError>(StartsWith("ECDH shared secret derivation failed. OpenSSL: ")));
}

// On an unrecognised curve name the output string is cleared as well as null returned, so stale
// text cannot be mistaken for a key.
TEST(Ecdh, EphemeralKeyGenerationOnUnknownCurveGivesNull) {
    std::string Text = "stale";
    EXPECT_FALSE(E::GenerateEphemeralKeyPair("P-999", Text));
    EXPECT_EQ(Text, "");
}

TEST(Ecdh, ImportRefusesWhatIsNotAPublicKey) {
    // Both empty text and a decodable non-key give null rather than throwing.
    EXPECT_FALSE(E::ImportPublicKeyFromBase64(""));
    EXPECT_FALSE(E::ImportPublicKeyFromBase64("bm90IGEga2V5"));
}

// A null peer key is reported by throwing, not by returning an empty secret.
TEST(Ecdh, DerivationWithoutAKeyIsReported) {
    TPkeyPtr Key = TestKey(TTestKeyKind::P256);
    EXPECT_THAT([&] { E::DeriveSharedSecret(Key.get(), nullptr); },
                ThrowsMessage<EVarnelError>(StartsWith("ECDH shared secret derivation failed")));
}

TEST(Ecdh, NoKeyIsDerivedFromAnEmptySecret) {
    // Both wrapping directions reject an empty secret with the same message.
    const std::string Expected = "Key wrap requires a non-empty shared secret.";
    EXPECT_THAT([] { E::EncryptAESKeyWrap(TBytes(), TBytes(32, 7)); },
                ThrowsMessage<EVarnelError>(Expected));
    EXPECT_THAT([] { E::DecryptAESKeyWrap(TBytes(), TBytes(40, 7)); },
                ThrowsMessage<EVarnelError>(Expected));
}

// Wrapped input that is too short or not a whole number of 8-byte blocks is refused, each length
// failing at a different step.
TEST(Ecdh, KeyWrapLengthFailures) {
    const TBytes Secret(32, 9);
    EXPECT_THAT([&] { E::DecryptAESKeyWrap(Secret, TBytes(4, 1)); },
                ThrowsMessage<EVarnelError>("Range check error"));
    EXPECT_THAT([&] { E::EncryptAESKeyWrap(Secret, TBytes(12, 1)); },
                ThrowsMessage<EVarnelError>(StartsWith("Wrap Update. OpenSSL: ")));
    EXPECT_THAT([&] { E::DecryptAESKeyWrap(Secret, TBytes(8, 1)); },
                ThrowsMessage<EVarnelError>(StartsWith("Unwrap Update. ")));
}

// Key type picks the path: an EC key needs a non-empty ephemeral key, Ed25519 is refused, and a
// null key yields an empty result without throwing.
TEST(UnwrapKey, KeyTypeDecidesThePath) {
    auto EcHolder = CertOf(TTestKeyKind::P256);
    EXPECT_THAT([&] { E::UnwrapKey(BytesToBase64(TBytes(40, 1)), "", EcHolder->PKey()); },
                ThrowsMessage<EVarnelError>("ECC decryption requires an Ephemeral Public Key."));
    TPkeyPtr Ed = TestKey(TTestKeyKind::Ed25519);
    EXPECT_THAT([&] { E::UnwrapKey(BytesToBase64(TBytes(40, 1)), "x", Ed.get()); },
                ThrowsMessage<EVarnelError>("Unsupported key type for unwrapping."));
    EXPECT_TRUE(E::UnwrapKey(BytesToBase64(TBytes(40, 1)), "x", nullptr).empty());
}

// ---------------------------------------------------------------- RSA-OAEP

TEST(RsaOaep, RoundTripThroughUnwrapKey) {
    auto Recipient = CertOf(TTestKeyKind::RSA2048);
    TBytes DEK = RandomBytes(32);
    // Encrypts to the public-only copy; a 2048-bit modulus always gives 256 output bytes.
    TBytes Wrapped = E::RSAEncrypt(PublicOnly(*Recipient)->PKey(), DEK);
    EXPECT_EQ(Wrapped.size(), 256u);
    EXPECT_EQ(E::UnwrapKey(BytesToBase64(Wrapped), "", Recipient->PKey()), DEK);
    // OAEP padding is randomised, so two encryptions of the same DEK differ.
    EXPECT_NE(E::RSAEncrypt(Recipient->PKey(), DEK), Wrapped); // OAEP is randomised
}

TEST(RsaOaep, OpenSSLToolRecoversTheKey) {
    TTestFolder Folder;
    TPkeyPtr Key = TestKey(TTestKeyKind::RSA3072);
    TBytes DEK = RandomBytes(32);
    WriteFileBytes(Folder / "wrapped.bin", E::RSAEncrypt(Key.get(), DEK));
    WriteFileText(Folder / "key.pem", KeyToPem(Key.get()));
    // Decryption by the openssl tool with OAEP, SHA-256 and MGF1-SHA-256 succeeds only if the
    // engine uses exactly these parameters.
    RunOpenSSLCommand({"pkeyutl", "-decrypt", "-inkey", (Folder / "key.pem").string(), "-in",
                       (Folder / "wrapped.bin").string(), "-out", (Folder / "dek.bin").string(),
                       "-pkeyopt", "rsa_padding_mode:oaep", "-pkeyopt", "rsa_oaep_md:sha256",
                       "-pkeyopt", "rsa_mgf1_md:sha256"});
    EXPECT_EQ(ReadFileBytes(Folder / "dek.bin"), DEK);
}

TEST(RsaOaep, AnotherHoldersKeyFails) {
    // Wrapped for the slot-0 key, then decrypted with the slot-1 key of the same size.
    TBytes Wrapped = E::RSAEncrypt(TestKey(TTestKeyKind::RSA2048).get(), RandomBytes(32));
    TPkeyPtr Other = TestKey(TTestKeyKind::RSA2048, 1);
    EXPECT_THAT([&] { E::RSADecrypt(Other.get(), Wrapped); },
                ThrowsMessage<EVarnelError>(StartsWith("RSA Decryption Failed. OpenSSL: ")));
}

TEST(RsaOaep, PlaintextMustBeA32ByteKey) {
    TPkeyPtr Key = TestKey(TTestKeyKind::RSA2048);
    // Any plaintext length encrypts, including 0, but decryption accepts only 32 bytes and names
    // the length it got.
    for (int Length : {0, 16, 31, 33, 48}) {
        TBytes Wrapped = E::RSAEncrypt(Key.get(), RandomBytes(static_cast<std::size_t>(Length)));
        EXPECT_THAT([&] { E::RSADecrypt(Key.get(), Wrapped); },
                    ThrowsMessage<EVarnelError>("RSA unwrapped key has invalid length " +
                                                std::to_string(Length) + " bytes."));
    }
}

// A P-256 key is rejected during setup; the error may come from init or from padding setup.
TEST(RsaOaep, NonRsaKeyIsRefusedAtInit) {
    TPkeyPtr Key = TestKey(TTestKeyKind::P256);
    EXPECT_THAT(
        [&] { E::RSAEncrypt(Key.get(), TBytes(32, 1)); },
        ThrowsMessage<EVarnelError>(AnyOf(StartsWith("RSA Encrypt Init. OpenSSL: "),
                                          StartsWith("RSA Padding setup failed. OpenSSL: "))));
    // 256 bytes exceeds what OAEP with SHA-256 can carry in a 2048-bit key: 256 - 2*32 - 2 = 190
    // bytes.
    EXPECT_THAT(
        [&] { E::RSAEncrypt(TestKey(TTestKeyKind::RSA2048).get(), TBytes(256, 1)); },
        ThrowsMessage<EVarnelError>(AnyOf(StartsWith("RSA Size Calculation Failed. OpenSSL: "),
                                          StartsWith("RSA Encryption Failed. OpenSSL: "))));
}

// ---------------------------------------------------------------- signature forms

struct TSignCase {
    const char* Name;
    TTestKeyKind Kind;
    const char* DigestOption;
    std::size_t RawSize; // 0: RSA, passes unchanged
};

void PrintTo(const TSignCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

// Raw sizes are twice the curve's field size: 2*32, 2*48 and 2*66.
const TSignCase SignCases[] = {
    {"ES256", TTestKeyKind::P256, "-sha256", 64},   {"ES384", TTestKeyKind::P384, "-sha384", 96},
    {"ES512", TTestKeyKind::P521, "-sha512", 132},  {"RS256", TTestKeyKind::RSA2048, "-sha256", 0},
    {"RS384", TTestKeyKind::RSA3072, "-sha384", 0}, {"RS512", TTestKeyKind::RSA4096, "-sha512", 0},
};

// r (or s) of a DER ECDSA signature as the raw form lays it out: big-endian,
// left-padded to half of the raw size.
TBytes RawHalf(const TBytes& ADer, bool AR, std::size_t ASize) {
    // Parses the DER signature, takes r or s, and writes it big-endian into ASize bytes;
    // BN_bn2binpad returns -1 when the number needs more room, which is turned into a throw.
    const unsigned char* Cursor = ADer.data();
    TEcdsaSigPtr Sig(d2i_ECDSA_SIG(nullptr, &Cursor, static_cast<long>(ADer.size())));
    if (!Sig)
        throw std::runtime_error("not a DER ECDSA signature");
    const BIGNUM* Number = AR ? ECDSA_SIG_get0_r(Sig.get()) : ECDSA_SIG_get0_s(Sig.get());
    TBytes Half(ASize);
    if (BN_bn2binpad(Number, Half.data(), static_cast<int>(ASize)) != static_cast<int>(ASize))
        throw std::runtime_error("number too long");
    return Half;
}

class SignatureForms : public testing::TestWithParam<TSignCase> {
protected:
    std::unique_ptr<TOpenSSLCert> Signer = CertOf(GetParam().Kind);
    std::unique_ptr<TOpenSSLCert> Verifier = PublicOnly(*Signer);
};

TEST_P(SignatureForms, RawFormRoundTrips) {
    const TBytes Data = BytesOf("signed bytes");
    TBytes Der = Signer->SignData(Data);
    TBytes Raw = E::DERToRaw(Der, *Verifier);
    // RSA signatures pass through both conversions unchanged.
    if (GetParam().RawSize == 0) {
        EXPECT_EQ(Raw, Der);
        EXPECT_EQ(E::RawToDER(Raw, *Verifier), Der);
    } else {
        // The first half of the raw form must be r and the second half s, each padded to half the
        // length.
        ASSERT_EQ(Raw.size(), GetParam().RawSize);
        EXPECT_EQ(TBytes(Raw.begin(), Raw.begin() + Raw.size() / 2),
                  RawHalf(Der, true, Raw.size() / 2));
        EXPECT_EQ(TBytes(Raw.begin() + Raw.size() / 2, Raw.end()),
                  RawHalf(Der, false, Raw.size() / 2));
        EXPECT_EQ(E::RawToDER(Raw, *Verifier), Der); // DER is canonical
    }
    // InternalVerify takes the DER form, so the raw signature is converted back before checking.
    EXPECT_TRUE(E::InternalVerify(Data, E::RawToDER(Raw, *Verifier), Verifier.get()));
}

TEST_P(SignatureForms, ManifestSignatureVerifiesWithTheOpenSSLTool) {
    TTestFolder Folder;
    const std::string Json = R"({"b":[1,2.50,"x"],"a":{"z":true,"y":null}})";
    // SignManifest returns Base64 of the raw form; for RSA that is the DER signature itself.
    std::string SigB64 = E::SignManifest(Json, Signer.get());
    TBytes Raw = Base64ToBytes(SigB64);
    if (GetParam().RawSize != 0) {
        EXPECT_EQ(Raw.size(), GetParam().RawSize);
    }

    // The signed bytes are the canonical JSON, not the input text, so the tool is given
    // GetCanonicalJSON output.
    WriteFileBytes(Folder / "signed.bin", E::GetCanonicalJSON(Json));
    WriteFileBytes(Folder / "sig.der", E::RawToDER(Raw, *Verifier));
    WriteFileText(Folder / "cert.pem", CertToPem(Verifier->X509Cert()));
    // Extracts the public key from the certificate into PEM for openssl dgst -verify.
    RunOpenSSLCommand({"x509", "-in", (Folder / "cert.pem").string(), "-pubkey", "-noout", "-out",
                       (Folder / "pub.pem").string()});
    std::string Output = RunOpenSSLCommand(
        {"dgst", GetParam().DigestOption, "-verify", (Folder / "pub.pem").string(), "-signature",
         (Folder / "sig.der").string(), (Folder / "signed.bin").string()});
    EXPECT_NE(Output.find("Verified OK"), std::string::npos) << Output;
}

TEST_P(SignatureForms, ManifestVerificationFollowsTheCanonicalForm) {
    const std::string Json = R"({"a":1,"b":{"d":"x","c":[true,false]}})";
    const std::string Reordered = "{ \"b\" : { \"c\" : [ true , false ], \"d\" : \"x\" },\n"
                                  "  \"a\" : 1 }";
    std::string Sig = E::SignManifest(Json, Signer.get());
    EXPECT_TRUE(E::VerifyManifest(Json, Sig, Verifier.get()));
    // Different key order and whitespace canonicalise to the same bytes, so the signature still
    // verifies.
    EXPECT_TRUE(E::VerifyManifest(Reordered, Sig, Verifier.get()));
    // A changed value changes the canonical bytes and fails.
    EXPECT_FALSE(
        E::VerifyManifest(R"({"a":2,"b":{"d":"x","c":[true,false]}})", Sig, Verifier.get()));
    // An empty signature or a null verifier returns false rather than throwing.
    EXPECT_FALSE(E::VerifyManifest(Json, "", Verifier.get()));
    EXPECT_FALSE(E::VerifyManifest(Json, Sig, nullptr));
    // Unparseable JSON throws instead of returning false, so the inner expectation is never
    // reached.
    EXPECT_THAT([&] { EXPECT_FALSE(E::VerifyManifest("{not json", Sig, Verifier.get())); },
                ThrowsMessage<EVarnelError>("JSON canonicalization failed: invalid JSON."));
}

INSTANTIATE_TEST_SUITE_P(Algorithms, SignatureForms, testing::ValuesIn(SignCases), CaseName);

TEST(SignatureForms, ShortRIsLeftPaddedAndStillVerifies) {
    auto Signer = CertOf(TTestKeyKind::P256);
    const TBytes Data = BytesOf("find a short r");
    // About one signature in 256 has an r below 2^248; keep signing until one does.
    for (int Attempt = 0; Attempt < 20000; ++Attempt) {
        TBytes Der = Signer->SignData(Data);
        const unsigned char* Cursor = Der.data();
        TEcdsaSigPtr Sig(d2i_ECDSA_SIG(nullptr, &Cursor, static_cast<long>(Der.size())));
        ASSERT_TRUE(Sig);
        // Fewer than 32 bytes in r means the raw form must start with a zero pad byte.
        if (BN_num_bytes(ECDSA_SIG_get0_r(Sig.get())) >= 32)
            continue;
        TBytes Raw = E::DERToRaw(Der, *Signer);
        ASSERT_EQ(Raw.size(), 64u);
        EXPECT_EQ(Raw[0], 0);
        TBytes Back = E::RawToDER(Raw, *Signer);
        // Converting back must strip the padding, giving the original shorter DER encoding.
        EXPECT_EQ(Back, Der);
        EXPECT_TRUE(Signer->VerifyData(Data, Back));
        return;
    }
    FAIL() << "no signature with a short r in 20000 attempts";
}

TEST(SignatureForms, BadInputGivesEmpty) {
    auto P256 = CertOf(TTestKeyKind::P256);
    auto P521 = CertOf(TTestKeyKind::P521);
    // For P-256 only 64 raw bytes convert; one short, one long and the P-521-sized length all give
    // empty.
    for (std::size_t Size : {0u, 63u, 65u, 128u})
        EXPECT_TRUE(E::RawToDER(TBytes(Size, 1), *P256).empty()) << Size;
    EXPECT_TRUE(E::DERToRaw(TBytes(), *P256).empty());
    EXPECT_TRUE(E::DERToRaw(BytesOf("not DER"), *P256).empty());
    // A P-521 signature does not fit the 32-byte halves of a P-256 key.
    EXPECT_TRUE(E::DERToRaw(P521->SignData(BytesOf("x")), *P256).empty());

    const std::string Json = R"({"a":1})";
    TBytes Raw = Base64ToBytes(E::SignManifest(Json, P256.get()));
    // Dropping the last byte breaks the raw length, so verification fails instead of throwing.
    Raw.pop_back();
    EXPECT_FALSE(E::VerifyManifest(Json, BytesToBase64(Raw), P256.get()));
    // Empty JSON and a null signer both yield an empty signature string.
    EXPECT_EQ(E::SignManifest("", P256.get()), "");
    EXPECT_EQ(E::SignManifest(Json, nullptr), "");
    EXPECT_FALSE(E::InternalVerify(BytesOf("x"), TBytes(), P256.get()));
}

TEST(SignatureForms, UnknownFamilyIsConvertedLikeEc) {
    // Key-less object: part length 0, nothing fits.
    TOpenSSLCert Empty;
    // A default-constructed object has no key, so the part length is 0 and neither conversion
    // produces output.
    EXPECT_TRUE(E::DERToRaw(CertOf(TTestKeyKind::P256)->SignData(BytesOf("x")), Empty).empty());
    EXPECT_TRUE(E::RawToDER(TBytes(64, 1), Empty).empty());
}

} // namespace
