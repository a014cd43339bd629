#!/usr/bin/env bash
# The layering check passes on the tree as it is, and fails on each kind of
# forbidden include planted in a copy of it.
set -euo pipefail
SCRIPT=$(cd "$(dirname "$0")/../../scripts" && pwd)/check-layering.sh
SRC=$(cd "$(dirname "$0")/../../src" && pwd)

"$SCRIPT" "$SRC"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# FILE (in src) | INCLUDE planted in it | words the failure must show
CASES=(
    "platform/Error.h|crypto/Base64.h|platform may not include crypto"
    "json/JsonValue.h|container/TTDFManager.h|json may not include container"
    "crypto/Base64.h|container/manifest/TVarnelManifest.h|crypto may not include container"
    "container/TTDFManager.h|docs/TMarkdownRenderer.h|container may not include docs"
    "container/TTDFManager.h|cli/Commands.h|container may not include cli"
    "cli/Commands.h|app/IUIServices.h|cli may not include app"
    "cli/Commands.h|docs/TMarkdownRenderer.h|cli may not include docs"
    "docs/TMarkdownRenderer.h|container/TTDFManager.h|docs may not include container"
    "container/zip/ZipLayout.h|container/TTDFManager.h|may not include the top of container"
    "container/zip/ZipLayout.h|container/payload/TPayloadProcessor.h|in a circle"
    "container/manifest/LabelText.h|container/access/KeyAccess.h|in a circle"
    "platform/Error.h|Error.h|name the layer"
)

failed=0
for case in "${CASES[@]}"; do
    IFS='|' read -r file include expected <<<"$case"
    rm -rf "$WORK/src" && cp -r "$SRC" "$WORK/src"
    printf '#include "%s"\n' "$include" >>"$WORK/src/$file"
    if output=$("$SCRIPT" "$WORK/src" 2>&1); then
        echo "FAIL: $file including $include was accepted"
        failed=1
    elif [[ "$output" != *"$expected"* ]]; then
        echo "FAIL: $file including $include: expected \"$expected\", got: $output"
        failed=1
    else
        echo "ok: $file including $include refused"
    fi
done
exit $failed
