/* A .COM program: one segment, loaded at offset 0x100 after the PSP. The
   file holds code, constants and initialised data; the BSS and the stack
   follow in the same segment. */
ENTRY(_start)

STACK_RESERVE = 0x1000;

SECTIONS {
    . = 0x100;
    .text : { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) .init_array))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*) *(COMMON)
        . = ALIGN(16);
        __bss_end = .;
    }
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}

__stack_floor = __bss_end + STACK_RESERVE;
ASSERT(__stack_floor <= 0x10000,
       "the program, its data and its stack do not fit one 64 KB segment")
