# The test PC's ROM at F000:0000: the BIOS and DOS entry points as real
# 16-bit code, so that an interrupt vectors through the IVT into code and a
# far jump to a saved vector lands on an instruction. The services
# themselves run in the host, behind an OUT to a port of rom_ports.h; the
# host edits the registers and the FLAGS word of the interrupt frame, and
# the ROM returns with IRET.
#
# Assembled into the host library as data: only relative jumps, so the
# bytes need no relocation and run wherever the test PC maps them.

#include "rom_ports.h"

        .section .rodata
        .code16
        .globl  pcRom, pcRomEnd
        .globl  romUnexpected, romKeyboardInterrupt, romVideo, romSystem, romKeyboard
        .globl  romProgramEnd, romDos, romForeign
pcRom:

romUnexpected:                          # every vector that nothing here serves
        outb    %al, $PORT_UNEXPECTED
        iret

# INT 09h, IRQ 1: every scan code goes through the keyboard intercept first,
# which may change it (00h stands for nothing) or clear CF to drop it.
romKeyboardInterrupt:
        pushw   %ax
        inb     $KEYBOARD_DATA_PORT, %al
        movb    $0x4f, %ah
        stc
        int     $0x15
        jnc     1f
        outb    %al, $PORT_KEYSTROKE
1:      popw    %ax
        iret

romVideo:                               # INT 10h
        outb    %al, $PORT_VIDEO
        iret

# INT 15h, the BIOS's own handler; the host records every call. Function
# 4Fh returns with the carry it came with; any other is not supported here.
romSystem:
        outb    %al, $PORT_SYSTEM
        cmpb    $0x4f, %ah
        je      1f
        movb    $0x86, %ah
        pushw   %bp
        movw    %sp, %bp
        orb     $1, 6(%bp)              # CF in the FLAGS the caller gets back
        popw    %bp
1:      iret

# INT 16h runs with interrupts enabled, as a real BIOS's does. A keyboard
# interrupt that the host holds back for this moment arrives right after
# the service (as INT 09h: the ROM stands in for the interrupt controller).
romKeyboard:
        sti
        outb    %al, $PORT_KEYBOARD
        pushw   %ax
        inb     $PORT_KEY_DUE, %al
        testb   %al, %al
        popw    %ax
        jz      1f
        int     $0x09
1:      iret

romProgramEnd:                          # INT 20h
        outb    %al, $PORT_PROGRAM_END
        iret

romDos:                                 # INT 21h
        outb    %al, $PORT_DOS
        iret

romForeign:                             # another program's INT 15h handler
        outb    %al, $PORT_FOREIGN
        iret

pcRomEnd:

        .section .note.GNU-stack, "", @progbits
