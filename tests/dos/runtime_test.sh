#!/bin/bash
# The DOS runtime in DOSBox, in one start: the probe with the test board
# (arguments, files, the command ring paced by the board, the echo of both
# reply rings, keys and standard input from files, exit statuses, a standard
# output that refuses writes), and the stall notice of a wait on a board that
# stops reading for a while.
# runtime_test.sh BUILD: BUILD holds the test programs, built with the
# window at D000.
set -u
build=$1
here=$(cd "$(dirname "$0")" && pwd)
for p in BOARD CAPTURE SCREEN PROBE; do
    [ -f "$build/$p.COM" ] || { echo "DOS tests: $build/$p.COM is missing (make dos-test builds it)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drive=$work/c
mkdir "$drive"
cp "$build"/{BOARD,CAPTURE,SCREEN,PROBE}.COM "$drive"

# Fixtures. BIG.BIN is every byte value over and over, nearly sixteen
# ring-fulls, so that the probe's put waits for the board again and again.
printf 'hello file\r\n' >"$drive/DATA.TXT"
printf 'a\033\r\n' >"$drive/KEYS.TXT"
: >"$drive/EMPTY.TXT"
mkdir "$drive/FOLDER"
printf 'ab\r\n\032z' >"$drive/INPUT.TXT"
for i in $(seq 0 15); do printf "$(printf '\\%03o' $(seq 0 255))"; done | head -c 4000 >"$drive/BIG.BIN"

# Each run writes its name and exit status to STATUS.TXT: DOS batch files
# know ERRORLEVEL only as "at least".
run() { # name command...
    local name=$1
    shift
    printf '%s\r\n' "$*"
    for s in 0 1 2 3 4; do
        printf 'IF ERRORLEVEL %d IF NOT ERRORLEVEL %d ECHO %s %d>>STATUS.TXT\r\n' $s $((s + 1)) "$name" $s
    done
    printf 'IF ERRORLEVEL 5 ECHO %s 5 or more>>STATUS.TXT\r\n' "$name"
}
{
    printf '@ECHO OFF\r\nCLS\r\n'
    run board BOARD out~ '_err~'
    run send PROBE SEND DATA.TXT 2 "x$(printf '\t')y" '<KEYS.TXT >SEND.TXT'
    run capture CAPTURE SEND.BIN
    run hold BOARD /H '>HOLD.TXT'
    run big PROBE SEND BIG.BIN 0 '<EMPTY.TXT >BIG.TXT'
    run capture2 CAPTURE BIG_CAP.BIN
    run input PROBE INPUT '<INPUT.TXT >INPUT.OUT'
    run prompt PROBE PROMPT '<INPUT.TXT'
    run lost PROBE LOST
    run usage PROBE $(seq 1 30 | tr '\n' ' ') '>USAGE.TXT'
    run missing PROBE SEND NOFILE.TXT 0 '>MISSING.OUT'
    run remove BOARD /U '>REMOVE.TXT'
    run removed CAPTURE GONE.BIN
    printf 'SCREEN SCREEN.TXT\r\nEXIT\r\n'
} >"$drive/RUN.BAT"

"$here/dosbox_run.sh" "$drive" 60 || exit 1

failed=0
expect() { # file, expected contents (printf format)
    local expected
    expected=$(mktemp -p "$work")
    printf "$2" >"$expected"
    if ! cmp -s "$expected" "$drive/$1"; then
        echo "DOS tests: $1 differs from what was expected:"
        diff <(cat -A "$expected") <(head -c 4000 "$drive/$1" | cat -A) | head -20
        failed=1
    fi
}
expect STATUS.TXT 'board 0\r\nsend 2\r\ncapture 0\r\nhold 0\r\nbig 0\r\ncapture2 0\r\ninput 0\r\nprompt 0\r\nlost 0\r\nusage 1\r\nmissing 1\r\nremove 0\r\nremoved 1\r\n'
expect HOLD.TXT 'board: holding\r\n'
expect SEND.TXT 'probe: [] [SEND] [DATA.TXT] [2] [x] [y]\r\nsize 12 read 12\r\nfrom 1: ello\r\nout\r\nkey 97\r\nkey 27\r\nkey 10\r\nkey 10\r\nkeys end\r\n'
expect SEND.BIN 'hello file\r\nprobe\n'
expect BIG.TXT 'probe: [] [SEND] [BIG.BIN] [0]\r\nsize 4000 read 4000\r\nfrom 1: \001\002\003\004\r\nkeys end\r\n'
expect INPUT.OUT 'probe: [] [INPUT]\r\nbyte 97\r\nbyte 98\r\nbyte 13\r\nbyte 10\r\nbyte 26\r\nbyte 122\r\ninput end\r\n'"$(for i in $(seq 0 299); do printf "\\$(printf '%03o' $((97 + i % 26)))"; done)"'\r\n'
expect USAGE.TXT "probe: [] $(seq 1 28 | sed 's/.*/[&]/' | tr '\n' ' ' | sed 's/ $//')\r\n"
expect MISSING.OUT 'probe: [] [SEND] [NOFILE.TXT] [0]\r\n'
expect REMOVE.TXT 'board: removed\r\n'
{ cat "$drive/BIG.BIN"; printf 'probe\n'; } >"$work/big_expected"
if ! cmp -s "$work/big_expected" "$drive/BIG_CAP.BIN"; then
    echo "DOS tests: the board captured other bytes than BIG.BIN and \"probe\\n\""
    cmp "$work/big_expected" "$drive/BIG_CAP.BIN"
    failed=1
fi

# The error stream goes to the screen (DOS cannot redirect it), in order.
printf '%s\n' \
    'board: resident' \
    ' err' \
    'MISSING.TXT: File not found' 'NODIR\X.TXT: Path not found' 'FOLDER: Access denied' \
    'probe: the board is not reading commands; still waiting (Ctrl-C to give up)' \
    'MISSING.TXT: File not found' 'NODIR\X.TXT: Path not found' 'FOLDER: Access denied' \
    'probe: [] [PROMPT]' 'prompt: read' 'done' \
    'probe: [] [LOST]' 'output: Access denied' \
    'usage: PROBE SEND FILE STATUS | PROBE INPUT | PROBE PROMPT | PROBE LOST' \
    'NOFILE.TXT: File not found' \
    'capture: no board' >"$work/screen_expected"
grep -v '^$' "$drive/SCREEN.TXT" >"$work/screen_lines"
if ! cmp -s "$work/screen_expected" "$work/screen_lines"; then
    echo "DOS tests: the screen differs from what was expected:"
    diff "$work/screen_expected" "$work/screen_lines"
    failed=1
fi
[ "$failed" -eq 0 ] || exit 1
echo "DOS runtime tests passed"
