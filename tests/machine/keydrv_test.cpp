#include "keydrv_test.h"

#include <algorithm>

namespace machine {

void expectInstalled(const KeydrvMachine& m, const ProgramRun& run, FarPointer previousHandler)
{
    ASSERT_TRUE(ended(run, ProgramEnd::keepResident));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.residentParagraphs, residentParagraphs);
    EXPECT_EQ(run.screen, installMessage);

    // The orders that matter: INT 15h's handler is read before the vector
    // is set, since the new handler chains through it from its first call;
    // the whole message is written before standard output is closed; going
    // resident comes last.
    const std::vector<u8> functions = run.functions();
    const auto first = [&](u8 function) {
        const auto at = std::find(functions.begin(), functions.end(), function);
        EXPECT_NE(at, functions.end()) << "no INT 21h AH=" << std::hex << int(function);
        return at - functions.begin();
    };
    EXPECT_LT(first(0x35), first(0x25));
    EXPECT_EQ(run.calls[first(0x35)].al(), 0x15);
    EXPECT_EQ(run.calls[first(0x25)].al(), 0x15);
    EXPECT_LT(first(0x40), first(0x3E));
    EXPECT_EQ(run.calls[first(0x3E)].bx(), 1);
    EXPECT_EQ(functions.back(), 0x31);
    EXPECT_EQ(run.calls.back().al(), 0);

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
