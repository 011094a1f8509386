// DOS's chain of memory control blocks, walked and changed in memory.
#pragma once

#include "platform/types.h"

// The fields of a memory control block, the paragraph before its block.
enum MemoryControlBlock : u16 {
    mcbSignature = 0,  // byte: 'M', another block follows; 'Z', the last
    mcbOwner = 1,      // word: PSP segment of the owner, 0000h when free
    mcbSize = 3,       // word: paragraphs, the MCB itself not counted
};

enum : u8 { mcbNotLast = 'M', mcbLast = 'Z' };

// Marks free every block owned by `psp`, from `firstMcb` on while the
// signature reads 'M'; the last block is not examined and nothing is joined.
void freeBlocksOwnedBy(u16 firstMcb, u16 psp);

// Whether `psp` heads a program block: the MCB before it is one and names
// `psp` as its owner.
bool isProgramBlock(u16 psp);
