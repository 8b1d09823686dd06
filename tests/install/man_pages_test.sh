#!/bin/sh
# The manual pages of data/man/: each renders without a warning from groff or man, names its
# program in .TH and NAME, and mentions every option that the program's own usage text and
# the option tables of the documentation list (README.md's command line for orb,
# docs/simulator.md's tables for tarnwick-sim, docs/devprog.md's for devprog). A page for
# another program is checked against that program's --help when the build has it.
# Usage: man_pages_test.sh SOURCE_DIR BUILD_DIR
set -eu
SOURCE=$(cd "$1" && pwd)
BUILD=$(cd "$2" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0

fail() {
    echo "man pages: $*" >&2
    failures=$((failures + 1))
}

for tool in groff man; do
    command -v "$tool" >/dev/null || { echo "man pages: $tool is not installed" >&2; exit 1; }
done

# The page as plain text on one long line per paragraph, so that no option is split.
Render() {
    groff -man -Tascii -P-cbou -rLL=400n -rHY=0 "$1" 2>/dev/null
}

# The long options (--name) in a text.
LongOptions() {
    grep -oE -- '(^|[^A-Za-z0-9-])--[a-z][a-z0-9-]*' | sed 's/^[^-]*//'
}

# Fails for each option of standard input that the rendered page $1 does not mention.
Mentions() {
    page=$1
    sort -u | while read -r option; do
        [ -n "$option" ] || continue
        pattern=$(printf '%s' "$option" | sed 's/[].[*^$+?(){}|\/]/\\&/g')
        # A value may be glued to a slash option in upper case (/pDEVICE).
        if ! grep -qE -- "(^|[^A-Za-z0-9-])$pattern([^a-z0-9-]|\$)" "$page"; then
            echo "$(basename "$page" .txt).1 does not mention $option"
        fi
    done
}

# The lines of a Markdown file from the heading that starts with $2 to the next heading of
# that level or above.
Section() {
    awk -v start="$2" '
        index($0, start) == 1 { on = 1; level = length($1); next }
        on && /^#/ && length($1) <= level { exit }
        on' "$1"
}

# The first cells of the Markdown tables in standard input.
FirstCells() {
    awk -F'|' '/^\|/ && !/^\|---/ { print $2 }'
}

FindProgram() {
    find "$BUILD" -path '*/CMakeFiles' -prune -o -type f -name "$1" -perm -u+x -print | head -n 1
}

for source in "$SOURCE"/data/man/*.1; do
    name=$(basename "$source" .1)
    text=$WORK/$name.txt
    warnings=$(groff -man -ww -z "$source" 2>&1 || true)
    [ -z "$warnings" ] || fail "$name.1: groff: $warnings"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$source" 2>&1 \
        >/dev/null || true)
    [ -z "$warnings" ] || fail "$name.1: man: $warnings"
    upper=$(echo "$name" | tr 'a-z' 'A-Z')
    # The hyphen of the name may be written as roff's \- or plain.
    grep -qE "^\.TH \"?$(echo "$upper" | sed 's/-/(\\\\-|-)/g')\"? 1( |\$)" "$source" ||
        fail "$name.1: no .TH $upper 1"
    Render "$source" >"$text"
    grep -q '^NAME' "$text" && grep -q '^SYNOPSIS' "$text" ||
        fail "$name.1: no NAME or SYNOPSIS section"
    grep -qE "^ +$name - " "$text" || fail "$name.1: the NAME line does not read '$name - ...'"

    program=$(FindProgram "$name")
    case "$name" in
    orb)
        [ -n "$program" ] || { fail "orb is not built"; continue; }
        QT_QPA_PLATFORM=offscreen "$program" --help 2>/dev/null >"$WORK/usage"
        {
            LongOptions <"$WORK/usage"
            grep -oE '^ +-[a-z],' "$WORK/usage" | tr -d ' ,'
            Section "$SOURCE/README.md" "### ORB's command line" | LongOptions
        } | Mentions "$text" >>"$WORK/missing"
        ;;
    tarnwick-sim)
        [ -n "$program" ] || { fail "tarnwick-sim is not built"; continue; }
        {
            "$program" --help 2>&1 | LongOptions
            echo --help
            FirstCells <"$SOURCE/docs/simulator.md" | LongOptions
        } | Mentions "$text" >>"$WORK/missing"
        ;;
    devprog)
        [ -n "$program" ] || { fail "devprog is not built"; continue; }
        {
            "$program" /h | grep -oE '/[A-Za-z]\b'
            Section "$SOURCE/docs/devprog.md" "## Command line" | FirstCells |
                grep -oE '/[A-Za-z]\b'
        } | Mentions "$text" >>"$WORK/missing"
        ;;
    mpasm)
        [ -n "$program" ] || { fail "mpasm is not built"; continue; }
        # The first column of the usage's option lines ("  /e+ /e-     error file ...").
        "$program" /? | sed -n 's/^  \(\/[^ ]*\( \/[^ ]*\)*\).*/\1/p' | tr ' ' '\n' |
            grep -oE '^/[a-z?][0-9+-]?' | Mentions "$text" >>"$WORK/missing"
        ;;
    *)
        if [ -n "$program" ] && "$program" --help >"$WORK/usage" 2>&1; then
            LongOptions <"$WORK/usage" | Mentions "$text" >>"$WORK/missing"
        fi
        ;;
    esac
done

if [ -s "$WORK/missing" ]; then
    while read -r line; do fail "$line"; done <"$WORK/missing"
fi
for page in orb tarnwick-sim devprog mpasm; do
    [ -f "$SOURCE/data/man/$page.1" ] || fail "no manual page $page.1"
done
[ "$failures" -eq 0 ] || exit 1
echo "man pages: passed"
