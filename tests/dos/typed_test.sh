#!/bin/bash
# The DOS programs typed at in DOSBox, as a user types at them: keys sent
# with xdotool into DOSBox's window on a display of its own (Xvfb). BOARDCMD
# lines ended by Enter, one edited with Backspace; Ctrl-C after the stall
# notice, in either program; a key of two codes during the rows and F1 at
# BMPLOAD's final wait, with nothing left for the prompt after it.
# typed_test.sh DOS_BUILD BMPLOAD BOARDCMD BOARDSIM: DOS_BUILD holds the DOS
# programs and the test programs, built with the window at D000; the other
# three are the Linux programs. Ends with 77 (a skip) when Xvfb, xdotool or
# DOSBox is missing.
set -u

# typed_test.sh type STEPS DRIVE: the typist, run beside DOSBox. Each line
# of STEPS is "wait FILE" (until the batch file has written FILE on the
# drive), "pause SECONDS", "type TEXT" or "key KEY...".
if [ "${1:-}" = type ]; then
    drive=$3
    xdotool windowfocus --sync "$DOSBOX_WINDOW" || exit 1
    while read -r step what; do
        echo "typing: $step $what"
        case $step in
        wait) until [ -f "$drive/$what" ]; do sleep 0.1; done; sleep 0.3 ;;
        pause) sleep "$what" ;;
        type) xdotool type --delay 40 "$what" ;;
        key) read -ra keys <<<"$what" && xdotool key --delay 40 "${keys[@]}" ;;
        esac || exit 1
    done <"$2"
    exit 0
fi

dos_build=$1
bmpload=$(realpath "$2")
boardcmd=$(realpath "$3")
boardsim=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool dosbox; do
    command -v "$tool" >/dev/null || { echo "DOS typed tests skipped: $tool is missing (scripts/install-deps test installs it)"; exit 77; }
done
for p in BMPLOAD BOARDCMD BOARD CAPTURE SCREEN; do
    [ -f "$dos_build/$p.COM" ] || { echo "DOS tests: $dos_build/$p.COM is missing (make dos-test builds it)"; exit 1; }
done

work=$(mktemp -d)
xvfb=
cleanup() {
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
drive=$work/c
linux=$work/linux
mkdir "$drive" "$linux" "$work/run"
chmod 700 "$work/run"
export XDG_RUNTIME_DIR=$work/run
cp "$dos_build"/{BMPLOAD,BOARDCMD,BOARD,CAPTURE,SCREEN}.COM "$drive"

# A display of our own: -noreset keeps it when DOSBox, its only client, closes.
Xvfb -displayfd 3 -noreset -screen 0 800x600x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "DOS tests: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
DISPLAY=:$(cat "$work/display")
export DISPLAY

# --- Fixtures -------------------------------------------------------------

# shellcheck source=tests/support/dos/pictures.sh
. "$here/../support/dos/pictures.sh"
. "$here/compare.sh"
bmp 20 6 >"$drive/PIC.BMP"
# More than the command ring holds, for a BOARDCMD that finds it full.
for i in $(seq 40); do printf 'LUT %d 1,2,3\r\n' "$i"; done >"$drive/MANY.TXT"
: >"$drive/EMPTY.TXT"

# The lines typed into BOARDCMD, as they reach the board.
printf 'di 0\nlut 1 2,3,4\n\n!\n' >"$work/lines"

# --- The Linux programs -----------------------------------------------------

(cd "$drive" && "$boardsim" --record "$linux/lines.bin" -- "$boardcmd" <"$work/lines" >/dev/null)
(cd "$drive" && "$boardsim" --record "$linux/many.bin" -- "$boardcmd" <"$drive/MANY.TXT" >/dev/null)
(cd "$drive" && "$boardsim" --record "$linux/whole.bin" -- "$bmpload" PIC.BMP </dev/null >/dev/null)

# --- The DOS programs ---------------------------------------------------------

# The batch file writes READY<n>.TXT just before each program is typed at.
status() { # name
    for s in 0 1 2 3; do
        printf 'IF ERRORLEVEL %d IF NOT ERRORLEVEL %d ECHO %s %d>>STATUS.TXT\r\n' $s $((s + 1)) "$1" $s
    done
    printf 'IF ERRORLEVEL 4 ECHO %s 4 or more>>STATUS.TXT\r\n' "$1"
}
{
    printf '@ECHO OFF\r\nCLS\r\nBOARD >BOARD.TXT\r\n'
    printf 'ECHO x>READY1.TXT\r\nBOARDCMD\r\n'
    status lines
    printf 'CAPTURE LINES.BIN\r\nSCREEN LINES.TXT\r\nCLS\r\n'
    # A board that stops reading for longer than the test runs, then reads again.
    printf 'BOARD /H 65535 >NUL\r\nECHO x>READY2.TXT\r\nBMPLOAD PIC.BMP\r\n'
    status ctrlc
    printf 'BOARD /H 0 >NUL\r\nCAPTURE CTRLC.BIN\r\n'
    printf 'BOARD /H 65535 >NUL\r\nECHO x>READY3.TXT\r\nBOARDCMD <MANY.TXT >NUL\r\n'
    status ctrlc2
    printf 'BOARD /H 0 >NUL\r\nCAPTURE CTRLC2.BIN\r\nSCREEN STALL.TXT\r\nCLS\r\n'
    # A board that holds the palette long enough (about 5.5 s) for a key to be typed.
    printf 'BOARD /H 1600 >NUL\r\nECHO x>READY4.TXT\r\nBMPLOAD PIC.BMP\r\n'
    status keys
    # The batch file ends at the prompt, where the next command is typed.
    printf 'CAPTURE KEYS.BIN\r\nECHO x>READY5.TXT\r\n'
} >"$drive/RUN.BAT"

# Ctrl-2 is 0 then 3: only its first code may be read as the key, or the
# 3 would end the rows, or be the final key and leave F1 for the prompt.
cat >"$work/steps" <<'STEPS'
wait READY1.TXT
type di 0x
key BackSpace Return
type lut 1 2,3,4
key Return Return
type !
key Return
wait READY2.TXT
pause 3.5
key ctrl+c
wait READY3.TXT
pause 3.5
key ctrl+c
wait READY4.TXT
key ctrl+2
pause 9
key F1
wait READY5.TXT
type screen prompt.txt
key Return
pause 1
type exit
key Return
STEPS

"$here/dosbox_run.sh" "$drive" 60 "$0" type "$work/steps" "$drive" || exit 1

# --- Comparison ---------------------------------------------------------------

failed=0
screen_lines() { grep -v '^$' "$1"; }

# Ctrl-C ends a program as DOS's own Ctrl-C does: status 3 (FreeDOS's),
# "^C" on the screen, no closing commands (the board holds only the bytes
# that filled the ring).
differs "the exit statuses" <(printf 'lines 0\r\nctrlc 3\r\nctrlc2 3\r\nkeys 0\r\n') "$drive/STATUS.TXT"
differs "the command bytes of the typed lines" "$linux/lines.bin" "$drive/LINES.BIN"
prompt='Enter command (! to quit; start with * for hex cmd)'
differs "the screen of the typed lines" \
    <(printf '%s\n' "$prompt" 'di 0' "$prompt" 'lut 1 2,3,4' "$prompt" "$prompt" '!') \
    <(screen_lines "$drive/LINES.TXT")
differs "the command bytes of bmpload's stall" <(head -c 255 "$linux/whole.bin") "$drive/CTRLC.BIN"
differs "the command bytes of boardcmd's stall" <(head -c 255 "$linux/many.bin") "$drive/CTRLC2.BIN"
differs "the screen of the stalls" \
    <(printf '%s\n' 'bmpload: the board is not reading commands; still waiting (Ctrl-C to give up)' '^C' \
        'boardcmd: the board is not reading commands; still waiting (Ctrl-C to give up)' '^C') \
    <(screen_lines "$drive/STALL.TXT")
differs "the command bytes of a load typed at" "$linux/whole.bin" "$drive/KEYS.BIN"
# The command typed at the prompt ran as typed: no code of F1 was left before it.
differs "the prompt after F1" <(printf 'C:\\>screen prompt.txt\n') \
    <(screen_lines "$drive/PROMPT.TXT" | tail -1)

[ "$failed" -eq 0 ] || exit 1
echo "DOS programs typed at behave as the Linux programs"
