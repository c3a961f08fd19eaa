#!/bin/sh
# Links a DOS program: refuses x87 code, links the objects with link.ld into
# a .COM file (and its map beside it), and tells its size and how much of its
# 64 KB segment its code, data and BSS take (the stack has the rest).
# The builtins library is protected-mode code and is not linked: a 64-bit
# division or a soft-float call fails here as an undefined symbol. x87 code
# would link, yet a 386 without a 387 cannot run it: it is refused too.
# usage: link.sh LD LINK_SCRIPT PROGRAM.COM WINDOW OBJECT...
set -u
ld=$1 script=$2 program=$3 window=$4
shift 4
for object in "$@"; do
    if objdump -d -Mi8086 --no-show-raw-insn "$object" | grep -qE '^ +[0-9a-f]+:\s+f[a-z0-9]+(\s|$)'; then
        echo "DOS build: $object holds floating-point (x87) code"
        exit 1
    fi
done
map=${program%.COM}.map
"$ld" -T "$script" --gc-sections --oformat binary -Map "$map" -o "$program" "$@" || exit 1
end=$(sed -n 's/^ *\([0-9a-f]*\) .* __bss_end = .*/\1/p' "$map")
printf '%-12s %6d bytes, segment used to 0x%s (window segment %s)\n' \
    "$(basename "$program")" "$(stat -c %s "$program")" "$end" "$window"
