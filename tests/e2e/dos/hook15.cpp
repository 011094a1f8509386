// HOOK15.COM: a resident program that hooks INT 15h after whatever is
// there and passes every call on, keyboard intercept (function 4Fh)
// included, as a well-behaved later TSR does. It keeps its image, not its
// stack, and never removes itself.
//
// Test-only: it is not part of either program.

#include "platform/services.h"

extern "C" const u8 __image_end[];
extern "C" FarPointer previousInterrupt15;
extern "C" void passInterrupt15();

// The handler and the vector it jumps through; the program keeps its whole
// image resident.
asm(".pushsection .text, \"ax\"\n"
    "        .code16\n"
    "passInterrupt15:\n"
    "        ljmpw   *%cs:previousInterrupt15\n"
    "previousInterrupt15:\n"
    "        .word   0, 0\n"
    "        .popsection");

int main()
{
    previousInterrupt15 = getVector(0x15);  // before the vector is set
    setVector(0x15, {u16(reinterpret_cast<u32>(&passInterrupt15)), ownPsp()});
    keepResident(0, u16((reinterpret_cast<u32>(__image_end) + 15) / 16));
}
