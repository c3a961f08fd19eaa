// C600RAM.COM: makes C4000-C7FFF plain read/write RAM on a PC with an
// i440FX host bridge (QEMU's pc machine), where the BIOS leaves that range
// read-only as shadowed ROM and the board's window at C600 would lose every
// write. The range is governed by the upper nibble of the PAM1 register,
// byte 0x5A of the bridge's PCI configuration (bus 0, device 0, function 0);
// 3 there means reads and writes go to RAM. It is reached by configuration
// mechanism 1: the register's dword address to port 0xCF8, the byte through
// port 0xCFC plus its place in the dword.

    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    movl $0x80000058, %eax      // enable, bus 0, device 0, function 0, dword 0x58
    movw $0xCF8, %dx
    outl %eax, %dx
    movw $0xCFE, %dx            // byte 0x5A is byte 2 of that dword
    inb %dx, %al
    andb $0x0F, %al             // C0000-C3FFF keeps its setting
    orb $0x30, %al
    outb %al, %dx
    movw $0x4C00, %ax
    int $0x21
