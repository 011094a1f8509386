# void callInterrupt(u8 vector, RegisterSet& regs)
#
# Called from compiled code with regparm(3): %al = vector, %edx = &regs.
# Raises the interrupt as INT does, through the vector table (PUSHF, CLI,
# far call to the vector), so the interrupt number needs no patched INT
# instruction and a nested call is as safe as the first. Afterwards it
# rebuilds what compiled code relies on: its own DS, ES and FS, DF clear,
# the high half of ESP clear, and every 32-bit register but EAX..EDX.

#include "register_offsets.h"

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
        movw    REGS_AX(%bx), %ax
        movw    REGS_CX(%bx), %cx
        movw    REGS_DX(%bx), %dx
        movw    REGS_SI(%bx), %si
        movw    REGS_DI(%bx), %di
        movw    REGS_BP(%bx), %bp
        movw    REGS_ES(%bx), %es
        pushw   REGS_DS(%bx)
        movw    REGS_BX(%bx), %bx
        popw    %ds
        pushfw
        cli
        lcallw  *2(%esp)
        pushfw                          # the service's results: FLAGS, DS, BX
        pushw   %ds
        pushw   %bx
        movw    16(%esp), %ds           # our own DS, saved on entry
        movw    10(%esp), %bx           # &regs
        movw    %ax, REGS_AX(%bx)
        popw    REGS_BX(%bx)
        popw    REGS_DS(%bx)
        popw    REGS_FLAGS(%bx)
        movw    %cx, REGS_CX(%bx)
        movw    %dx, REGS_DX(%bx)
        movw    %si, REGS_SI(%bx)
        movw    %di, REGS_DI(%bx)
        movw    %bp, REGS_BP(%bx)
        movw    %es, REGS_ES(%bx)
        addw    $6, %sp                 # the vector and &regs
        popw    %fs
        popw    %es
        popw    %ds
        popal
        cld
        movzwl  %sp, %esp
        retl
        .size   callInterrupt, . - callInterrupt
