#!/usr/bin/env bash
# Checks of the installed layout, one per call: install-test.sh CHECK.
#   stage       cmake --install into $STAGE (DESTDIR) with the prefix /usr
#   layout      every file where it belongs, nothing else in bin
#   roundtrip   the installed varnel (selftest, password round trip, trust folder
#               in the user's data folder) and varnel-gui's command line, with
#               HOME and XDG_DATA_HOME in a temporary folder
#   desktop     desktop-file-validate on the desktop entry
#   mime        the .tdf type in a fresh shared-mime-info database, looked up by
#               name and by content
#   man         both manual pages render without a warning
#   completion  the installed completion is valid bash and completes varnel
# Environment: BUILD_DIR, STAGE, SOURCE_DIR, MIME_LOOKUP (set by CTest).
set -euo pipefail

USR=$STAGE/usr
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

check_stage() {
    rm -rf "$STAGE"
    DESTDIR=$STAGE cmake --install "$BUILD_DIR" --prefix /usr > "$WORK/install.log" ||
        { cat "$WORK/install.log"; fail "cmake --install"; }
}

check_layout() {
    local expected=(
        bin/varnel bin/varnel-gui
        share/varnel/Docs/User_Manual.md share/varnel/Docs/Varnel_ManifestSpecification.md
        share/varnel/Docs/Varnel_badge.png
        share/applications/varnel.desktop share/mime/packages/varnel.xml
        share/icons/hicolor/48x48/apps/varnel.png share/icons/hicolor/128x128/apps/varnel.png
        share/icons/hicolor/256x256/apps/varnel.png
        share/man/man1/varnel.1.gz share/man/man1/varnel-gui.1.gz
        share/bash-completion/completions/varnel
        share/doc/varnel/copyright share/doc/varnel/changelog.gz
    )
    for f in "${expected[@]}"; do
        [ -f "$USR/$f" ] || fail "missing $f"
    done
    [ "$(ls "$USR/bin" | tr '\n' ' ')" = "varnel varnel-gui " ] || fail "bin holds $(ls "$USR/bin")"
    [ -x "$USR/bin/varnel" ] && [ -x "$USR/bin/varnel-gui" ] || fail "programs not executable"
    local unexpected
    unexpected=$(cd "$USR" && find . -type f | sed 's|^\./||' | sort |
        grep -v -x -F -f <(printf '%s\n' "${expected[@]}") || true)
    [ -z "$unexpected" ] || fail "unexpected files: $unexpected"
    for size in 48 128 256; do
        file "$USR/share/icons/hicolor/${size}x$size/apps/varnel.png" |
            grep -q "PNG image data, $size x $size" || fail "icon ${size}px has the wrong size"
    done
}

check_roundtrip() {
    export HOME=$WORK/home XDG_DATA_HOME=$WORK/xdg
    mkdir -p "$HOME"
    local varnel=$USR/bin/varnel
    "$varnel" selftest > "$WORK/selftest.log" || { cat "$WORK/selftest.log"; fail "selftest"; }

    cd "$WORK"
    printf 'Quarterly figures\n' > report.txt
    printf 'correct horse\n' > pw.txt
    "$varnel" encrypt report.txt -o report.txt.tdf --password-file pw.txt
    "$varnel" decrypt report.txt.tdf -o restored.txt --password-file pw.txt 2> decrypt.err ||
        { cat decrypt.err; fail "decrypt"; }
    cmp report.txt restored.txt || fail "round trip changed the file"

    # Installed, the trust folder is in the user's data folder; nothing is
    # written beside the programs.
    "$varnel" decrypt --help | grep -q -F "(default: $XDG_DATA_HOME/varnel/Certificates)" ||
        fail "decrypt --help does not name $XDG_DATA_HOME/varnel/Certificates"
    env -u XDG_DATA_HOME "$varnel" encrypt --help |
        grep -q -F "(default: $HOME/.local/share/varnel/Certificates)" ||
        fail "encrypt --help does not name ~/.local/share/varnel/Certificates"
    [ "$(ls "$USR/bin" | tr '\n' ' ')" = "varnel varnel-gui " ] || fail "files appeared in bin"

    # varnel-gui answers these without a display, as on a plain terminal.
    local gui=(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$USR/bin/varnel-gui")
    "${gui[@]}" --help | grep -q -F "[FILE]" || fail "varnel-gui --help"
    "${gui[@]}" --version | grep -q -F "1.0.0" || fail "varnel-gui --version"
    local status=0
    "${gui[@]}" one.tdf two.tdf 2> gui.err || status=$?
    [ "$status" = 2 ] && grep -q "only one FILE" gui.err || fail "varnel-gui with two files: $status"
}

check_desktop() {
    # Errors and warnings fail; a hint (a suggestion of further categories)
    # does not.
    local out
    out=$(desktop-file-validate "$USR/share/applications/varnel.desktop" 2>&1) ||
        fail "desktop-file-validate: $out"
    if grep -v ': hint: ' <<< "$out" | grep -q .; then
        fail "desktop-file-validate: $out"
    fi
    grep -q -x 'Exec=varnel-gui %f' "$USR/share/applications/varnel.desktop" || fail "Exec line"
    grep -q -x 'MimeType=application/vnd.varnel.container+zip;' \
        "$USR/share/applications/varnel.desktop" || fail "MimeType line"
}

check_mime() {
    # A fresh database with the system's types and ours, so our rule has to
    # win over the ZIP rule as it will on a desktop.
    local data=$WORK/data type=application/vnd.varnel.container+zip
    mkdir -p "$data/mime/packages" "$WORK/empty"
    cp /usr/share/mime/packages/freedesktop.org.xml "$USR/share/mime/packages/varnel.xml" \
        "$data/mime/packages/"
    # It notes that the folder is not on the search path: shown only on failure.
    update-mime-database "$data/mime" > "$WORK/update-mime.log" 2>&1 ||
        { cat "$WORK/update-mime.log"; fail "update-mime-database"; }
    [ -f "$data/mime/application/vnd.varnel.container+zip.xml" ] || fail "type not compiled"
    lookup() { XDG_DATA_HOME=$WORK/empty XDG_DATA_DIRS=$data "$MIME_LOOKUP" "$@"; }

    cd "$WORK"
    printf 'secret\n' > pw.txt
    printf 'content\n' > plain.txt
    "$USR/bin/varnel" encrypt plain.txt -o sample.tdf --password-file pw.txt
    cp sample.tdf renamed.bin
    # A ZIP archive whose first entry is something else.
    (mkdir zipped && cd zipped && printf x > 0.manifest.json && printf y > a.txt &&
        cmake -E tar cf ../other.zip --format=zip a.txt 0.manifest.json)
    cp other.zip other.bin

    [ "$(lookup name sample.tdf)" = "$type" ] || fail "by name: $(lookup name sample.tdf)"
    [ "$(lookup name UPPER.TDF)" = "$type" ] || fail "by name, capitals: $(lookup name UPPER.TDF)"
    [ "$(lookup content renamed.bin)" = "$type" ] || fail "by content: $(lookup content renamed.bin)"
    [ "$(lookup content other.bin)" = application/zip ] ||
        fail "another ZIP by content: $(lookup content other.bin)"
}

check_man() {
    for page in "$USR"/share/man/man1/varnel.1.gz "$USR"/share/man/man1/varnel-gui.1.gz; do
        local out
        out=$(zcat "$page" | groff -ww -man -Tutf8 -z 2>&1) || fail "groff $page: $out"
        [ -z "$out" ] || fail "groff $page: $out"
        out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) ||
            fail "man -l $page: $out"
        [ -z "$out" ] || fail "man -l $page: $out"
        LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "SYNOPSIS" ||
            fail "$page shows no SYNOPSIS"
    done
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$USR/share/man/man1/varnel.1.gz" | grep -q "XDG_DATA_HOME" ||
        fail "varnel(1) does not say where the folders live"
}

check_completion() {
    local script=$USR/share/bash-completion/completions/varnel
    bash -n "$script" || fail "completion is not valid bash"
    local out
    out=$(bash --norc -c "source '$script'; complete -p varnel; COMP_WORDS=(varnel sel);
        COMP_CWORD=1; _varnel; printf '%s\n' \"\${COMPREPLY[@]}\"")
    grep -q -x -- "complete -F _varnel varnel" <<< "$out" || fail "no completion registered: $out"
    grep -q -x "selftest" <<< "$out" || fail "does not complete selftest: $out"
}

"check_${1:?usage: install-test.sh CHECK}"
