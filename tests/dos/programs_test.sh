#!/bin/bash
# BMPLOAD.COM and BOARDCMD.COM in DOSBox against bmpload and boardcmd on
# Linux, case by case: the bytes the board receives, the exit statuses, the
# echo on standard output and the messages (on the screen under DOS), all
# DOS cases in one DOSBox start. Besides, what only DOS has: devices given as
# the picture, and the programs built for the board's segment, where DOSBox
# has ROM.
# programs_test.sh DOS_BUILD BMPLOAD BOARDCMD BOARDSIM BOARD_BUILD SEGMENT:
# DOS_BUILD holds the DOS programs and the test programs, built with the
# window at D000; the next three are the Linux programs; BOARD_BUILD holds
# the DOS programs built for the board's segment, SEGMENT (hex digits).
set -u
dos_build=$1
bmpload=$(realpath "$2")
boardcmd=$(realpath "$3")
boardsim=$(realpath "$4")
board_build=$5
segment=$6
here=$(cd "$(dirname "$0")" && pwd)
for p in BMPLOAD BOARDCMD BOARD CAPTURE SCREEN; do
    [ -f "$dos_build/$p.COM" ] || { echo "DOS tests: $dos_build/$p.COM is missing (make dos-test builds it)"; exit 1; }
done
for p in BMPLOAD BOARDCMD; do
    [ -f "$board_build/$p.COM" ] || { echo "DOS tests: $board_build/$p.COM is missing (make dos-test builds it)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
drive=$work/c
linux=$work/linux
mkdir "$drive" "$linux" "$work/run"
chmod 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run
cp "$dos_build"/{BMPLOAD,BOARDCMD,BOARD,CAPTURE,SCREEN}.COM "$drive"
mkdir "$drive/SHIPPED"
cp "$board_build"/{BMPLOAD,BOARDCMD}.COM "$drive/SHIPPED"

# --- Fixtures -------------------------------------------------------------

# shellcheck source=tests/support/dos/pictures.sh
. "$here/../support/dos/pictures.sh"
. "$here/compare.sh"
bmp 20 6 >"$drive/PIC.BMP"
bmp 5 3 >"$drive/ODD.BMP"
bmp 3 0 >"$drive/FLAT.BMP"
bmp 4 2 4 >"$drive/UNSUP.BMP"
head -c -30 "$drive/PIC.BMP" >"$drive/TRUNC.BMP"
# Rows that run from one of BMPLOAD.COM's reads into the next: more of them
# than its block of 16 KB holds, of a size that does not divide it; every
# thirty pixels of a row tell its number and their place in it.
bmp 300 0 >"$drive/BIG.BMP"
printf '%b' "$(le32 60)" | dd of="$drive/BIG.BMP" bs=1 seek=22 conv=notrunc status=none
for ((y = 0; y < 60; y++)); do
    for ((x = 0; x < 10; x++)); do printf '%030d' $((y * 100 + x)); done
done >>"$drive/BIG.BMP"
printf 'hello\r\n' >"$drive/NOTBMP.BMP"
mkdir "$drive/FOLDER"
: >"$drive/EMPTY.TXT"
printf '\033x' >"$drive/ESC.TXT"
printf 'a\033' >"$drive/AESC.TXT"

# Console sessions: text lines, "*" lines, a line cut at 127 characters, an
# empty line, and "!" with a line after it; one ended by Ctrl-Z, one by the
# end of the file without a line end; one that only quits.
long_line=$(printf 'x%.0s' $(seq 130))
printf 'LUT 1 2,3,4\r\n*0A ff 1\r\n *not hex\r\n\r\n%s\r\n*\r\nDI 1 !\r\nnever sent\r\n' \
    "$long_line" >"$drive/SESSION.TXT"
printf 'first\r\nsecond\032third\r\n' >"$drive/CTRLZ.TXT"
printf 'DI 0\r\nlast' >"$drive/LAST.TXT"
printf '!\r\n' >"$drive/QUIT.TXT"

# The answers that the board has placed before a program starts: "~" stands
# for "\n" and "_" for " " on the DOS test board's command line.
output_answer='ready~'
error_answer='bad_line'
as_bytes() { printf '%s' "$1" | tr '~_' '\n '; }

# --- The Linux programs -----------------------------------------------------

# A window holding the answers in its reply rings, as the DOS board's /A leaves them.
answered_window() { # path
    (umask 077 && head -c 774 /dev/zero >"$1")
    as_bytes "$output_answer" | dd of="$1" bs=1 seek=$((0x100)) conv=notrunc status=none
    as_bytes "$error_answer" | dd of="$1" bs=1 seek=$((0x200)) conv=notrunc status=none
    printf '%b' "$(printf '\\x%02x' "$(as_bytes "$output_answer" | wc -c)")" |
        dd of="$1" bs=1 seek=$((0x302)) conv=notrunc status=none
    printf '%b' "$(printf '\\x%02x' "$(as_bytes "$error_answer" | wc -c)")" |
        dd of="$1" bs=1 seek=$((0x304)) conv=notrunc status=none
}

statuses=$linux/STATUS.TXT
: >"$statuses"
: >"$linux/screen"
# linux_case NAME INPUT [BOARDSIM OPTIONS --] PROGRAM ARGS...: the program
# under boardsim with its command bytes recorded; its standard output kept,
# its error stream collected for the screen, its status noted.
linux_case() {
    local name=$1 input=$2 options=()
    shift 2
    while [ "$1" != "--" ]; do
        options+=("$1")
        shift
    done
    shift
    (cd "$drive" && "$boardsim" --record "$linux/$name.bin" "${options[@]}" -- "$@" \
        <"$input" >"$linux/$name.out" 2>>"$linux/screen")
    echo "$name $?" >>"$statuses"
}

bmpload_cases=( # name, keys, picture (none: no argument)
    "whole EMPTY.TXT PIC.BMP"
    "odd EMPTY.TXT ODD.BMP"
    "flat EMPTY.TXT FLAT.BMP"
    "big EMPTY.TXT BIG.BMP"
    "esc ESC.TXT PIC.BMP"
    "aesc AESC.TXT PIC.BMP"
    "notbmp EMPTY.TXT NOTBMP.BMP"
    "unsup EMPTY.TXT UNSUP.BMP"
    "trunc EMPTY.TXT TRUNC.BMP"
    "nofile EMPTY.TXT NOFILE.BMP"
    "folder EMPTY.TXT FOLDER"
    "usage EMPTY.TXT"
)
for c in "${bmpload_cases[@]}"; do
    read -r name keys picture <<<"$c"
    # shellcheck disable=SC2086
    linux_case "$name" "$drive/$keys" -- "$bmpload" $picture
done
# A board that stops reading for longer than the stall notice waits.
linux_case stall "$drive/EMPTY.TXT" --stall 3000:3500 -- "$bmpload" PIC.BMP
answered_window "$work/answered"
linux_case answers "$drive/EMPTY.TXT" --window "$work/answered" -- "$bmpload" PIC.BMP
"$bmpload" --version >"$linux/version.out"
echo "help 0" >>"$statuses" # DOS only: /? asks for the help text
# DOS only: a device as the picture is refused; the build for the board's
# segment (in SHIPPED) finds no memory there that keeps what it writes (the
# test board at D000 gets nothing).
# Names of DOS devices (CON, AUX) cannot name the files of these cases.
prompt='Enter command (! to quit; start with * for hex cmd)'
dos_only_cases=( # name, the DOS command, its input, its standard output, the line it leaves on the screen
    "condev|BMPLOAD CON|EMPTY.TXT||CON: Is a device, not a file"
    "conbmp|BMPLOAD CON.BMP|EMPTY.TXT||CON.BMP: Is a device, not a file"
    "auxdev|BMPLOAD AUX|EMPTY.TXT||AUX: Is a device, not a file"
    "nomem|SHIPPED\\BMPLOAD PIC.BMP|EMPTY.TXT||bmpload: no board memory answers at segment $segment"
    "nomem2|SHIPPED\\BOARDCMD|SESSION.TXT|$prompt|boardcmd: no board memory answers at segment $segment"
)
for c in "${dos_only_cases[@]}"; do
    IFS='|' read -r name _ _ output said <<<"$c"
    echo "$name 1" >>"$statuses"
    : >"$linux/$name.bin"
    : >"$linux/$name.out"
    [ -z "$output" ] || echo "$output" >"$linux/$name.out"
    echo "$said" >>"$linux/dos_only_screen"
done

for session in SESSION CTRLZ LAST; do
    linux_case "${session,,}" "$drive/$session.TXT" -- "$boardcmd"
done
# Their echo as from a board that never answers, as the DOS test board does
# not in them: boardsim answers the hex bytes and the bad line whenever it
# comes to them, before boardcmd's next look at the rings or after it. Each
# session fits the command ring, so no board need read it.
for session in SESSION CTRLZ LAST; do
    (umask 077 && head -c 774 /dev/zero >"$work/quiet")
    BOARD_WINDOW=$work/quiet "$boardcmd" <"$drive/$session.TXT" >"$linux/${session,,}.out"
done
# The echo of a session, with no board: the session fits the command ring.
answered_window "$work/answered"
BOARD_WINDOW=$work/answered "$boardcmd" <"$drive/SESSION.TXT" >"$linux/echo.out"
"$boardcmd" --version >"$linux/version2.out"

# --- The DOS programs ---------------------------------------------------------

# Each run writes its name and exit status to STATUS.TXT: DOS batch files
# know ERRORLEVEL only as "at least".
run() { # name command...
    local name=$1
    shift
    printf '%s\r\n' "$*"
    for s in 0 1 2; do
        printf 'IF ERRORLEVEL %d IF NOT ERRORLEVEL %d ECHO %s %d>>STATUS.TXT\r\n' $s $((s + 1)) "$name" $s
    done
    printf 'IF ERRORLEVEL 3 ECHO %s 3 or more>>STATUS.TXT\r\n' "$name"
}
{
    printf '@ECHO OFF\r\nCLS\r\nBOARD >BOARD1.TXT\r\n'
    for c in "${bmpload_cases[@]}"; do
        read -r name keys picture <<<"$c"
        # shellcheck disable=SC2086
        run "$name" BMPLOAD $picture "<$keys" ">${name^^}.OUT"
        printf 'CAPTURE %s.BIN\r\n' "${name^^}"
    done
    printf 'BOARD /H >BOARD2.TXT\r\n'
    run stall BMPLOAD PIC.BMP '<EMPTY.TXT' '>STALL.OUT'
    printf 'CAPTURE STALL.BIN\r\n'
    printf 'BOARD /A %s %s >BOARD3.TXT\r\n' "$output_answer" "$error_answer"
    run answers BMPLOAD PIC.BMP '<EMPTY.TXT' '>ANSWERS.OUT'
    printf 'CAPTURE ANSWERS.BIN\r\n'
    printf 'BMPLOAD --version >VERSION.OUT\r\n'
    run help BMPLOAD /? '>HELP.OUT'
    for c in "${dos_only_cases[@]}"; do
        IFS='|' read -r name command input _ <<<"$c"
        # shellcheck disable=SC2086
        run "$name" $command "<$input" ">${name^^}.OUT"
        printf 'CAPTURE %s.BIN\r\n' "${name^^}"
    done
    printf 'SCREEN BMP_SCR.TXT\r\nCLS\r\n'
    for session in SESSION CTRLZ LAST; do
        run "${session,,}" BOARDCMD "<$session.TXT" ">$session.OUT"
        printf 'CAPTURE %s.BIN\r\n' "$session"
    done
    printf 'BOARD /A %s %s >BOARD4.TXT\r\n' "$output_answer" "$error_answer"
    printf 'BOARDCMD <SESSION.TXT >ECHO.OUT\r\nCAPTURE ECHO.BIN\r\n'
    printf 'BOARDCMD --version >VERSION2.OUT\r\n'
    printf 'BOARDCMD <QUIT.TXT\r\n'
    printf 'BOARD /U >BOARD5.TXT\r\nSCREEN CMD_SCR.TXT\r\nEXIT\r\n'
} >"$drive/RUN.BAT"

"$here/dosbox_run.sh" "$drive" 60 || exit 1

# --- Comparison ---------------------------------------------------------------

failed=0
# Text as DOS writes it: each "\n" as CR LF.
dos_text() { sed 's/$/\r/' "$1"; }

i=1
for said in resident holding answered answered removed; do
    differs "the test board's word $i" <(printf 'board: %s\r\n' $said) "$drive/BOARD$i.TXT"
    i=$((i + 1))
done
differs "the exit statuses" <(dos_text "$statuses") "$drive/STATUS.TXT"
while read -r name _; do
    [ "$name" = help ] && continue
    differs "the command bytes of $name" "$linux/$name.bin" "$drive/${name^^}.BIN"
    differs "the standard output of $name" <(dos_text "$linux/$name.out") "$drive/${name^^}.OUT"
done <"$statuses"
differs "the echo of a session" <(dos_text "$linux/echo.out") "$drive/ECHO.OUT"
differs "the command bytes of the echoed session" "$linux/session.bin" "$drive/ECHO.BIN"
# A build for another segment than the board's says so on its first line.
d000_version() { sed -e '1s/$/, window at segment D000/' -e 's/$/\r/' "$1"; }
differs "bmpload --version" <(d000_version "$linux/version.out") "$drive/VERSION.OUT"
differs "boardcmd --version" <(d000_version "$linux/version2.out") "$drive/VERSION2.OUT"
differs "the first line of BMPLOAD /?" <(printf 'usage: bmpload FILE.BMP\r\n') <(head -1 "$drive/HELP.OUT")

# The error stream goes to the screen (DOS cannot redirect it), in order;
# a failed open gives DOS's own text.
sed -e 's/: No such file or directory$/: File not found/' -e 's/: Is a directory$/: Access denied/' \
    "$linux/screen" >"$work/bmp_screen"
cat "$linux/dos_only_screen" >>"$work/bmp_screen"
differs "bmpload's messages on the screen" "$work/bmp_screen" <(grep -v '^$' "$drive/BMP_SCR.TXT")
differs "boardcmd's screen" <(echo 'Enter command (! to quit; start with * for hex cmd)') \
    <(grep -v '^$' "$drive/CMD_SCR.TXT")

[ "$failed" -eq 0 ] || exit 1
echo "DOS programs behave as the Linux programs"
