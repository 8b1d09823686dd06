#!/bin/sh
# Checks every #include "orb/..." of the source tree against the layer order of
# docs/layers.md: a file may include its own layer and the layers below it, never one above.
# Also: no Qt header in the core, and the other programs (sim/, devprog/, tools/) reach the
# core's bottom layer only. Prints each include against the order and exits 1 when there
# is one; exits 0 when all is in order.
#   scripts/check-layers.sh [SOURCE_ROOT]
set -eu
root=${1:-$(dirname "$0")/..}
cd "$root"

# The layers from the bottom up; the headers directly in orb/core/ (the UI port and the
# source editor port) belong to the bottom layer with app/.
layers="app link emulator loaders toolchain views editor debug project front"

rank() {
    i=0
    for layer in $layers; do
        [ "$layer" = "$1" ] && { echo $i; return; }
        i=$((i + 1))
    done
    echo -1
}

# The layer of a path in the tree ("front" for the front ends, "other" outside orb/).
layer_of() {
    case $1 in
    orb/core/*/*) dir=${1#orb/core/}; echo "${dir%%/*}" ;;
    orb/core/*) echo app ;;
    orb/ui/* | orb/cli/*) echo front ;;
    *) echo other ;;
    esac
}

found=$(mktemp)
trap 'rm -f "$found"' EXIT
report() {
    echo "$1:$2: $3" >>"$found"
}

files=$(find orb sim devprog tools -name '*.h' -o -name '*.cpp' 2>/dev/null | sort)
for file in $files; do
    own=$(layer_of "$file")
    # Each quoted include of the tree, with its line number.
    grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" | while IFS= read -r line; do
        number=${line%%:*}
        target=$(echo "$line" | sed -n 's/.*#[[:space:]]*include[[:space:]]*["<]\([^">]*\)[">].*/\1/p')
        case $own in
        other)
            # (In a case pattern * also matches "/": the order of the patterns matters.)
            case $target in
            orb/core/app/*) ;;
            orb/core/*/* | orb/ui/* | orb/cli/*)
                report "$file" "$number" "includes $target: outside orb/ only the bottom layer may be used"
                ;;
            esac
            continue
            ;;
        esac
        case $target in
        Q* | Qsci/*)
            [ "$own" = front ] || report "$file" "$number" "includes $target: no Qt in the core"
            continue
            ;;
        orb/*) ;;
        *) continue ;;
        esac
        theirs=$(layer_of "$target")
        if [ "$own" = front ] && [ "$theirs" = front ]; then
            # orb/ui and orb/cli are two front ends: neither includes the other.
            case $file in orb/ui/*) mine=ui ;; *) mine=cli ;; esac
            case $target in orb/ui/*) other=ui ;; *) other=cli ;; esac
            [ "$mine" = "$other" ] || report "$file" "$number" "includes $target: the front ends are independent"
            continue
        fi
        if [ "$(rank "$theirs")" -lt 0 ]; then
            report "$file" "$number" "includes $target: not in a known layer"
        elif [ "$(rank "$theirs")" -gt "$(rank "$own")" ]; then
            report "$file" "$number" "includes $target: layer $theirs lies above $own"
        fi
    done
done

if [ -s "$found" ]; then
    cat "$found" >&2
    echo "includes against the layer order (see docs/layers.md)" >&2
    exit 1
fi
echo "layers: all includes in order"
