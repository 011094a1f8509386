// KEYDRV.COM's first run and its refusals at start-up.
#include "keydrv_test.h"

#include "keydrv/queries.h"

namespace machine {
namespace {

using machine::PrintTo;

TEST(KeydrvInstall, FirstRunHooksInt15AndStaysResidentWith200hParagraphs)
{
    KeydrvMachine m;
    const ProgramRun run = m.runKeydrv();
    expectInstalled(m, run, biosInterrupt15);

    // Before anything else the presence query went out, and only the BIOS
    // saw it.
    ASSERT_EQ(m.bios.systemCalls.size(), 1u);
    const Cpu& query = m.bios.systemCalls[0].cpu;
    EXPECT_EQ(query.ax(), 0x4F00);
    EXPECT_EQ((QueryWords{query.bx(), query.cx(), query.dx()}), presenceSignature);
}

TEST(KeydrvInstall, TheMessageReachesAFileThatStandardOutputIsRedirectedTo)
{
    KeydrvMachine m;
    const ProgramRun run = m.runKeydrv(true);
    ASSERT_TRUE(ended(run, ProgramEnd::keepResident));
    EXPECT_EQ(run.file, installMessage);
    EXPECT_EQ(run.screen, "");
}

struct Refusal {
    const char* name;
    MachineOptions options;
    std::string message;
    std::vector<u8> functions;  // INT 21h, before the INT 20h
};

class KeydrvRefusal : public testing::TestWithParam<Refusal> {};

// The refusals are 8086 code and use only what DOS 1 has: AH=09h and
// INT 20h. On an older CPU the DOS version is not even asked.
TEST_P(KeydrvRefusal, WritesItsMessageWithAh09AndEndsWithInt20DoingNothingElse)
{
    const Refusal& refusal = GetParam();
    KeydrvMachine m(refusal.options);
    const ProgramRun run = m.runKeydrv();

    ASSERT_TRUE(ended(run, ProgramEnd::int20));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.functions(), refusal.functions);
    ASSERT_EQ(run.writes.size(), 1u);
    EXPECT_EQ(run.writes[0].function, 0x09);
    EXPECT_EQ(run.screen, refusal.message);
    EXPECT_TRUE(m.bios.systemCalls.empty());
    EXPECT_EQ(m.pc.vector(0x15), biosInterrupt15);
    for (const MemoryBlock& block : m.dos.chain())
        EXPECT_NE(block.owner, run.psp);
}

INSTANTIATE_TEST_SUITE_P(
    StartUp, KeydrvRefusal,
    testing::Values(Refusal{"Dos1", {CpuModel::i386, 1}, "Error MSDOS V1", {0x30, 0x09}},
                    Refusal{"Cpu8086", {CpuModel::i8086}, "Error CPU 8086/286", {0x09}},
                    Refusal{"Cpu80286", {CpuModel::i80286}, "Error CPU 8086/286", {0x09}}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

}  // namespace
}  // namespace machine
