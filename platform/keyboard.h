// The keyboard BIOS services that the INT 15h handler calls at interrupt
// time. They are inline, with the register image held in registers: the
// handler runs on the interrupted program's stack, where every byte and
// instruction counts, and a plain INT instruction is safe to re-enter.
#pragma once

#include "types.h"

enum ShiftFlag : u8 {  // AL of INT 16h AH=12h
    rightShiftHeld = 0x01,
    leftShiftHeld = 0x02,
    capsLockOn = 0x40,
};

enum ExtendedShiftFlag : u8 {  // AH of INT 16h AH=12h
    rightAltHeld = 0x08,
};

struct ShiftState {
    u8 shiftFlags;
    u8 extendedShiftFlags;
};

// INT 16h AX=1200h.
ALWAYS_INLINE ShiftState getExtendedShiftState()
{
    u16 ax = 0x1200;
    asm volatile("int $0x16" : "+a"(ax) : : "cc");
    return {u8(ax), u8(ax >> 8)};
}

// INT 16h AH=05h: CH = scan-code byte, CL = character byte. Whether the
// buffer was full (AL=01h) is not looked at.
ALWAYS_INLINE void storeKeystroke(u8 scanCode, u8 character)
{
    u16 ax = 0x0500;
    asm volatile("int $0x16" : "+a"(ax) : "c"(u16(scanCode << 8 | character)) : "cc");
}
