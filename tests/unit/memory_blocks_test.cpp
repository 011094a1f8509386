#include "keydrv/memory_blocks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The first megabyte, for the memory functions the walk goes through.
std::vector<u8> memory(1 << 20);
int writes;

u32 linear(u16 segment, u16 offset) { return (u32(segment) << 4) + offset; }

void block(u16 mcb, char signature, u16 owner, u16 size)
{
    memory[linear(mcb, 0)] = u8(signature);
    memory[linear(mcb, 1)] = u8(owner);
    memory[linear(mcb, 2)] = u8(owner >> 8);
    memory[linear(mcb, 3)] = u8(size);
    memory[linear(mcb, 4)] = u8(size >> 8);
}

u16 owner(u16 mcb) { return u16(memory[linear(mcb, 1)] | memory[linear(mcb, 2)] << 8); }

}  // namespace

u8 readMemoryByte(u16 segment, u16 offset) { return memory[linear(segment, offset)]; }
u16 readMemoryWord(u16 segment, u16 offset)
{
    return u16(readMemoryByte(segment, offset) | readMemoryByte(segment, u16(offset + 1)) << 8);
}
void writeMemoryWord(u16 segment, u16 offset, u16 value)
{
    ++writes;
    memory[linear(segment, offset)] = u8(value);
    memory[linear(segment, u16(offset + 1))] = u8(value >> 8);
}

namespace {

class MemoryChain : public testing::Test {
protected:
    void SetUp() override
    {
        std::fill(memory.begin(), memory.end(), 0xCC);
        writes = 0;
    }
};

constexpr u16 copy = 0x0A00, runner = 0x0C10, other = 0x0900;

TEST_F(MemoryChain, FreesEveryBlockOfTheCopyAndTouchesNothingElse)
{
    // a tidy chain: env of copy, copy's program block, a free block, the
    // runner's env and program block, a free rest
    block(0x0800, 'M', 0x0008, 0x0040);   // 0800..0840
    block(0x0841, 'M', copy, 0x0010);     // copy's environment
    block(0x0852, 'M', other, 0x01AC);    // another program, between
    block(0x09FF, 'M', copy, 0x0200);     // copy's program block, its PSP at 0A00
    block(0x0C00, 'M', runner, 0x000E);   // runner's environment
    block(0x0C0F, 'M', runner, 0x1000);   // runner's program block
    block(0x1C10, 'Z', 0x0000, 0x83EF);   // free rest, the last block

    freeBlocksOwnedBy(0x0800, copy);

    EXPECT_EQ(owner(0x0841), 0x0000);
    EXPECT_EQ(owner(0x09FF), 0x0000);
    EXPECT_EQ(owner(0x0800), 0x0008);
    EXPECT_EQ(owner(0x0852), other);
    EXPECT_EQ(owner(0x0C00), runner);
    EXPECT_EQ(owner(0x0C0F), runner);
    EXPECT_EQ(writes, 2);  // owners only; sizes and signatures stay
    EXPECT_EQ(memory[linear(0x09FF, 0)], 'M');
    EXPECT_EQ(memory[linear(0x09FF, 3)], 0x00);
    EXPECT_EQ(memory[linear(0x09FF, 4)], 0x02);
}

TEST_F(MemoryChain, TheLastBlockIsNotExamined)
{
    block(0x0800, 'M', copy, 0x0010);
    block(0x0811, 'Z', copy, 0x0200);
    freeBlocksOwnedBy(0x0800, copy);
    EXPECT_EQ(owner(0x0800), 0x0000);
    EXPECT_EQ(owner(0x0811), copy);
}

TEST_F(MemoryChain, AnythingButMEndsTheWalk)
{
    block(0x0800, 'M', 0x0008, 0x0010);
    block(0x0811, 'X', copy, 0x0010);  // broken chain
    block(0x0822, 'M', copy, 0x0010);
    block(0x0833, 'Z', 0x0000, 0x0100);
    freeBlocksOwnedBy(0x0800, copy);
    EXPECT_EQ(writes, 0);
}

TEST_F(MemoryChain, AChainThatWrapsAroundEnds)
{
    block(0x0800, 'M', copy, 0xFFFF);  // next would be 0800 again
    freeBlocksOwnedBy(0x0800, copy);
    EXPECT_EQ(owner(0x0800), 0x0000);
    EXPECT_EQ(writes, 1);
}

TEST_F(MemoryChain, ProgramBlockIsOneWhoseMcbNamesItsPsp)
{
    block(0x09FF, 'M', copy, 0x0200);
    EXPECT_TRUE(isProgramBlock(copy));
    block(0x09FF, 'Z', copy, 0x0200);
    EXPECT_TRUE(isProgramBlock(copy));
    block(0x09FF, 'M', other, 0x0200);
    EXPECT_FALSE(isProgramBlock(copy));
    block(0x09FF, 'Q', copy, 0x0200);
    EXPECT_FALSE(isProgramBlock(copy));
}

}  // namespace
