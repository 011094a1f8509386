# INTERCEPT.COM, a small resident program that hooks INT 15h after the
# driver: it counts the calls that reach it and passes them on to the
# handler before it, function 4Fh only while interceptorPasses4F is 1 (the
# tests set that byte in the image before they run it).
#
# Assembled into the host library as data, like rom.S; AT() turns a label
# into its offset in the program's segment.

#define AT(label) (label - interceptorProgram + 0x100)

        .section .rodata
        .code16
        .globl  interceptorProgram, interceptorProgramEnd
        .globl  interceptorPasses4F, interceptorCalls, interceptorHandler
interceptorProgram:
        jmp     install
interceptorPasses4F:
        .byte   1
interceptorCalls:
        .word   0
previous:
        .word   0, 0

interceptorHandler:
        incw    %cs:AT(interceptorCalls)
        cmpb    $0x4f, %ah
        jne     1f
        testb   $1, %cs:AT(interceptorPasses4F)
        jnz     1f
        iret                            # keeps the keyboard intercept to itself
1:      ljmp    *%cs:AT(previous)

install:
        movw    $0x3515, %ax            # ES:BX = the handler before
        int     $0x21
        movw    %bx, AT(previous)
        movw    %es, AT(previous) + 2
        movw    $0x2515, %ax
        movw    $AT(interceptorHandler), %dx
        int     $0x21
        movw    $0x3100, %ax            # resident: the PSP and this code
        movw    $(0x100 + 0x100) / 16, %dx
        int     $0x21
interceptorProgramEnd:

        .section .note.GNU-stack, "", @progbits
