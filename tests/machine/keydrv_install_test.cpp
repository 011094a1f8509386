// KEYDRV.COM's first run and its refusals at start-up.
#include "keydrv_test.h"

#include "keydrv/queries.h"
#include "rom_ports.h"

#include <algorithm>

namespace machine {
namespace {

using machine::PrintTo;

TEST(KeydrvInstall, FirstRunHooksInt15AndStaysResidentWith200hParagraphs)
{
    KeydrvMachine m;
    const ProgramRun run = m.runKeydrv();
    expectInstalled(m, run, biosInterrupt15);

    // The presence query went out before the program changed anything
    // (only the version was asked before it), and only the BIOS saw it.
    const auto query = std::find(m.pc.servicesCalled.begin(), m.pc.servicesCalled.end(), PORT_SYSTEM);
    EXPECT_EQ(std::count(m.pc.servicesCalled.begin(), query, PORT_DOS), 1);
    ASSERT_EQ(m.bios.systemCalls.size(), 1u);
    const Cpu& sent = m.bios.systemCalls[0].cpu;
    EXPECT_EQ(sent.ax(), 0x4F00);
    EXPECT_EQ((QueryWords{sent.bx(), sent.cx(), sent.dx()}), presenceSignature);
}

// Another program on INT 15h answers the presence query: only all three
// answer words make the run take it for a resident copy, whatever AX and the
// carry flag say. Taken for one, it is then not recognised, since the
// removal query goes unanswered.
struct PresenceReply {
    const char* name;
    QueryWords words;
    u16 ax;
    bool carry;
    bool takenForACopy;
};

class KeydrvPresence : public testing::TestWithParam<PresenceReply> {};

TEST_P(KeydrvPresence, OnlyTheWholeAnswerIsACopy)
{
    const PresenceReply& reply = GetParam();
    KeydrvMachine m;
    m.pc.setVector(0x15, romEntry(romForeign));
    m.pc.onOut(PORT_FOREIGN, [&m, &reply] {
        Cpu cpu = m.pc.registers();
        if (cpu.ax() != 0x4F00 || !(QueryWords{cpu.bx(), cpu.cx(), cpu.dx()} == presenceSignature))
            return;
        setLow(cpu.eax, reply.ax);
        setLow(cpu.ebx, reply.words.bx);
        setLow(cpu.ecx, reply.words.cx);
        setLow(cpu.edx, reply.words.dx);
        m.pc.setRegisters(cpu);
        m.pc.setFrameFlags(reply.carry ? m.pc.frameFlags() | CF : m.pc.frameFlags() & ~CF);
    });
    const ProgramRun run = m.runKeydrv();
    if (reply.takenForACopy) {
        ASSERT_TRUE(ended(run, ProgramEnd::terminate));
        EXPECT_EQ(run.screen, unrecognisedMessage);
        EXPECT_EQ(m.pc.vector(0x15), romEntry(romForeign));
    } else {
        expectInstalled(m, run, romEntry(romForeign));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, KeydrvPresence,
    testing::Values(
        PresenceReply{"NoCopyAnswers", presenceSignature, 0x4F00, false, false},
        PresenceReply{"DxLeftAsSent", {presenceAnswer.bx, presenceAnswer.cx, presenceSignature.dx}, 0x4F00, false, false},
        PresenceReply{"BxLeftAsSent", {presenceSignature.bx, presenceAnswer.cx, presenceAnswer.dx}, 0x4F00, false, false},
        PresenceReply{"TheAnswerWithCarrySetAndAnotherAx", presenceAnswer, 0x8600, true, true}),
    [](const testing::TestParamInfo<PresenceReply>& info) { return info.param.name; });

TEST(KeydrvInstall, TheMessageReachesAFileThatStandardOutputIsRedirectedTo)
{
    KeydrvMachine m;
    const ProgramRun run = m.runKeydrv(true);
    ASSERT_TRUE(ended(run, ProgramEnd::keepResident));
    EXPECT_EQ(run.file, installMessage);
    EXPECT_EQ(run.screen, "");
}

class KeydrvRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(KeydrvRefusal, WritesItsMessageAndEndsDoingNothingElse)
{
    KeydrvMachine m(GetParam().options);
    const ProgramRun run = m.runKeydrv();
    expectRefused(m, run, GetParam());
    EXPECT_TRUE(m.bios.systemCalls.empty());
    EXPECT_EQ(m.pc.vector(0x15), biosInterrupt15);
}

INSTANTIATE_TEST_SUITE_P(StartUp, KeydrvRefusal, testing::ValuesIn(startUpRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

}  // namespace
}  // namespace machine
