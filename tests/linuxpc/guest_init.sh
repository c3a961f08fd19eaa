#!/bin/busybox sh
# shellcheck shell=dash
# The guest's /init: a Linux PC with busybox, the static bmpload and boardcmd
# and the files of the cases in /files, reaching the board as a user's PC
# does, through /dev/mem. The host drives it over the second serial port
# (ttyS1; the kernel's console is ttyS0): it says "ready" once booted, then
# runs each line "NAME SHELL TEXT" it is sent, in /files with standard input
# empty unless the text redirects it, and answers one line:
#   NAME STATUS xOUT xERR
# with the standard output and error streams in base64 behind an x each. The
# line "poweroff" ends the PC.
/bin/busybox --install -s /bin
export PATH=/bin BOARD_WINDOW=/dev/mem
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t securityfs securityfs /sys/kernel/security
mount -t tmpfs tmpfs /tmp

# pam1_ram: makes C4000-C7FFF read/write RAM, the window at C6000 among it.
# The i440FX host bridge's PAM1 register (config byte 0x5A) holds C0000-C3FFF
# in its lower nibble and C4000-C7FFF in its upper one; the BIOS leaves both
# read-only (1), as shadowed ROM, so every write at C6000 is lost; 3 is read
# and write. Prints the register before and after, in hexadecimal.
pam1_ram() {
    config=/sys/bus/pci/devices/0000:00:00.0/config
    old=$(od -An -tu1 -j $((0x5A)) -N1 $config)
    # shellcheck disable=SC2059 # the format is the one byte, as an octal escape
    printf "\\$(printf %03o $(((old & 0x0F) | 0x30)))" |
        dd of=$config bs=1 seek=$((0x5A)) conv=notrunc 2>/dev/null
    printf '%02x %s\n' "$old" "$(od -An -tx1 -j $((0x5A)) -N1 $config | tr -d ' ')"
}

# The control line stays open throughout: what the host sends while it is
# closed would be lost.
exec 3<>/dev/ttyS1
stty raw -echo <&3
cd /files || exit 1
echo ready >&3
while IFS= read -r line <&3; do
    name=${line%% *}
    [ "$name" = poweroff ] && break
    (eval "${line#* }") </dev/null >/tmp/out 2>/tmp/err 3>&-
    echo "$name $? x$(base64 -w0 </tmp/out) x$(base64 -w0 </tmp/err)" >&3
done
poweroff -f
