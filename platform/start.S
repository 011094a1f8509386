# Start-up of both programs: the first code DOS runs at PSP:0100h, with CS,
# DS, ES and SS all the PSP segment. Until the CPU is known to be an 80386 it
# is plain 8086 code, and its refusals use only what DOS 1 offers: AH=09h to
# write and INT 20h to end.

        .code16
        .section .text.start, "ax"
        .globl  _start
_start:
        pushfw                          # The flag register tells CPUs apart:
        popw    %bx                     # the 8086 keeps bits 12-15 set, the
        movw    %bx, %ax                # 80286 in real mode keeps 12-14 clear.
        andw    $0x0fff, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        andw    $0xf000, %ax
        cmpw    $0xf000, %ax
        je      old_cpu
        movw    %bx, %ax
        orw     $0x7000, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        pushw   %bx                     # the flags DOS gave us
        popfw
        testw   $0x7000, %ax
        jz      old_cpu

        movb    $0x30, %ah              # DOS version; DOS 1 answers AL=0
        int     $0x21
        cmpb    $2, %al
        jb      old_dos

        cld                             # zero-filled data starts zeroed
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movl    $__stack_top, %esp
        calll   main
        movb    $0x4c, %ah              # terminate, exit code from main
        int     $0x21

old_cpu:
        movw    $old_cpu_message, %dx
        jmp     refuse
old_dos:
        movw    $old_dos_message, %dx
refuse:
        movb    $0x09, %ah
        int     $0x21
        int     $0x20

old_cpu_message:
        .ascii  "Error CPU 8086/286$"
old_dos_message:
        .ascii  "Error MSDOS V1$"
