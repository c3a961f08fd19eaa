#!/bin/sh
# Compiles each shared source of the PC programs as the DOS programs are
# built: 16-bit real mode, freestanding, no exceptions, no RTTI. Each must
# compile warning-free, include no POSIX, thread or C stdio header, and need
# no 64-bit division, no floating point, no library atomics and no static
# constructor, for none of these exists there.
# usage: dos_compile.sh SOURCE_DIR GENERATED_DIR OBJECT_DIR FILE...
# (GENERATED_DIR: the headers the build makes, as the version's)
set -u
source_dir=$1
generated_dir=$2
object_dir=$3
shift 3
mkdir -p "$object_dir"
status=0
fail() {
    echo "$1: $2"
    status=1
}
for file in "$@"; do
    object="$object_dir/$(echo "$file" | tr / _).o"
    flags="-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -std=c++20"
    # shellcheck disable=SC2086
    if ! clang++ $flags -Wall -Wextra -Werror -I"$source_dir" -I"$source_dir/platform/dos" -I"$generated_dir" -c "$source_dir/$file" \
        -o "$object" -MD -MF "$object.d"; then
        fail "$file" "does not compile for DOS"
        continue
    fi
    # The project's own files that the source reaches, and what they include.
    own=$(tr ' \\' '\n\n' <"$object.d" | grep -E "^$source_dir/.*\.(h|cpp)$" | sort -u)
    # shellcheck disable=SC2086
    headers=$(grep -hE '^#include <' $own |
        grep -E '<(unistd|fcntl|poll|termios|pthread|stdio|signal)\.h>|<sys/|<(thread|chrono|cstdio|mutex|csignal|iostream|fstream|string)>' |
        sort -u)
    [ -z "$headers" ] || fail "$file" "includes what the DOS programs lack: $headers"
    helpers=$(nm -u "$object" | grep -E '__(u?div|u?mod)di3|__[a-z]+[sdx]f[0-9]?$|__atomic_')
    [ -z "$helpers" ] || fail "$file" "needs 64-bit division, floating point or library atomics: $helpers"
    # Decoded as the 16-bit code it is: read as 32-bit code, its operand
    # prefixes turn into instructions that were never there.
    if objdump -d -m i8086 "$object" | grep -qE '[[:space:]]f(ld|st|stp|ild|ist|istp|add|sub|mul|div)[lsqt]?[[:space:]]'; then
        fail "$file" "uses floating point"
    fi
    # The window (through FS) is reached one byte at a time with plain
    # moves and compares: no locked or exchanging instruction, which a
    # sequentially consistent store or a read-modify-write would be, and no
    # access wider than a byte.
    window=$(objdump -d -m i8086 --no-show-raw-insn "$object" | grep '%fs:')
    if echo "$window" | grep -qE '[[:space:]](lock|xchg|cmpxchg|xadd)'; then
        fail "$file" "reaches the window with a locked or exchanging instruction"
    fi
    if echo "$window" | grep -vE '[[:space:]][a-z]+b[wl]?[[:space:]]|%[abcd][lh]([^a-z]|$)' | grep -q .; then
        fail "$file" "reaches the window wider than a byte"
    fi
    if objdump -h "$object" | grep -qE 'init_array|\.ctors'; then
        fail "$file" "needs a static constructor"
    fi
done
exit $status
