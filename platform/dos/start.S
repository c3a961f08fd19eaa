// Start-up of a .COM program. DOS enters at CS:0100 with CS = DS = ES = SS =
// the program's segment and SP near the segment's top. The compiled code is
// 16-bit code with 32-bit operands: it addresses the stack through ESP and
// EBP, so their upper halves must be zero, and its string instructions use
// ES, so ES stays equal to DS.

#ifndef DOS_WINDOW_SEGMENT
#define DOS_WINDOW_SEGMENT 0xC600
#endif

    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cli
    movw %ax, %ss
    movzwl %sp, %esp
    andl $0xFFFC, %esp
    sti
    xorl %ebp, %ebp
    cld

    // Zero the BSS: it lies after the file's last byte, where DOS left
    // whatever the memory held.
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb

    // The board's window stays reachable through FS for the whole run.
    movw $DOS_WINDOW_SEGMENT, %ax
    movw %ax, %fs

    calll dos_start
    hlt
