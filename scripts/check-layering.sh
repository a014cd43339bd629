#!/usr/bin/env bash
# Checks that every #include "layer/..." in the source tree points down, never up:
#   platform < json < crypto < container < cli, app;  docs < app
# cli never includes app or docs, and container never includes docs.
# Inside container/, the sub-folders (zip, payload, manifest, access) never
# include the top level (the orchestrator and self-test) and form no circle.
# Usage: scripts/check-layering.sh [SRC_DIR]   (default: src beside this script)
set -euo pipefail
SRC=${1:-"$(dirname "$0")/../src"}
cd "$SRC"

# The layers each layer may include, itself included.
declare -A ALLOWED=(
    [platform]="platform"
    [json]="platform json"
    [crypto]="platform json crypto"
    [container]="platform json crypto container"
    [docs]="platform docs"
    [cli]="platform json crypto container cli"
    [app]="platform json crypto container docs app"
)

failures=0
fail() {
    echo "layering: $*" >&2
    failures=$((failures + 1))
}

edges=$(mktemp)
trap 'rm -f "$edges"' EXIT

# One line per quoted include: FILE<TAB>INCLUDED
while IFS=$'\t' read -r file included; do
    layer=${file%%/*}
    target=${included%%/*}
    allowed=${ALLOWED[$layer]:-}
    if [ -z "$allowed" ]; then
        fail "$file: folder \"$layer\" is not a known layer"
        continue
    fi
    if [[ "$included" != */* ]]; then
        fail "$file includes \"$included\": name the layer (\"layer/...\")"
        continue
    fi
    if [[ " $allowed " != *" $target "* ]]; then
        fail "$file includes \"$included\": $layer may not include $target"
        continue
    fi
    # Container sub-folders: no include of the top level, and edges for the circle check.
    if [ "$layer" = container ] && [ "$target" = container ]; then
        from=$(cut -d/ -f2 <<<"$file")
        to=$(cut -d/ -f2 <<<"$included")
        [[ "$from" == *.* ]] && from=TOP
        [[ "$to" == *.* ]] && to=TOP
        if [ "$from" != TOP ] && [ "$to" = TOP ]; then
            fail "$file includes \"$included\": container/$from may not include the top of container"
        elif [ "$from" != "$to" ] && [ "$from" != TOP ]; then
            echo "$from $to" >>"$edges"
        fi
    fi
done < <(grep -rHoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+"' --include='*.h' --include='*.cpp' . |
    sed -E 's|^\./||; s|:[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)"$|\t\1|')

# tsort names the folders of a circle on standard error.
if ! sort -u "$edges" | tsort >/dev/null 2>"$edges.err"; then
    fail "container sub-folders include each other in a circle: $(grep -v 'input contains a loop' "$edges.err" | sed 's/^tsort: //' | tr '\n' ' ')"
fi
rm -f "$edges.err"

if [ "$failures" -gt 0 ]; then
    echo "layering: $failures forbidden include(s)" >&2
    exit 1
fi
echo "layering: every include points down"
