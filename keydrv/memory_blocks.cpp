/*
 * Follows DOS's memory chain by segment arithmetic, to free one owner's blocks or to check a
 * single program's block.
 */
#include "memory_blocks.h"

#include "platform/services.h"

void freeBlocksOwnedBy(u16 firstMcb, u16 psp)
{
    u16 mcb = firstMcb;
    while (readMemoryByte(mcb, mcbSignature) == mcbNotLast) {
        if (readMemoryWord(mcb, mcbOwner) == psp)
            writeMemoryWord(mcb, mcbOwner, 0x0000);
        // An MCB at 1000h with size 20h puts the next at 1021h; the 1 is the MCB's own paragraph.
        const u16 next = u16(mcb + 1 + readMemoryWord(mcb, mcbSize));
        if (next <= mcb)  // a broken chain that wraps would never end
            return;
        mcb = next;
    }
}

bool isProgramBlock(u16 psp)
{
    const u16 mcb = u16(psp - 1);
    const u8 signature = readMemoryByte(mcb, mcbSignature);
    return (signature == mcbNotLast || signature == mcbLast) && readMemoryWord(mcb, mcbOwner) == psp;
}
