#include "keydrv_test.h"

namespace machine {

void expectInstalled(const KeydrvMachine& m, const ProgramRun& run, FarPointer previousHandler)
{
    ASSERT_TRUE(ended(run, ProgramEnd::keepResident));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.residentParagraphs, residentParagraphs);
    EXPECT_EQ(run.screen, installMessage);

    // AH=35h and 25h on INT 15h, the message in one write to standard
    // output, standard output closed, then resident.
    ASSERT_EQ(run.functions(), (std::vector<u8>{0x30, 0x35, 0x25, 0x40, 0x3E, 0x31}));
    EXPECT_EQ(run.calls[1].al(), 0x15);
    EXPECT_EQ(run.calls[2].al(), 0x15);
    ASSERT_EQ(run.writes.size(), 1u);
    EXPECT_EQ(run.writes[0].handle, 1);
    EXPECT_EQ(run.writes[0].count, installMessage.size());
    EXPECT_EQ(run.writes[0].bytes, installMessage);
    EXPECT_EQ(run.calls[4].bx(), 1);
    EXPECT_EQ(run.calls[5].ax(), 0x3100);
    EXPECT_EQ(run.calls[5].dx(), residentParagraphs);

    const FarPointer handler = {keydrvSymbol("keyboardInterceptHandler"), run.psp};
    EXPECT_EQ(m.pc.vector(0x15), handler);
    const ResidentState state = m.copyState(run.psp);
    EXPECT_EQ(state.pspSegment, run.psp);
    EXPECT_EQ(state.previousHandlerOffset, previousHandler.offset);
    EXPECT_EQ(state.previousHandlerSegment, previousHandler.segment);

    // The program block cut to 200h paragraphs, the rest free after it;
    // the environment block stays the copy's.
    const MemoryBlock program = m.dos.block(u16(run.psp - 1));
    EXPECT_EQ(program, (MemoryBlock{u16(run.psp - 1), 'M', run.psp, residentParagraphs}));
    EXPECT_EQ(m.dos.block(u16(run.psp + residentParagraphs)).owner, 0x0000);
    const u16 environment = m.pc.word(linear(run.psp, 0x2C));
    EXPECT_EQ(m.dos.block(u16(environment - 1)).owner, run.psp);
}

}  // namespace machine
