// Start-up of a .COM program. DOS enters at CS:0100 with CS = DS = ES = SS =
// the program's segment and SP near the segment's top. The compiled code is
// 16-bit code with 32-bit operands: it addresses the stack through ESP and
// EBP, so their upper halves must be zero, and its string instructions use
// ES, so ES stays equal to DS.

// The build names the window's segment (platform/dos/dos.cmake).
#ifndef DOS_WINDOW_SEGMENT
#error "DOS_WINDOW_SEGMENT is not defined"
#endif

    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es

    // DOS puts the stack at the top of the memory it gave us, below 64 KB
    // when less was free: then the BSS and the stack would overlap.
    cmpw $__stack_floor, %sp
    jae 1f
    movw $no_memory, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21
1:
    cli
    movw %ax, %ss
    movzwl %sp, %esp
    andl $0xFFFC, %esp
    sti
    xorl %ebp, %ebp
    cld

    // Zero the BSS: it lies after the file's last byte, where DOS left
    // whatever the memory held. Four bytes a store, then the rest.
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    movw %cx, %dx
    shrw $2, %cx
    xorl %eax, %eax
    rep stosl
    movw %dx, %cx
    andw $3, %cx
    rep stosb

    // The board's window stays reachable through FS for the whole run.
    movw $DOS_WINDOW_SEGMENT, %ax
    movw %ax, %fs

    // dos_start ends the program through DOS: it does not return.
    calll dos_start

    .section .rodata
no_memory:
    .ascii "Not enough memory\r\n$"
