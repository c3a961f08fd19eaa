#!/bin/bash
# bmpload and boardcmd where a Linux user's board lives: Debian's own kernel
# boots in QEMU (TCG) from a busybox initramfs holding the two programs built
# static, and in the guest they reach the window at its physical address
# through /dev/mem (BOARD_WINDOW=/dev/mem), while boardsim --memory serves it
# in the guest's RAM file on this host, as the board's processor would. A
# load and a session are compared with the same programs on this host under
# boardsim with a simulated window: the command bytes, the PNG, the texts and
# the statuses. What only a PC gives is told in one line each: no board
# memory until the host bridge makes the window's memory RAM, a second
# program while one holds the window, a user without the right to /dev/mem,
# and kernel lockdown.
# linuxpc_test.sh CACHE GUEST_BMPLOAD GUEST_BOARDCMD BMPLOAD BOARDCMD BOARDSIM
#   SEGMENT
# CACHE keeps the kernel, fetched once with apt-get download (nothing is
# installed); GUEST_* are the static programs for the guest; SEGMENT is the
# board's, in hexadecimal digits, as the build has it.
set -u
SKIP=77
here=$(cd "$(dirname "$0")" && pwd)
repository=$(cd "$here/../.." && pwd)
cache=$1
guest_bmpload=$(realpath "$2")
guest_boardcmd=$(realpath "$3")
bmpload=$(realpath "$4")
boardcmd=$(realpath "$5")
boardsim=$(realpath "$6")
. "$repository/tests/support/dos/virtual_pc.sh"
VPC_WINDOW=$((0x$7 * 16))
# The Debian kernel and the initramfs boot in 128 MB.
VPC_RAM_SIZE=128M
# Only a guard against a hang: the boot takes seconds, each case less.
WAIT_LIMIT=60

skip() {
    echo "Linux PC tests skipped: $1"
    exit $SKIP
}

# kernel_fetched: the kernel of Debian's linux-image-amd64, taken from its
# package into CACHE once; prints its path, or why it cannot be had.
kernel_fetched() {
    local kernel package fetch=$cache/fetch
    for kernel in "$cache"/vmlinuz-*; do
        [ -f "$kernel" ] && echo "$kernel" && return
    done
    if [ "$(dpkg --print-architecture 2>/dev/null)" != amd64 ]; then
        echo "Debian's kernel package is fetched on an amd64 Debian only"
        return 1
    fi
    package=$(apt-cache depends linux-image-amd64 2>/dev/null |
        sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p' | head -1)
    if [ -z "$package" ]; then
        echo "linux-image-amd64 is not in the package lists (apt-get update)"
        return 1
    fi
    rm -rf "$fetch" && mkdir -p "$fetch" || return 1
    if ! (cd "$fetch" && apt-get download "$package") >"$fetch/log" 2>&1; then
        echo "apt-get download $package failed (it needs the Debian mirror): $(tail -1 "$fetch/log")"
        return 1
    fi
    dpkg-deb --fsys-tarfile "$fetch"/*.deb | tar -x -C "$fetch" --wildcards './boot/vmlinuz-*' &&
        mv "$fetch"/boot/vmlinuz-* "$cache/" && rm -rf "$fetch" || return 1
    echo "$cache"/vmlinuz-*
}

command -v qemu-system-x86_64 >/dev/null ||
    skip "qemu-system-x86_64 is missing (apt-get install qemu-system-x86)"
# busybox-static's, not the busybox package's, which needs the C library.
static_program() { [ "$(head -c 4 "$1" | tail -c 3)" = ELF ] && ! ldd "$1" >/dev/null 2>&1; }
if ! busybox=$(command -v busybox) || ! static_program "$busybox"; then
    skip "no static busybox for the guest (apt-get install busybox-static)"
fi
kernel=$(kernel_fetched) || skip "$kernel"

vpc_test_folder || exit 1
files=$vpc_dir/files
host=$vpc_dir/host
guest=$vpc_dir/guest
mkdir "$files" "$host" "$guest"

# --- Fixtures ---------------------------------------------------------------

cp "$repository/examples/sample.bmp" "$files/sample.bmp"
# Text lines and a hex line, none of which boardsim answers, so that what
# the session shows does not hang on when the board gets to a line; and "!"
# to quit. The hex bytes go to the board in binary mode, where it echoes
# every byte outside a row packet: they are a row packet (one pixel of
# value 5 at the start of the first row).
printf '%s\n' 'LUT 1 2,3,4' '*d9 00 00 00 00 00 00 80 05' 'DI 0' 'DI 1' '!' >"$files/session.txt"
PROMPT='Enter command (! to quit; start with * for hex cmd)'

# The guest's root: busybox, the programs, the init and the files.
root=$vpc_dir/root
mkdir -p "$root"/{bin,dev,etc,proc,sys,tmp}
printf '%s\n' root:x:0:0::/:/bin/sh nobody:x:65534:65534::/:/bin/sh >"$root/etc/passwd"
printf '%s\n' root:x:0: nogroup:x:65534: >"$root/etc/group"
cp "$busybox" "$root/bin/busybox"
cp "$guest_bmpload" "$root/bin/bmpload"
cp "$guest_boardcmd" "$root/bin/boardcmd"
cp "$here/guest_init.sh" "$root/init"
cp -r "$files" "$root/files"
(cd "$root" && find . | "$busybox" cpio -o -H newc >"$vpc_dir/initramfs" 2>/dev/null) || exit 1

# --- Helpers ----------------------------------------------------------------

what_is_tested="Linux PC tests"
# shellcheck source=tests/support/compare.sh
. "$repository/tests/support/compare.sh"

# on_host NAME INPUT [--png] -- PROGRAM ARGS...: the program on this host
# under boardsim, in the files' folder: its command bytes, its PNG if asked
# for, its streams and its status in $host/NAME.*.
on_host() {
    local name=$1 input=$2 png=()
    [ "$3" = --png ] && png=(--png "$host/$name.png")
    shift 3
    [ "$1" = -- ] && shift
    (cd "$files" && "$boardsim" --record "$host/$name.bin" "${png[@]}" -- "$@" \
        <"$input" >"$host/$name.out" 2>"$host/$name.err")
    echo $? >"$host/$name.status"
}

# in_guest NAME TEXT: the shell TEXT run on the guest; its streams and
# status in $guest/NAME.*. A guest that does not answer ends the test.
in_guest() {
    local name=$1 reply answered status out err
    printf '%s %s\n' "$name" "$2" >&3
    if ! IFS= read -r -t $WAIT_LIMIT reply <&4; then
        fail "$name: the guest did not answer; its console ends:"
        tail -5 "$vpc_dir/console"
        exit 1
    fi
    read -r answered status out err <<<"$reply"
    [ "$answered" = "$name" ] || { fail "$name: the guest answered \"$reply\"" && exit 1; }
    echo "$status" >"$guest/$name.status"
    base64 -d <<<"${out#x}" >"$guest/$name.out"
    base64 -d <<<"${err#x}" >"$guest/$name.err"
}

# board NAME [--png]: the case's boardsim on the guest's RAM, recording
# into $guest/NAME.*; board_done waits for it to read every byte put, then
# stops it.
board() {
    local png=()
    [ "${2:-}" = --png ] && png=(--png "$guest/$1.png")
    vpc_board "$boardsim" --record "$guest/$1.bin" "${png[@]}"
}
board_done() {
    local deadline=$((SECONDS + WAIT_LIMIT))
    until vpc_ring_read || [ $SECONDS -ge $deadline ]; do sleep 0.01; done
    vpc_board_stop || fail "boardsim ended with status $?"
    vpc_board_pid=
}

# as_on_host NAME PART...: the guest's NAME.PART equal the host's, for each
# PART (status, out, err, bin, png).
as_on_host() {
    local name=$1 part
    shift
    for part in "$@"; do
        differs "$name: the guest's $part" "$host/$name.$part" "$guest/$name.$part"
    done
}

# told NAME STATUS ERROR [OUTPUT]: the guest's run ended with STATUS, the
# line ERROR on its error stream and OUTPUT (or nothing) on its output.
told() {
    same "$1: the status" "$2" "$(cat "$guest/$1.status")"
    differs "$1: the error stream" <(echo "$3") "$guest/$1.err"
    differs "$1: the output" <([ $# -lt 4 ] || echo "$4") "$guest/$1.out"
}

# answers_placed FILE WINDOW: an answer in the output ring and one in the
# error ring of the window at offset WINDOW of FILE, as the board leaves
# them; the window's rings are empty before.
OUTPUT_ANSWER=$'ready\n'
ERROR_ANSWER='bad line'
answers_placed() {
    bytes_at "$1" $(($2 + 0x100)) "$OUTPUT_ANSWER"
    bytes_at "$1" $(($2 + 0x200)) "$ERROR_ANSWER"
    bytes_at "$1" $(($2 + 0x302)) "\\x$(printf %02x ${#OUTPUT_ANSWER})"
    bytes_at "$1" $(($2 + 0x304)) "\\x$(printf %02x ${#ERROR_ANSWER})"
}
bytes_at() { # FILE OFFSET BYTES: BYTES (printf's %b) written at OFFSET of FILE
    printf '%b' "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
window_of() { # FILE WINDOW: the 774 bytes of the window at offset WINDOW of FILE
    dd if="$1" bs=774 skip=$(($2)) count=1 iflag=skip_bytes status=none
}

# --- The boot -----------------------------------------------------------------

started=$SECONDS
vpc_memory || exit 1
mkfifo "$vpc_dir/control.in" "$vpc_dir/control.out"
# The i440FX PC: no video card (its ROM would cover the window), the console
# on the first serial port, the control line on the second; the guest's
# poweroff, or a panic, ends QEMU. TCG, not KVM: it boots in seconds, and
# a /dev/kvm is no promise that KVM runs (in a virtual machine without
# nested virtualisation the guest hangs before its first line).
qemu-system-x86_64 -accel tcg -machine pc,memory-backend=ram -m "$VPC_RAM_SIZE" \
    -object "memory-backend-file,id=ram,size=$VPC_RAM_SIZE,mem-path=$vpc_dir/ram,share=on" \
    -kernel "$kernel" -initrd "$vpc_dir/initramfs" -append "console=ttyS0 panic=-1" \
    -display none -vga none -nic none -no-reboot \
    -serial "file:$vpc_dir/console" -serial "pipe:$vpc_dir/control" 2>"$vpc_dir/qemu.err" &
qemu_pid=$!
exec 3>"$vpc_dir/control.in" 4<"$vpc_dir/control.out"
if ! IFS= read -r -t $WAIT_LIMIT ready <&4 || [ "$ready" != ready ]; then
    echo "Linux PC tests: the guest did not boot ($(basename "$kernel")); its console ends:"
    tail -5 "$vpc_dir/console"
    cat "$vpc_dir/qemu.err"
    exit 1
fi
booted=$((SECONDS - started))

# --- Cases --------------------------------------------------------------------

# As the BIOS left it, the window's memory is read-only: every write there
# is lost, and either program says so in one line.
in_guest no_memory 'bmpload sample.bmp'
told no_memory 1 "bmpload: window /dev/mem: no board memory answers there"
in_guest no_memory_boardcmd 'boardcmd <session.txt'
told no_memory_boardcmd 1 "boardcmd: window /dev/mem: no board memory answers there" "$PROMPT"

in_guest pam1 pam1_ram
read -r pam_before pam_after <"$guest/pam1.out"
[[ $pam_after == 3? ]] || fail "PAM1 was ${pam_before:-?} and is ${pam_after:-?}: C4000-C7FFF is not RAM"

# Answers that the board left are shown as on this host (no board runs:
# the session fits the command ring), and the window is left alike.
(umask 077 && head -c 774 /dev/zero >"$host/answers.window")
answers_placed "$host/answers.window" 0
answers_placed "$vpc_dir/ram" "$VPC_WINDOW"
(cd "$files" && BOARD_WINDOW=$host/answers.window "$boardcmd" <session.txt \
    >"$host/answers.out" 2>"$host/answers.err")
echo $? >"$host/answers.status"
in_guest answers 'boardcmd <session.txt'
as_on_host answers status out err
differs "answers: the window after" "$host/answers.window" <(window_of "$vpc_dir/ram" "$VPC_WINDOW")
vpc_ring_drained

# A whole load.
on_host whole /dev/null --png -- "$bmpload" sample.bmp
board whole --png
in_guest whole 'bmpload sample.bmp'
board_done
as_on_host whole status out err bin png

# A session against the board.
on_host session session.txt -- "$boardcmd"
board session
in_guest session 'boardcmd <session.txt'
board_done
as_on_host session status out err bin

# A second program while boardcmd holds the window.
# The holder's input stays open until bmpload has run; it has the window
# once its prompt is out.
hold='mkfifo /tmp/hold; boardcmd </tmp/hold >/tmp/held & exec 5>/tmp/hold'
# shellcheck disable=SC2016 # expanded by the guest
held='for i in $(seq 500); do [ -s /tmp/held ] && break; sleep 0.01; done'
in_guest locks "$hold; $held; bmpload sample.bmp; status=\$?; exec 5>&-; wait; exit \$status"
told locks 1 "bmpload: window /dev/mem: in use by another bmpload or boardcmd"

# A user without root's rights.
in_guest not_root "su -p -s /bin/sh nobody -c 'bmpload sample.bmp'"
told not_root 1 "bmpload: window /dev/mem: Permission denied"

# Kernel lockdown, as Secure Boot brings: /dev/mem is refused to root too.
in_guest lockdown 'echo integrity >/sys/kernel/security/lockdown && bmpload sample.bmp'
told lockdown 1 "bmpload: window /dev/mem: Operation not permitted"

echo poweroff >&3
deadline=$((SECONDS + WAIT_LIMIT))
while kill -0 $qemu_pid 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
kill -0 $qemu_pid 2>/dev/null && fail "the guest did not power off"

[ "$failed" -eq 0 ] || exit 1
echo "bmpload and boardcmd on $(basename "$kernel") with /dev/mem behave as on this host" \
    "(booted in $booted s, all in $((SECONDS - started)) s)"
