// HOOK15.COM [/K]: a resident program that hooks INT 15h after whatever is
// there and passes every call on, keyboard intercept (function 4Fh)
// included, as a well-behaved later TSR does. With /K it keeps function 4Fh
// to itself instead, as a program that hides the driver from its next run
// does. It counts the calls that reach it, keeps its image (not its stack)
// and never removes itself.
//
// Test-only: it is not part of either program. The end-to-end and real-DOS
// suites run it in DOS, the machine tests on the test PC.

#include "platform/services.h"

extern "C" const u8 __image_end[];
extern "C" FarPointer previousInterrupt15;
extern "C" u8 keepsKeyboardIntercept;
extern "C" void passInterrupt15();

// The handler and what it keeps: the vector it passes calls on to, whether
// it keeps function 4Fh, and the count of calls (wrapping at 10000h), which
// it keeps without changing the caller's flags.
asm(".pushsection .text, \"ax\"\n"
    "        .code16\n"
    "        .globl  passInterrupt15, interrupt15Calls\n"
    "passInterrupt15:\n"
    "        pushfw\n"
    "        incw    %cs:interrupt15Calls\n"
    "        popfw\n"
    "        cmpb    $0x4f, %ah\n"
    "        jne     1f\n"
    "        testb   $1, %cs:keepsKeyboardIntercept\n"
    "        jz      1f\n"
    "        iretw\n"
    "1:      ljmpw   *%cs:previousInterrupt15\n"
    "previousInterrupt15:\n"
    "        .word   0, 0\n"
    "keepsKeyboardIntercept:\n"
    "        .byte   0\n"
    "interrupt15Calls:\n"
    "        .word   0\n"
    "        .popsection");

// The command tail, at PSP:80h (its length) and 81h on.
static bool hasSwitch(char letter)
{
    const u16 psp = ownPsp();
    const u8 length = readMemoryByte(psp, 0x80);
    for (u16 at = 0x81; at + 1 < 0x81 + length; ++at)
        if (readMemoryByte(psp, at) == '/' && (readMemoryByte(psp, u16(at + 1)) | 0x20) == letter)
            return true;
    return false;
}

int main()
{
    keepsKeyboardIntercept = hasSwitch('k');
    previousInterrupt15 = getVector(0x15);  // before the vector is set
    setVector(0x15, {u16(reinterpret_cast<u32>(&passInterrupt15)), ownPsp()});
    keepResident(0, u16((reinterpret_cast<u32>(__image_end) + 15) / 16));
}
