// The timer interrupt of a resident board (int 08h, the timer programmed
// faster than the BIOS's 18.2 Hz; tests/support/dos/resident.h installs it): on every
// tick it runs the board's board_tick() on a stack of its own, with
// DS = ES = SS = its own segment and FS at the window. Every
// resident_chain_every-th tick goes on to the handler that was there before,
// so that the BIOS tick count keeps its pace; the other ticks end here. The
// interrupted program's registers, all of them 32 bits wide, are kept; GS is
// not saved, so board_tick() must leave it alone (the boards' far pointers
// through GS serve their foreground only).

// The build names the window's segment (platform/dos/dos.cmake).
#ifndef DOS_WINDOW_SEGMENT
#error "DOS_WINDOW_SEGMENT is not defined"
#endif

    .code16
    .text
    .globl resident_timer_entry
resident_timer_entry:
    pushal
    pushw %ds
    pushw %es
    pushw %fs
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
    popw %fs
    popw %es
    popw %ds
    popal
    decw %cs:chain_countdown
    jz chain
    // A tick of our own: tell the interrupt controller it is served.
    pushw %ax
    movb $0x20, %al
    outb %al, $0x20
    popw %ax
    iret
chain:
    pushw %ax
    movw %cs:resident_chain_every, %ax
    movw %ax, %cs:chain_countdown
    popw %ax
    ljmpw *%cs:resident_previous_timer

    .data
    .globl resident_previous_timer
    .globl resident_chain_every
    .p2align 2
resident_previous_timer:
    .long 0
saved_esp:
    .long 0
saved_ss:
    .word 0
resident_chain_every:
    .word 1
chain_countdown:
    .word 1

    .bss
    .p2align 4
tick_stack:
    .space 1024
tick_stack_top:
