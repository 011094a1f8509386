// The resident part's C++: what INT 15h does while the driver is installed.
// platform/interrupt.S saves the caller's registers as an InterruptFrame on
// the caller's stack and calls handleInterrupt15 with our DS and the
// caller's SS. Everything here is therefore careful about one thing: the
// frame is reached through SS, never through a pointer that would use DS,
// and nothing takes the address of a local.

#include "keytable.h"
#include "queries.h"

#include "platform/keyboard.h"
#include "platform/registers.h"

// The first bytes of zero-filled data, so that they stay resident.
[[gnu::section(".bss.resident")]] ResidentState residentState;

static_assert(__builtin_offsetof(ResidentState, previousHandlerOffset) == 2 &&
                  __builtin_offsetof(ResidentState, previousHandlerSegment) == 4,
              "chainToPrevious jumps through residentState + 2");

[[gnu::always_inline]] static inline u16 readFrame(const u16& word)
{
    u16 value;
    asm("movw %%ss:%1, %0" : "=r"(value) : "m"(word));
    return value;
}

[[gnu::always_inline]] static inline void writeFrame(u16& word, u16 value)
{
    asm volatile("movw %1, %%ss:%0" : "=m"(word) : "ri"(value));
}

// True when the call is to be passed on to the previous handler.
extern "C" bool handleInterrupt15(InterruptFrame& frame)
{
    const ShiftState shift = getExtendedShiftState();  // on every call, first
    const u16 ax = readFrame(frame.ax);
    if (ax >> 8 != 0x4F)
        return true;

    if (const u8 code = translateKey(u8(ax), shift.shiftFlags, shift.extendedShiftFlags)) {
        storeKeystroke(0x00, code);
        writeFrame(frame.ax, 0x0000);  // the BIOS goes on with scan code 00h
    }

    u16 bx = readFrame(frame.bx), cx = readFrame(frame.cx), dx = readFrame(frame.dx);
    answerPresenceQuery(bx, cx, dx);
    answerRemovalQuery(bx, cx, dx, residentState);
    writeFrame(frame.bx, bx);
    writeFrame(frame.cx, cx);
    writeFrame(frame.dx, dx);
    return false;
}
