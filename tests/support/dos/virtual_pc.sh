# shellcheck shell=bash
# The virtual DOS PC with the board: FreeDOS booted from a floppy in QEMU
# (TCG), its RAM a shared file in which boardsim serves the window at the
# board's address, as the board's memory sits in a real PC. Sourced by
# scripts/dos-pc and tests/freedos/freedos_test.sh, and for its RAM and
# board by tests/linuxpc/linuxpc_test.sh; every function works in the folder
# vpc_dir, which the caller makes and removes; those that look into the
# window find it at VPC_WINDOW, its physical address, which the caller sets
# from the build's segment.
#
# Under TCG the BIOS leaves C0000-E7FFF read-only, so C600RAM.COM, run from
# AUTOEXEC.BAT, makes C4000-C7FFF RAM first; POWEROFF.COM ends QEMU.

VPC_RAM_SIZE=16M
VPC_IMAGE_WANTED="a FreeDOS 1.44 MB boot floppy (gzipped or not) from the FreeDOS \
project (www.freedos.org, its boot disk freedos.boot.disk.1.4MB.img), named by FREEDOS_IMAGE=PATH"

# vpc_lacking: prints what of the virtual PC's tools is missing, and the
# Debian package that gives it; nothing when all are there.
vpc_lacking() {
    local tool package
    for tool in qemu-system-i386:qemu-system-x86 mcopy:mtools clang:clang ld.lld:lld; do
        package=${tool#*:}
        tool=${tool%%:*}
        command -v "$tool" >/dev/null || echo "$tool is missing (apt-get install $package)"
    done
}

# vpc_image REPOSITORY: the FreeDOS floppy, from FREEDOS_IMAGE or beside the
# repository; prints its path, or fails.
vpc_image() {
    local image=${FREEDOS_IMAGE:-$1/../shared/freedos/fd.img.gz}
    [ -f "$image" ] || return 1
    realpath "$image"
}

# vpc_helpers REPOSITORY: assembles C600RAM.COM and POWEROFF.COM into vpc_dir
# with the DOS programs' toolchain.
vpc_helpers() {
    local source name
    for source in "$1"/tests/support/dos/{c600ram,poweroff}.S; do
        name=$(basename "$source" .S)
        clang -m16 -march=i386 -c "$source" -o "$vpc_dir/$name.o" &&
            ld.lld -T "$1/platform/dos/link.ld" --oformat binary -o "$vpc_dir/${name^^}.COM" \
                "$vpc_dir/$name.o" || return 1
    done
}

# vpc_disk IMAGE AUTOEXEC FILES...: the floppy vpc_dir/a.img from IMAGE, with
# FILES and C600RAM.COM and POWEROFF.COM copied on and AUTOEXEC.BAT holding
# the lines of AUTOEXEC ("\n" between them).
vpc_disk() {
    local image=$1 autoexec=$2
    shift 2
    if gzip -t "$image" 2>/dev/null; then
        gzip -dc "$image" >"$vpc_dir/a.img"
    else
        cp "$image" "$vpc_dir/a.img"
    fi || return 1
    printf '%s\n' "$autoexec" | sed 's/$/\r/' >"$vpc_dir/AUTOEXEC.BAT"
    mcopy -o -i "$vpc_dir/a.img" "$vpc_dir/AUTOEXEC.BAT" "$vpc_dir/C600RAM.COM" \
        "$vpc_dir/POWEROFF.COM" "$@" ::
}

# vpc_memory: the guest's RAM file, made before boardsim serves it and QEMU
# boots on it; the BIOS zeroes the window's area at boot.
vpc_memory() {
    rm -f "$vpc_dir/ram"
    (umask 077 && truncate -s "$VPC_RAM_SIZE" "$vpc_dir/ram")
}

# vpc_qemu: sets the array VPC_QEMU to QEMU's command line for the PC, to
# which the caller adds where the serial console goes. No video card: every
# card's ROM covers the board's window; the console is the BIOS's serial one on COM1.
vpc_qemu() {
    printf '\xf8\x03' >"$vpc_dir/sercon"
    VPC_QEMU=(qemu-system-i386 -accel tcg -machine pc,memory-backend=ram -m "$VPC_RAM_SIZE"
        -object "memory-backend-file,id=ram,size=$VPC_RAM_SIZE,mem-path=$vpc_dir/ram,share=on"
        -drive "if=floppy,format=raw,file=$vpc_dir/a.img" -boot a
        -display none -vga none -nic none
        -fw_cfg "name=etc/sercon-port,file=$vpc_dir/sercon"
        -device isa-debug-exit,iobase=0xf4,iosize=0x04)
}

# vpc_board BOARDSIM OPTIONS...: starts boardsim on the guest's RAM in the
# background (its pid in vpc_board_pid, its error stream in
# vpc_dir/boardsim.err) and returns once it serves; fails with its message
# shown when it cannot.
vpc_board() {
    local boardsim=$1
    shift
    : >"$vpc_dir/boardsim.err"
    "$boardsim" --memory "$vpc_dir/ram" "$@" 2>"$vpc_dir/boardsim.err" &
    vpc_board_pid=$!
    until grep -q '^boardsim: serving' "$vpc_dir/boardsim.err"; do
        if ! kill -0 "$vpc_board_pid" 2>/dev/null; then
            cat "$vpc_dir/boardsim.err" >&2
            return 1
        fi
        sleep 0.01
    done
}

# vpc_test_folder: a test's folder vpc_dir, with a private run folder for
# XDG_RUNTIME_DIR (the programs' default windows are the test's own), and
# on exit the test's boardsim (vpc_board_pid) and QEMU (qemu_pid) killed
# and the folder removed.
vpc_test_folder() {
    vpc_dir=$(mktemp -d) && mkdir -m 700 "$vpc_dir/run" || return 1
    export XDG_RUNTIME_DIR=$vpc_dir/run
    vpc_board_pid=
    qemu_pid=
    trap vpc_test_end EXIT
}
vpc_test_end() {
    [ -n "$vpc_board_pid" ] && kill -KILL "$vpc_board_pid" 2>/dev/null
    [ -n "$qemu_pid" ] && kill -KILL "$qemu_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$vpc_dir"
}

# vpc_window_byte OFFSET: the guest's byte at OFFSET in the window, in decimal.
vpc_window_byte() {
    od -An -tu1 -j $((VPC_WINDOW + $1)) -N1 "$vpc_dir/ram" | tr -d ' '
}
# vpc_ring_read: the board has read every byte put into the command ring.
vpc_ring_read() {
    [ "$(vpc_window_byte 0x300)" = "$(vpc_window_byte 0x301)" ]
}
# vpc_ring_drained: the board's side of the command ring catches up with
# the PC's, as a board that throws away what is left there.
vpc_ring_drained() {
    dd if="$vpc_dir/ram" bs=1 skip=$((VPC_WINDOW + 0x300)) count=1 status=none |
        dd of="$vpc_dir/ram" bs=1 seek=$((VPC_WINDOW + 0x301)) conv=notrunc status=none
}

# vpc_board_stop: ends the boardsim of vpc_board (the picture written) and
# returns its status.
vpc_board_stop() {
    kill -TERM "$vpc_board_pid" 2>/dev/null
    wait "$vpc_board_pid"
}
