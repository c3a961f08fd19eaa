#!/bin/bash
# The shipped BMPLOAD.COM and BOARDCMD.COM (window at the board's segment) on
# FreeDOS in QEMU, boardsim serving the guest's memory, against bmpload and
# boardcmd on Linux: the bytes the board receives, the exit statuses and
# what the screen shows. The programs and SAMPLE.BMP come out of the DOS
# archive, as a DOS user gets them, which holds them and a README.TXT in
# DOS form. Everything is typed as a user types it: commands
# and BOARDCMD lines over the serial console, Esc, Ctrl-C, keys of two codes
# and the final key as real scan codes through QEMU's monitor. All cases run
# in one boot, each with a boardsim of its own on the same memory; the cases
# without board memory there run before C600RAM.
# freedos_test.sh BOARDTLS.ZIP BMPLOAD BOARDCMD BOARDSIM SEGMENT: SEGMENT is
# the board's, in hexadecimal digits, as the build has it.
#
# A case is a function case_NAME, named in CASES (or NO_MEMORY_CASES)
# below; it starts and ends with the DOS prompt waiting. Its helpers:
#   board [BOARDSIM OPTIONS]  starts the case's boardsim, recording into
#                             $vpc_dir/NAME.bin; board_done waits for the
#                             ring to drain and stops it
#   type_line TEXT            types a line at the PC, a few keys ahead of
#                             DOS's echo at most (key NAME: a key as
#                             QEMU's sendkey names it: esc, spc, ctrl-c, f1)
#   await TEXT, prompt        wait for text, or the DOS prompt, on the screen
#   shown_until_prompt        sets shown to what the program showed
#   dos_status                sets status to the last program's exit status
#   linux NAME INPUT [BOARDSIM OPTIONS --] PROGRAM ARGS...
#                             the same on Linux, into $linux/NAME.*
#   same, differs, fail       report a difference
# Files for A: go into $drive before the boot.
set -u
SKIP=77
here=$(cd "$(dirname "$0")" && pwd)
repository=$(cd "$here/../.." && pwd)
archive=$1
bmpload=$(realpath "$2")
boardcmd=$(realpath "$3")
boardsim=$(realpath "$4")
segment=$5
. "$repository/tests/support/dos/virtual_pc.sh"
# shellcheck disable=SC2034 # the window's physical address, for virtual_pc.sh
VPC_WINDOW=$((0x$segment * 16))

lacking=$(vpc_lacking)
command -v unzip >/dev/null || lacking="unzip is missing (apt-get install unzip)"
if [ -n "$lacking" ]; then
    echo "FreeDOS tests skipped: $(echo "$lacking" | head -1)"
    exit $SKIP
fi
if ! image=$(vpc_image "$repository"); then
    echo "FreeDOS tests skipped: no FreeDOS image at ${FREEDOS_IMAGE:-../shared/freedos/fd.img.gz} ($VPC_IMAGE_WANTED)"
    exit $SKIP
fi
[ -f "$archive" ] || { echo "FreeDOS tests: $archive is missing"; exit 1; }

vpc_test_folder || exit 1
drive=$vpc_dir/drive
linux=$vpc_dir/linux
mkdir "$drive" "$linux"

# Only a guard against a hang: every wait here ends within a few seconds.
WAIT_LIMIT=30
# Keys typed and not yet echoed: well below the 15 that the BIOS holds.
KEYS_AHEAD=7
BOARDCMD_PROMPT='Enter command (! to quit; start with * for hex cmd)'

# --- Fixtures -------------------------------------------------------------

# shellcheck source=tests/support/dos/pictures.sh
. "$repository/tests/support/dos/pictures.sh"
bmp 20 6 >"$drive/PIC.BMP"
bmp 4 2 4 >"$drive/UNSUP.BMP"
head -c -30 "$drive/PIC.BMP" >"$drive/TRUNC.BMP"
printf 'hello\r\n' >"$drive/NOTBMP.BMP"
# More lines than the command ring holds.
for i in $(seq 40); do printf 'LUT %d 1,2,3\r\n' "$i"; done >"$drive/MANY.TXT"
# The status of the program that ran last, on the screen.
printf '%s\r\n' '@ECHO OFF' 'IF ERRORLEVEL 3 ECHO status 3 or more' \
    'IF ERRORLEVEL 2 IF NOT ERRORLEVEL 3 ECHO status 2' \
    'IF ERRORLEVEL 1 IF NOT ERRORLEVEL 2 ECHO status 1' \
    'IF NOT ERRORLEVEL 1 ECHO status 0' >"$drive/STATUS.BAT"

# --- Helpers ----------------------------------------------------------------

what_is_tested="FreeDOS tests"
# shellcheck source=tests/support/compare.sh
. "$repository/tests/support/compare.sh"

# --- The archive ------------------------------------------------------------

# What a DOS user unpacks onto the PC: the two programs, the sample picture
# and README.TXT, each an 8.3 name, the text in CR LF lines under 80 columns.
ARCHIVED="BMPLOAD.COM BOARDCMD.COM README.TXT SAMPLE.BMP"
unpacked=$vpc_dir/unpacked
unzip -q "$archive" -d "$unpacked" || exit 1
same "the archive's files" "$ARCHIVED" "$(ls "$unpacked" | tr '\n' ' ' | sed 's/ $//')"
readme=$unpacked/README.TXT
same "README.TXT: lines without CR LF" 0 "$(grep -cv $'\r$' "$readme")"
same "README.TXT: lines of 80 columns or more" 0 "$(tr -d '\r' <"$readme" | grep -c '.\{80\}')"
# The range to keep EMM386 off: the window's 4 KB.
same "README.TXT: the segment it names" 1 "$(grep -c "X=$segment-$(printf %04X $((0x$segment + 0xFF)))" "$readme")"
same "the archive's SAMPLE.BMP" "$(cksum <"$repository/examples/sample.bmp")" "$(cksum <"$unpacked/SAMPLE.BMP")"
cp "$unpacked"/* "$drive"

# linux NAME INPUT [BOARDSIM OPTIONS --] PROGRAM ARGS...: the Linux program
# under boardsim in $drive, its command bytes in $linux/NAME.bin, its
# output streams together in $linux/NAME.screen, its status in $linux/NAME.status.
linux() {
    local name=$1 input=$2 options=()
    shift 2
    if [[ " $* " == *" -- "* ]]; then
        while [ "$1" != "--" ]; do
            options+=("$1")
            shift
        done
        shift
    fi
    rm -f "$linux/$name.bin"
    (cd "$drive" && "$boardsim" --record "$linux/$name.bin" "${options[@]}" -- "$@" \
        <"$input" >"$linux/$name.screen" 2>&1)
    echo $? >"$linux/$name.status"
}

screen=$vpc_dir/serial.log
mark=0
# await TEXT: waits until TEXT is on the screen after the mark, then puts the
# mark after it.
await() {
    local deadline=$((SECONDS + WAIT_LIMIT)) at
    until at=$(tail -c +$((mark + 1)) "$screen" | grep -m1 -aboF -- "$1") && [ -n "$at" ]; do
        if [ $SECONDS -ge $deadline ]; then
            fail "waited in vain for \"$1\" on the screen; it shows:"
            tail -c +$((mark + 1)) "$screen" | tail -5 | cat -A
            return 1
        fi
        sleep 0.01
    done
    mark=$((mark + ${at%%:*} + ${#1}))
}
# The DOS prompt is back, and DOS has settled: a key typed at once may be lost.
prompt() {
    await 'A:\>' && sleep 0.2
}
# type_text TEXT [LAST]: types TEXT, then the key LAST, never more than
# KEYS_AHEAD keys ahead of DOS's echo; returns once TEXT is echoed, the mark
# after the echo (LAST's echo is not waited for). A key that the PC does not
# read at once waits in the BIOS's buffer of 15 keys, and what comes while it
# is full is lost: keys typed at a steady pace fill it while the PC is busy,
# or held back by a loaded host.
type_text() {
    local keys=$1${2-} typed=0 echoed
    for ((echoed = 0; echoed < ${#1}; echoed++)); do
        for (( ; typed < ${#keys} && typed < echoed + KEYS_AHEAD; typed++)); do
            printf '%s' "${keys:typed:1}" >&3
        done
        await "${1:echoed:1}" || return 1
    done
    printf '%s' "${keys:typed}" >&3
}
type_line() {
    type_text "$1" $'\r'
}
key() {
    echo "sendkey $1" >&4
}
# shown: what the screen showed from the mark to the next prompt, the
# typed line left out, as lines without their CR; the mark goes after that prompt.
shown_until_prompt() {
    local from=$mark
    shown=
    prompt || return 1
    shown=$(tail -c +$((from + 1)) "$screen" | head -c $((mark - from - 4)) | tr -d '\r' |
        tail -n +2 | grep -v '^$')
}

case_name=
# A case that failed half way leaves its board running: it is stopped first.
board() {
    [ -n "$vpc_board_pid" ] && kill -KILL "$vpc_board_pid" 2>/dev/null && wait "$vpc_board_pid"
    vpc_board "$boardsim" --record "$vpc_dir/$case_name.bin" "$@"
}
# within_limit COMMAND...: runs COMMAND every 10 ms until it succeeds, for at
# most WAIT_LIMIT seconds; succeeds when COMMAND did.
within_limit() {
    local deadline=$((SECONDS + WAIT_LIMIT))
    until "$@"; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.01
    done
}
# The trace tells of each row as the board reads it.
third_row_read() { grep -q '^boardsim: row y=2 ' "$vpc_dir/boardsim.err"; }
# has_bytes FILE COUNT: FILE holds at least COUNT bytes.
has_bytes() { [ "$(size_of "$1")" -ge "$2" ]; }
# Once the board has read every byte put (or WAIT_LIMIT has passed), stops it.
board_done() {
    within_limit vpc_ring_read
    vpc_board_stop || fail "$case_name: boardsim ended with status $?"
    vpc_board_pid=
}
# output_ring_holds TEXT: the board has written TEXT into the output ring
# (read since or not); the ring's slots twice over, for a text that wraps.
output_ring_holds() {
    local slots=(if="$vpc_dir/ram" bs=1 skip=$((VPC_WINDOW + 0x100)) count=256 status=none)
    { dd "${slots[@]}" && dd "${slots[@]}"; } | grep -qaF -- "$1"
}
# answer_placed TEXT: waits until the board has placed the answer TEXT in the
# output ring.
answer_placed() {
    within_limit output_ring_holds "$1" || {
        fail "$case_name: the board placed no answer \"$1\""
        return 1
    }
}
# status: the exit status of the program that ran last, as STATUS.BAT shows it.
dos_status() {
    status=
    type_line STATUS
    local from=$mark
    await 'status ' && await $'\r' && status=$(tail -c +$((from + 1)) "$screen" | head -c $((mark - from)) | sed -n 's/.*status \(.*\)\r$/\1/p')
    prompt
}
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }

# --- Cases ------------------------------------------------------------------

# A whole load, the final key a real space bar: the closing commands wait for it.
case_whole() {
    linux whole /dev/null "$bmpload" SAMPLE.BMP
    local rows_end=$(($(size_of "$linux/whole.bin") - ${#CLOSING}))
    board
    type_line 'BMPLOAD SAMPLE.BMP'
    within_limit has_bytes "$vpc_dir/whole.bin" $rows_end
    sleep 0.3
    same "whole: bytes before the final key" $rows_end "$(size_of "$vpc_dir/whole.bin")"
    key spc
    shown_until_prompt
    board_done
    same "whole: the screen" "$(cat "$linux/whole.screen")" "$shown"
    dos_status
    same "whole: the status" "$(cat "$linux/whole.status")" "$status"
    differs "whole: the command bytes" "$linux/whole.bin" "$vpc_dir/whole.bin"
}
CLOSING=$'CA\nDI 1\n'

# Esc during the rows of a load paced by a slow board (the rows take
# seconds), then the final key:
# the rows end after the one being sent and the closing commands follow.
case_esc() {
    linux whole /dev/null "$bmpload" SAMPLE.BMP
    board --rate 5000 --trace
    type_line 'BMPLOAD SAMPLE.BMP'
    within_limit third_row_read
    key esc
    key spc
    shown_until_prompt
    board_done
    same "esc: the screen" "" "$shown"
    dos_status
    same "esc: the status" 0 "$status"
    local got sent
    got=$(size_of "$vpc_dir/esc.bin")
    sent=$((got - ${#CLOSING}))
    if [ "$got" -ge "$(size_of "$linux/whole.bin")" ]; then
        fail "esc: all the rows were sent"
    elif [ "$(tail -c ${#CLOSING} "$vpc_dir/esc.bin")" != "${CLOSING%$'\n'}" ] ||
        ! cmp -s <(head -c $sent "$vpc_dir/esc.bin") <(head -c $sent "$linux/whole.bin") ||
        [ "$(tail -c +$((sent + 1)) "$linux/whole.bin" | head -c 1 | od -An -tx1 | tr -d ' ')" != d9 ]; then
        fail "esc: the bytes are not whole rows of the load and the closing commands"
    fi
}

# Files refused before anything is sent: the message, the status, no byte.
refusals=( # name, picture (none: no argument)
    "notbmp NOTBMP.BMP"
    "unsup UNSUP.BMP"
    "trunc TRUNC.BMP"
    "nofile NOFILE.BMP"
    "usage"
)
case_refusals() {
    local c name picture
    for c in "${refusals[@]}"; do
        read -r name picture <<<"$c"
        case_name=$name
        # shellcheck disable=SC2086
        linux "$name" /dev/null "$bmpload" $picture
        board
        type_line "BMPLOAD $picture"
        shown_until_prompt
        board_done
        same "$name: the screen" \
            "$(sed -e 's/: No such file or directory$/: File not found/' "$linux/$name.screen")" "$shown"
        dos_status
        same "$name: the status" "$(cat "$linux/$name.status")" "$status"
        differs "$name: the command bytes" "$linux/$name.bin" "$vpc_dir/$name.bin"
    done
}

# A BOARDCMD session typed line by line: text lines, a hex line, an answer
# shown, and "!" to quit. BOARDCMD shows what the board has answered after
# each line it sends: the answer to ST right after it when the board is
# quick, else after the next line, which is typed once the board has placed
# the answer.
session_lines=('LUT 1 2,3,4' '*0A ff 1' 'ST' 'DI 0' 'x !')
ST_ANSWER='ST mode=text display=on rows=0 '
case_session() {
    printf '%s\n' "${session_lines[@]}" >"$vpc_dir/session.txt"
    linux session "$vpc_dir/session.txt" "$boardcmd"
    board
    type_line BOARDCMD
    local line from=$mark
    for line in "${session_lines[@]}"; do
        await "$BOARDCMD_PROMPT" || return
        [ "$line" = 'DI 0' ] && { answer_placed "$ST_ANSWER" || return; }
        type_line "$line"
    done
    prompt
    tail -c +$((from + 1)) "$screen" | head -c $((mark - from)) | grep -qaF -- "$ST_ANSWER" ||
        fail "session: the answer to ST is not shown"
    board_done
    dos_status
    same "session: the status" 0 "$status"
    differs "session: the command bytes" "$linux/session.bin" "$vpc_dir/session.bin"
}

# Keys of two codes (0, then a scan code) are read whole. Alt-] (0, then 27)
# during the rows of a slow board does not end them: its 27 is no Esc. (Not
# Ctrl-2, 0 then 3: FreeDOS itself takes it for a Ctrl-C.) F1 (0, then 59)
# at the final wait ends the load and leaves nothing for the prompt: the
# command typed next runs as typed.
case_two_codes() {
    linux whole /dev/null "$bmpload" SAMPLE.BMP
    local rows_end=$(($(size_of "$linux/whole.bin") - ${#CLOSING}))
    board --rate 5000 --trace
    type_line 'BMPLOAD SAMPLE.BMP'
    within_limit third_row_read
    key alt-bracket_right
    within_limit has_bytes "$vpc_dir/two_codes.bin" $rows_end
    sleep 0.3
    same "two_codes: bytes before the final key" $rows_end "$(size_of "$vpc_dir/two_codes.bin")"
    key f1
    shown_until_prompt
    board_done
    same "two_codes: the screen" "$(cat "$linux/whole.screen")" "$shown"
    local from=$mark
    dos_status
    same "two_codes: the status" "$(cat "$linux/whole.status")" "$status"
    same "two_codes: the command typed after F1" STATUS \
        "$(tail -c +$((from + 1)) "$screen" | head -1 | tr -d '\r')"
    differs "two_codes: the command bytes" "$linux/whole.bin" "$vpc_dir/two_codes.bin"
}

# A BOARDCMD line edited with Backspace at DOS's line input: the board
# receives the line as edited.
case_edited() {
    printf 'DI 0\n!\n' >"$vpc_dir/edited.txt"
    linux edited "$vpc_dir/edited.txt" "$boardcmd"
    board
    type_line BOARDCMD
    await "$BOARDCMD_PROMPT" || return
    type_line $'DI 0X\b'
    await "$BOARDCMD_PROMPT" || return
    type_line '!'
    prompt
    board_done
    dos_status
    same "edited: the status" 0 "$status"
    differs "edited: the command bytes" "$linux/edited.bin" "$vpc_dir/edited.bin"
}

# A device named as the picture is refused at once: nothing waits for a
# picture from the keyboard, and the board gets nothing.
case_devices() {
    local picture
    for picture in CON CON.BMP; do
        board
        type_line "BMPLOAD $picture"
        shown_until_prompt
        board_done
        same "devices: the screen of BMPLOAD $picture" "$picture: Is a device, not a file" "$shown"
        dos_status
        same "devices: the status of BMPLOAD $picture" 1 "$status"
        same "devices: the bytes of BMPLOAD $picture" 0 "$(size_of "$vpc_dir/devices.bin")"
    done
}

# The shipped build names no segment in its version: it is the board's.
case_version() {
    local program
    for program in bmpload boardcmd; do
        type_line "${program^^} --version"
        shown_until_prompt
        same "version: ${program^^} --version" "$("${!program}" --version)" "$shown"
    done
}

# Ctrl-C once the stall notice is out ends either program as DOS's Ctrl-C
# does: status 3 and no closing commands. BOARDCMD takes its lines from a
# file that holds more than the ring; the Ctrl-C comes from the keyboard.
stalls=( # name, bytes read before the board stalls, the command|the Linux input, program and arguments
    "stall_bmpload 3000 BMPLOAD SAMPLE.BMP|/dev/null bmpload SAMPLE.BMP"
    "stall_boardcmd 100 BOARDCMD <MANY.TXT >NUL|$drive/MANY.TXT boardcmd"
)
case_stalls() {
    local c name read_first command input program arguments
    for c in "${stalls[@]}"; do
        read -r name read_first command <<<"${c%%|*}"
        read -r input program arguments <<<"${c#*|}"
        case_name=$name
        # shellcheck disable=SC2086
        linux "$name" "$input" "${!program}" $arguments
        board --stall "$read_first:600000"
        type_line "$command"
        await "$program: the board is not reading commands; still waiting (Ctrl-C to give up)" || return
        key ctrl-c
        await '^C' || return
        prompt
        # FreeDOS loses the first key typed after a program ended by Ctrl-C: a
        # space leads the next command, whether it is lost or not (so it is
        # not waited for).
        printf ' ' >&3
        vpc_board_stop
        vpc_board_pid=
        dos_status
        same "$name: the status" "3 or more" "$status"
        differs "$name: the command bytes" <(head -c "$read_first" "$linux/$name.bin") "$vpc_dir/$name.bin"
        # What the Ctrl-C left in the ring is thrown away: the next case's
        # board starts on an empty ring, and nothing answers the cut commands.
        vpc_ring_drained
    done
}

# Without memory at the board's segment every write there is lost: either
# program says so in one line and ends with status 1. No board runs: there
# is none to reach.
case_no_memory() {
    type_line 'BMPLOAD PIC.BMP'
    shown_until_prompt
    same "no_memory: the screen of BMPLOAD" "bmpload: no board memory answers at segment $segment" "$shown"
    dos_status
    same "no_memory: the status of BMPLOAD" 1 "$status"
    type_line BOARDCMD
    await "$BOARDCMD_PROMPT" || return
    # DOS echoes the line typed, then the one line.
    type_line 'DI 0'
    shown_until_prompt
    same "no_memory: the screen of BOARDCMD" "boardcmd: no board memory answers at segment $segment" "$shown"
    dos_status
    same "no_memory: the status of BOARDCMD" 1 "$status"
}

# README.TXT as DOS shows it: every line, as the file holds it.
case_readme() {
    type_line 'TYPE README.TXT'
    shown_until_prompt
    same "readme: TYPE README.TXT" "$(tr -d '\r' <"$drive/README.TXT" | grep -v '^$')" "$shown"
}

CASES=(readme whole esc two_codes refusals devices version session edited stalls)
# Cases for a PC without board memory: they run first, before
# C600RAM has made the range RAM, while every write there is lost.
NO_MEMORY_CASES=(no_memory)

# --- The boot -----------------------------------------------------------------

vpc_helpers "$repository" || exit 1
vpc_disk "$image" '@ECHO OFF' "$drive"/* || exit 1
vpc_memory || exit 1
vpc_qemu
mkfifo "$vpc_dir/serial.in" "$vpc_dir/serial.out" "$vpc_dir/monitor.in" "$vpc_dir/monitor.out"
"${VPC_QEMU[@]}" -serial "pipe:$vpc_dir/serial" -monitor "pipe:$vpc_dir/monitor" \
    2>"$vpc_dir/qemu.err" &
qemu_pid=$!
exec 3>"$vpc_dir/serial.in" 4>"$vpc_dir/monitor.in"
: >"$screen" # there before the first look at it
cat "$vpc_dir/serial.out" >>"$screen" &
cat "$vpc_dir/monitor.out" >/dev/null &

prompt || exit 1
for case_name in "${NO_MEMORY_CASES[@]}"; do
    "case_$case_name"
done
type_line C600RAM
prompt || exit 1
for case_name in "${CASES[@]}"; do
    "case_$case_name"
done
type_line POWEROFF
deadline=$((SECONDS + WAIT_LIMIT))
while kill -0 $qemu_pid 2>/dev/null && [ $SECONDS -lt $deadline ]; do
    sleep 0.05
done
if kill -0 $qemu_pid 2>/dev/null; then
    fail "POWEROFF did not end QEMU"
else
    wait $qemu_pid
    same "QEMU's status after POWEROFF" 1 $?
    qemu_pid=
fi

[ "$failed" -eq 0 ] || exit 1
echo "The DOS programs on FreeDOS behave as the Linux programs"
