// The resident part's C++: what INT 15h does while the driver is installed.
// platform/interrupt.S saves the caller's registers as an InterruptFrame on
// the caller's stack and calls handleInterrupt15 with our DS and the
// caller's SS. The frame is therefore reached through SS, never through a
// pointer that would use DS, and with 16-bit addressing, which wraps at the
// end of the stack segment exactly as the pushes that built the frame did,
// whatever SP the interrupted program had. Nothing takes a local's address.

#include "keytable.h"
#include "queries.h"

#include "platform/keyboard.h"
#include "platform/registers.h"

#include <stddef.h>

// The first bytes of zero-filled data, so that they stay resident.
[[gnu::section(".bss.resident")]] ResidentState residentState;

static_assert(offsetof(ResidentState, previousHandlerOffset) == 2 &&
                  offsetof(ResidentState, previousHandlerSegment) == 4,
              "chainToPrevious jumps through residentState + 2");

enum FrameWord : u16 {
    frameAx = offsetof(InterruptFrame, ax),
    frameBx = offsetof(InterruptFrame, bx),
    frameCx = offsetof(InterruptFrame, cx),
    frameDx = offsetof(InterruptFrame, dx),
};

template <FrameWord word>
ALWAYS_INLINE static u16 readFrame(const InterruptFrame& frame)
{
    u16 value;
    asm volatile("movw %%ss:%c[word](%w[frame]), %[value]"
                 : [value] "=r"(value) : [frame] "b"(&frame), [word] "i"(word));
    return value;
}

template <FrameWord word>
ALWAYS_INLINE static void writeFrame(InterruptFrame& frame, u16 value)
{
    asm volatile("movw %[value], %%ss:%c[word](%w[frame])"
                 : : [frame] "b"(&frame), [word] "i"(word), [value] "ri"(value) : "memory");
}

// True when the call is to be passed on to the previous handler.
extern "C" bool handleInterrupt15(InterruptFrame& frame)
{
    const ShiftState shift = getExtendedShiftState();  // on every call, first
    const u16 ax = readFrame<frameAx>(frame);
    if (ax >> 8 != 0x4F)
        return true;

    if (const u8 code = translateKey(u8(ax), shift.shiftFlags, shift.extendedShiftFlags)) {
        storeKeystroke(0x00, code);
        writeFrame<frameAx>(frame, 0x0000);  // the BIOS goes on with scan code 00h
    }

    u16 bx = readFrame<frameBx>(frame), cx = readFrame<frameCx>(frame), dx = readFrame<frameDx>(frame);
    answerPresenceQuery(bx, cx, dx);
    answerRemovalQuery(bx, cx, dx, residentState);
    writeFrame<frameBx>(frame, bx);
    writeFrame<frameCx>(frame, cx);
    writeFrame<frameDx>(frame, dx);
    return false;
}
