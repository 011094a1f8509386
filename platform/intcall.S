# void callInterrupt(u8 vector, RegisterSet& regs)
#
# Called from compiled code with regparm(3): %al = vector, %edx = &regs.
# Raises the interrupt as INT does, through the vector table (PUSHF, CLI,
# far call to the vector), so the interrupt number needs no patched INT
# instruction and a nested call is as safe as the first. Afterwards it
# rebuilds what compiled code relies on: its own DS, ES and FS, DF clear,
# the high half of ESP clear, and every 32-bit register but EAX..EDX.

        .code16
        .text
        .globl  callInterrupt
        .type   callInterrupt, @function
callInterrupt:
        pushal
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %dx                     # &regs, for the way back
        movzbw  %al, %bx
        shlw    $2, %bx
        xorw    %ax, %ax
        movw    %ax, %fs
        pushl   %fs:(%bx)               # the vector, as a far pointer
        movw    %dx, %bx
        movw    0(%bx), %ax
        movw    4(%bx), %cx
        movw    6(%bx), %dx
        movw    8(%bx), %si
        movw    10(%bx), %di
        movw    12(%bx), %bp
        movw    16(%bx), %es
        pushw   14(%bx)
        movw    2(%bx), %bx
        popw    %ds
        pushfw
        cli
        lcallw  *2(%esp)
        pushfw                          # the service's results: FLAGS, DS, BX
        pushw   %ds
        pushw   %bx
        movw    16(%esp), %ds           # our own DS, saved on entry
        movw    10(%esp), %bx           # &regs
        movw    %ax, 0(%bx)
        popw    2(%bx)
        popw    14(%bx)
        popw    18(%bx)
        movw    %cx, 4(%bx)
        movw    %dx, 6(%bx)
        movw    %si, 8(%bx)
        movw    %di, 10(%bx)
        movw    %bp, 12(%bx)
        movw    %es, 16(%bx)
        addw    $6, %sp                 # the vector and &regs
        popw    %fs
        popw    %es
        popw    %ds
        popal
        cld
        movzwl  %sp, %esp
        retl
        .size   callInterrupt, . - callInterrupt
