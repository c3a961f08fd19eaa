#!/bin/sh
# Checks the layers of the sources under ROOT from their #include "..." lines
# and their folders' CMakeLists.txt: a folder includes, and its libraries
# link, only itself and the folders below it; a platform's own folder is
# included only by that platform's code; no module (a header with its
# sources) reaches itself again through what it includes, and no library
# through what it links; a test folder takes its helpers from tests/support/
# alone.
# The floors, lowest first; the programs share the top one and never include
# each other. Folders not named here (tests, bench, examples) stand above all.
# usage: check_layers.sh ROOT
set -u
root=$1
cd "$root" || exit 2

floor_of() {
    case $1 in
    ground) echo 0 ;;
    platform) echo 1 ;;
    link) echo 2 ;;
    bmpload | boardcmd | boardsim | boardpic) echo 3 ;;
    *) echo "" ;;
    esac
}

edges=$(mktemp)
targets=$(mktemp)
links=$(mktemp)
trap 'rm -f "$edges" "$edges.loop" "$edges.tests" "$targets" "$links"' EXIT
status=0

# One line per include: the including file, then the file it names as found
# from the top (a name found beside the includer, or in a platform's own
# folder, is taken from there and marked "state": each platform's state of
# a seam's types; a generated header is left out).
for file in $(find ground platform link bmpload boardcmd boardsim boardpic \
    \( -name '*.h' -o -name '*.cpp' -o -name '*.S' \) 2>/dev/null | sort); do
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" |
        while read -r name; do
            here=$(dirname "$file")
            if [ -f "$here/$name" ] && [ "${name#*/}" = "$name" ]; then
                echo "$file $here/$name"
            elif [ -f "$name" ]; then
                echo "$file $name"
            else
                for platform_folder in platform/*/; do
                    [ -f "$platform_folder$name" ] && echo "$file $platform_folder$name state"
                done
            fi
        done
done >"$edges"

while read -r from to _; do
    from_top=${from%%/*}
    to_top=${to%%/*}
    [ "$from_top" = "$to_top" ] && continue
    from_floor=$(floor_of "$from_top")
    to_floor=$(floor_of "$to_top")
    if [ -z "$to_floor" ] || [ "$to_floor" -ge "$from_floor" ]; then
        echo "$from includes $to: $from_top may include only the folders below it"
        status=1
    fi
done <"$edges"

# Platforms: a platform's folder (platform/linux, platform/dos) is reached
# only from its own entry points, and never from another platform's: code
# shared by the platforms includes the seam headers at the top of platform/
# alone. The Linux entry points are the programs' main.cpp and all of
# boardsim and boardpic (Linux programs); the DOS ones are the programs'
# dos_main.cpp.
platform_of_includer() {
    case $1 in
    platform/*/*) p=${1#platform/}; echo "${p%%/*}" ;;
    boardsim/* | boardpic/*) echo linux ;;
    */main.cpp) echo linux ;;
    */dos_main.cpp) echo dos ;;
    *) echo "" ;;
    esac
}
while read -r from to how; do
    [ "$how" = state ] && continue
    case $to in
    platform/*/*) ;;
    *) continue ;;
    esac
    to_platform=${to#platform/}
    to_platform=${to_platform%%/*}
    if [ "$(platform_of_includer "$from")" != "$to_platform" ]; then
        echo "$from includes $to: only $to_platform's own code includes platform/$to_platform/"
        status=1
    fi
done <"$edges"

# Tests: a test folder takes its helpers from tests/support/ alone, never
# from another test folder, whether it includes them, sources them (a shell
# script's ". FILE") or names them among its sources (CMakeLists.txt); the
# benchmarks may take from tests/support/ too, and examples/, which a user
# reads on its own, takes nothing from tests/.
test_folder_of() {
    case $1 in
    tests/*/*) f=${1#tests/}; echo "tests/${f%%/*}" ;;
    *) echo "" ;;
    esac
}
for file in $(find tests bench examples -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.S' \
    -o -name '*.sh' -o -name CMakeLists.txt \) 2>/dev/null | sort); do
    case $file in
    *.sh)
        # The file sourced, as found from the top: through tests/, or
        # through ../ from the script's own test folder.
        sed -n 's/^[[:space:]]*\.[[:space:]]\{1,\}"\{0,1\}\([^"[:space:]]*\).*/\1/p' "$file" |
            while read -r sourced; do
                case $sourced in
                */tests/*) echo "tests/${sourced##*/tests/}" ;;
                *../*) echo "tests/${sourced##*../}" ;;
                esac
            done
        ;;
    */CMakeLists.txt) sed -n '/^[[:space:]]*#/d; s/.*\(tests\/[^")[:space:]]*\).*/\1/p' "$file" ;;
    *) sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\(tests\/[^"]*\)".*/\1/p' "$file" ;;
    esac | while read -r name; do
        to_folder=$(test_folder_of "$name")
        case $file in
        examples/*) echo "$file takes $name: examples/ takes nothing from tests/" ;;
        tests/*)
            [ "$to_folder" = tests/support ] || [ "$to_folder" = "$(test_folder_of "$file")" ] ||
                echo "$file takes $name: a test folder takes helpers from tests/support/ alone"
            ;;
        *)
            [ "$to_folder" = tests/support ] ||
                echo "$file takes $name: $(dirname "$file") takes from tests/support/ alone"
            ;;
        esac
    done
done >"$edges.tests"
if [ -s "$edges.tests" ]; then
    cat "$edges.tests"
    status=1
fi

# Modules: a file's path without its extension, so that a.cpp including b.h
# and b.cpp including a.h is a loop.
if ! sed 's/\.[a-zA-Z]*\( \)/\1/g; s/\.[a-zA-Z]*$//' "$edges" | awk '$1 != $2 { print $1, $2 }' | tsort >/dev/null 2>"$edges.loop"; then
    sed 's/^tsort: /include loop: /' "$edges.loop"
    status=1
fi

# The libraries each folder makes, and what each target of a folder links.
for folder in ground platform link bmpload boardcmd boardsim boardpic; do
    [ -f "$folder/CMakeLists.txt" ] || continue
    sed -n 's/^[[:space:]]*add_library([[:space:]]*\([A-Za-z0-9_]*\).*/\1/p' \
        "$folder/CMakeLists.txt" | sed "s|\$| $folder|"
    awk -v folder="$folder" '/target_link_libraries\(/ { call = ""; open = 1 }
        open { call = call " " $0
            if (index($0, ")")) {
                open = 0
                sub(/.*target_link_libraries\(/, "", call)
                sub(/\).*/, "", call)
                n = split(call, word, /[ \t]+/)
                target = ""
                for (i = 1; i <= n; i++) {
                    if (word[i] == "" || word[i] ~ /^(PUBLIC|PRIVATE|INTERFACE)$/)
                        continue
                    if (target == "") target = word[i]
                    else print folder, target, word[i]
                }
            }
        }' "$folder/CMakeLists.txt" >>"$links"
done >"$targets"

folder_of_target() {
    awk -v name="$1" '$1 == name { print $2 }' "$targets"
}

while read -r from_folder from to; do
    to_folder=$(folder_of_target "$to")
    # A library from outside (libpng, SDL) is no layer of ours.
    [ -n "$to_folder" ] || continue
    [ "$from_folder" = "$to_folder" ] && continue
    if [ "$(floor_of "$to_folder")" -ge "$(floor_of "$from_folder")" ]; then
        echo "$from links $to: $from_folder may link only the folders below it"
        status=1
    fi
done <"$links"

if ! awk '$2 != $3 { print $2, $3 }' "$links" | tsort >/dev/null 2>"$edges.loop"; then
    sed 's/^tsort: /link loop: /' "$edges.loop"
    status=1
fi
exit $status
