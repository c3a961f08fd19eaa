// The test board's timer tick: on every int 1Ch it runs board_tick() on a
// stack of its own, with DS = ES = SS = its own segment and FS at the window,
// then goes on to the handler that was there before. The interrupted
// program's registers, all of them 32 bits wide, are kept.

#ifndef DOS_WINDOW_SEGMENT
#define DOS_WINDOW_SEGMENT 0xC600
#endif

    .code16
    .text
    .globl board_tick_entry
board_tick_entry:
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ss, saved_ss
    movl %esp, saved_esp
    movw %ax, %ss
    movl $tick_stack_top, %esp
    movw $DOS_WINDOW_SEGMENT, %ax
    movw %ax, %fs
    xorl %ebp, %ebp
    cld
    calll board_tick
    movw saved_ss, %ss
    movl saved_esp, %esp
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    ljmpw *%cs:board_previous_tick

    .data
    .globl board_previous_tick
    .p2align 2
board_previous_tick:
    .long 0
saved_esp:
    .long 0
saved_ss:
    .word 0

    .bss
    .p2align 4
tick_stack:
    .space 1024
tick_stack_top:
