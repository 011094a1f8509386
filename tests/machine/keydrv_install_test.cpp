// KEYDRV.COM's first run and its refusals at start-up.
#include "keydrv_test.h"

#include "keydrv/queries.h"
#include "rom_ports.h"

namespace machine {
namespace {

using machine::PrintTo;

TEST(KeydrvInstall, FirstRunHooksInt15AndStaysResidentWith200hParagraphs)
{
    KeydrvMachine m;
    const ProgramRun run = m.runKeydrv();
    expectInstalled(m, run, biosInterrupt15);

    // Right after the version, the presence query went out, and only the
    // BIOS saw it.
    EXPECT_EQ(m.pc.servicesCalled,
              (std::vector<u8>{PORT_DOS, PORT_SYSTEM, PORT_DOS, PORT_DOS, PORT_DOS, PORT_DOS, PORT_DOS}));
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
