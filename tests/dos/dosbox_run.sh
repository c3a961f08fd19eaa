#!/bin/sh
# Runs RUN.BAT of a folder in DOSBox, headless and under a time limit.
# dosbox_run.sh FOLDER [SECONDS [TYPIST...]]: the folder is drive C:; RUN.BAT
# must end with EXIT, because a batch file started from the start-up
# commands never returns to them. Fails when DOSBox is missing or runs past
# the limit. With a typist, DOSBox opens its window on $DISPLAY and the
# typist command runs beside it, with DOSBOX_WINDOW naming that window, to
# type at it; a typist that fails fails the run.
# DOSBOX_CORE, DOSBOX_CYCLES and DOSBOX_CPUTYPE override the processor's
# settings (the benchmark counts instructions: core normal, fixed cycles, and
# a Pentium for its time stamp counter).
set -u
folder=$(cd "$1" && pwd) || exit 1
limit=${2:-30}
if [ $# -ge 2 ]; then shift 2; else shift $#; fi

if ! command -v dosbox >/dev/null; then
    echo "DOS tests: dosbox is missing (apt-get install dosbox)" >&2
    exit 1
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# No expanded or upper memory: the segments from D000 stay plain RAM, where
# the tests place the board's window.
cat >"$home/dosbox.conf" <<CONF
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=${DOSBOX_CORE:-auto}
cycles=${DOSBOX_CYCLES:-max}
cputype=${DOSBOX_CPUTYPE:-auto}
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[dos]
xms=true
ems=false
umb=false
[autoexec]
mount c "$folder"
c:
RUN.BAT
CONF

if [ $# -eq 0 ]; then
    HOME=$home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        timeout -k 5 "$limit" dosbox -conf "$home/dosbox.conf" >"$home/dosbox.log" 2>&1
    status=$?
else
    # Each DOSBox is ended by its own process id: one left running would
    # take the keys meant for the next.
    HOME=$home SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
        dosbox -conf "$home/dosbox.conf" >"$home/dosbox.log" 2>&1 &
    dosbox=$!
    DOSBOX_WINDOW=$(timeout 20 xdotool search --sync --limit 1 --name DOSBox) &&
        DOSBOX_WINDOW=$DOSBOX_WINDOW timeout "$limit" "$@"
    typed=$?
    end=$(($(date +%s) + limit))
    while kill -0 "$dosbox" 2>/dev/null && [ "$(date +%s)" -lt "$end" ]; do
        sleep 0.2
    done
    timed_out=0
    if kill -0 "$dosbox" 2>/dev/null; then
        timed_out=1
        kill "$dosbox"
        sleep 1
        kill -9 "$dosbox" 2>/dev/null
    fi
    wait "$dosbox"
    status=$?
    [ "$timed_out" -eq 0 ] || status=124
    if [ "$typed" -ne 0 ]; then
        echo "DOS tests: the typing into DOSBox failed (status $typed)" >&2
        exit 1
    fi
fi
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "DOS tests: DOSBox ran past $limit s (a program waiting for ever?)" >&2
    tail -5 "$home/dosbox.log" >&2
    exit 1
fi
if [ "$status" -ne 0 ]; then
    echo "DOS tests: DOSBox ended with status $status" >&2
    tail -5 "$home/dosbox.log" >&2
    exit 1
fi
