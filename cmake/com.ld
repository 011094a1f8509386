/* A DOS .COM program: one segment, loaded at PSP:0100h, code first.
   Zero-filled data and the start-up stack take no room in the file. */
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : {
        *(.text.start)
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    __image_end = .;

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss.resident)
        __resident_end = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    .stack (NOLOAD) : ALIGN(4) {
        . += 0x400;
        __stack_top = .;
    }

    /DISCARD/ : { *(.note*) *(.comment) *(.eh_frame*) *(.got*) *(.interp) *(.dynamic) }
}

ASSERT(__stack_top <= 0x10000, "the program does not fit in one 64 KiB segment")
