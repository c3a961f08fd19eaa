// POWEROFF.COM: ends the virtual PC. QEMU's isa-debug-exit device at port
// 0xF4 makes QEMU exit, with status (byte << 1) | 1, as soon as a byte is
// written there; on any other PC the write does nothing and the program
// says so.

    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    xorb %al, %al
    outb %al, $0xF4
    movw $not_here, %dx         // still running: no such device
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21
not_here:
    .ascii "POWEROFF: this PC has no exit device (QEMU's isa-debug-exit at port F4)\r\n$"
