// KEYDRV.COM run again: removal of the resident copy, the cases where it
// cannot see or trust the copy, and the run after.
#include "keydrv_test.h"

#include "keydrv/queries.h"
#include "rom_ports.h"

namespace machine {
namespace {

using machine::PrintTo;

using namespace scan;

// Writes that the running program makes outside its own program block.
class ForeignWrites {
public:
    explicit ForeignWrites(Pc& pc) : pc_(pc)
    {
        pc.onWrite = [this](u32 address, u32 size) { writes_.push_back({address, size}); };
    }
    ~ForeignWrites() { pc_.onWrite = nullptr; }

    std::vector<std::pair<u32, u32>> outside(const Dos& dos, u16 psp) const
    {
        const u32 begin = linear(psp, 0), end = begin + dos.block(u16(psp - 1)).size * 16u;
        std::vector<std::pair<u32, u32>> found;
        for (const auto& [address, size] : writes_)
            if (address < begin || address >= end)
                found.push_back({address, size});
        return found;
    }

private:
    Pc& pc_;
    std::vector<std::pair<u32, u32>> writes_;
};

u32 ownerWord(u16 segment) { return linear(u16(segment - 1), 1); }

class KeydrvRemoval : public InstalledKeydrv {
protected:
    u16 environment() const { return m.pc.word(linear(psp, 0x2C)); }
};

TEST_F(KeydrvRemoval, SecondRunFreesBothBlocksOfTheCopyAndPutsBackTheVector)
{
    const u16 copyEnvironment = environment();
    const ForeignWrites writes(m.pc);
    m.pc.servicesCalled.clear();
    const ProgramRun run = m.runKeydrv();

    ASSERT_TRUE(ended(run, ProgramEnd::terminate));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.screen, removalMessage);
    // The vector read back, the upper memory link asked for and set around
    // the walk (this DOS has no upper memory, so setting fails), the list of
    // lists, the vector put back.
    ASSERT_EQ(run.functions(), (std::vector<u8>{0x30, 0x35, 0x58, 0x58, 0x52, 0x25, 0x58, 0x40, 0x4C}));
    EXPECT_EQ(run.calls[1].al(), 0x15);
    EXPECT_EQ(run.calls[5].al(), 0x15);
    // Both queries, answered by the copy (whose handler reads the shift
    // state), before any DOS call but the version.
    EXPECT_EQ(m.pc.servicesCalled, (std::vector<u8>{PORT_DOS, PORT_KEYBOARD, PORT_KEYBOARD, PORT_DOS, PORT_DOS, PORT_DOS,
                                                    PORT_DOS, PORT_DOS, PORT_DOS, PORT_DOS, PORT_DOS}));
    ASSERT_EQ(run.writes.size(), 1u);
    EXPECT_EQ(run.writes[0].handle, 1);
    EXPECT_EQ(run.writes[0].count, 0x0014);
    EXPECT_EQ(run.writes[0].bytes, removalMessage);

    EXPECT_EQ(m.pc.vector(0x15), biosInterrupt15);
    EXPECT_EQ(m.dos.block(u16(psp - 1)).owner, 0x0000);
    EXPECT_EQ(m.dos.block(u16(copyEnvironment - 1)).owner, 0x0000);
    // Only the two owner words: no other field of any MCB, nothing else.
    std::vector<std::pair<u32, u32>> expected = {{ownerWord(copyEnvironment), 2}, {ownerWord(psp), 2}};
    std::vector<std::pair<u32, u32>> outside = writes.outside(m.dos, run.psp);
    std::sort(expected.begin(), expected.end());
    std::sort(outside.begin(), outside.end());
    EXPECT_EQ(outside, expected);

    m.bios.clearKeyboardBuffer();
    ASSERT_TRUE(type(withRightAlt(stroke(l))));
    EXPECT_EQ(m.bios.keyboardBuffer(), (std::vector<u16>{0x2600}));  // the BIOS's own Alt+L
}

TEST_F(KeydrvRemoval, ThirdRunInstallsAgainAsTheFirstDid)
{
    ASSERT_TRUE(ended(m.runKeydrv(), ProgramEnd::terminate));
    const ProgramRun third = m.runKeydrv();
    expectInstalled(m, third, biosInterrupt15);
    m.bios.clearKeyboardBuffer();
    ASSERT_TRUE(type(withRightAlt(stroke(l))));
    EXPECT_EQ(m.bios.keyboardBuffer(), (std::vector<u16>{mazoviaCode(U'ł')}));
}

// The copy's program block is the last of the chain, which the walk never
// examines: it stays allocated, the rest of the removal goes on.
TEST(KeydrvLastBlock, TheCopysBlockStaysAllocatedAndTheVectorIsStillRestored)
{
    KeydrvMachine m;
    // A block in front that leaves room for exactly the environment and
    // 200h paragraphs after it; freed again once the copy is resident.
    const u16 space = m.dos.largestFreeBlock();
    const u16 hole = u16(space - 1 - m.dos.environmentParagraphs("KEYDRV.COM") - 1 - residentParagraphs);
    const std::optional<u16> front = m.dos.allocate(hole, m.dos.shellPsp());
    ASSERT_TRUE(front);
    const ProgramRun install = m.runKeydrv();
    ASSERT_TRUE(ended(install, ProgramEnd::keepResident));
    ASSERT_EQ(m.dos.block(u16(install.psp - 1)).signature, 'Z');
    m.dos.release(*front);

    const u16 copyEnvironment = m.pc.word(linear(install.psp, 0x2C));
    const ProgramRun removal = m.runKeydrv();
    ASSERT_TRUE(ended(removal, ProgramEnd::terminate));
    EXPECT_EQ(removal.screen, removalMessage);
    EXPECT_EQ(m.pc.vector(0x15), biosInterrupt15);
    EXPECT_EQ(m.dos.block(u16(copyEnvironment - 1)).owner, 0x0000);
    EXPECT_EQ(m.dos.block(u16(install.psp - 1)).owner, install.psp);
}

// Loaded high, both blocks of the copy lie in upper memory, which DOS keeps
// out of the chain unless asked: the removal links it in for its walk and
// leaves the link as it found it. A DOS before 5 knows no link; the walk is
// then the chain as it stands.
struct UpperMemoryCase {
    const char* name;
    MachineOptions options;
    bool loadHigh, linkedAtRemoval;
    std::vector<u16> linkSettings;  // BX of each AX=5803h, after one AX=5802h
};

class KeydrvUpperMemory : public testing::TestWithParam<UpperMemoryCase> {};

TEST_P(KeydrvUpperMemory, TheRemovalFreesBothBlocksWhereverTheyLie)
{
    const UpperMemoryCase& c = GetParam();
    KeydrvMachine m(c.options);
    const ProgramRun install = m.dos.run(keydrvImage(), "KEYDRV.COM", false, c.loadHigh);
    ASSERT_TRUE(ended(install, ProgramEnd::keepResident));
    const u16 copy = install.psp, copyEnvironment = m.pc.word(linear(copy, 0x2C));
    if (c.loadHigh) {
        ASSERT_GT(copyEnvironment, Dos::upperMemoryMcb);
        ASSERT_GT(copy, Dos::upperMemoryMcb);
    }
    m.dos.linkUpperMemory(c.linkedAtRemoval);

    const ProgramRun removal = m.runKeydrv();
    ASSERT_TRUE(ended(removal, ProgramEnd::terminate));
    EXPECT_EQ(removal.screen, removalMessage);
    EXPECT_EQ(m.pc.vector(0x15), biosInterrupt15);
    for (const MemoryBlock& block : m.dos.allBlocks())
        EXPECT_NE(block.owner, copy) << testing::PrintToString(block);
    EXPECT_EQ(m.dos.upperMemoryLinked(), c.linkedAtRemoval);
    EXPECT_TRUE(m.dos.chainIntact());

    std::vector<u8> functions = {0x30, 0x35, 0x58, 0x52, 0x25, 0x40, 0x4C};
    if (!c.linkSettings.empty()) {
        functions.insert(functions.begin() + 3, 0x58);
        functions.insert(functions.begin() + 6, 0x58);
    }
    ASSERT_EQ(removal.functions(), functions);
    std::vector<u16> linkSettings;
    for (const Cpu& call : removal.calls) {
        if (call.ax() == 0x5803)
            linkSettings.push_back(call.bx());
    }
    EXPECT_EQ(removal.calls[2].ax(), 0x5802);
    EXPECT_EQ(linkSettings, c.linkSettings);
}

INSTANTIATE_TEST_SUITE_P(
    Links, KeydrvUpperMemory,
    testing::Values(UpperMemoryCase{"LoadedHighUnlinked", {.upperMemory = true}, true, false, {1, 0}},
                    UpperMemoryCase{"LoadedHighLinked", {.upperMemory = true}, true, true, {}},
                    UpperMemoryCase{"Dos4WithoutTheLinkCalls", {.dosVersion = 4}, false, false, {}}),
    [](const testing::TestParamInfo<UpperMemoryCase>& info) { return info.param.name; });

// HOOK15.COM, resident after the copy.
class KeydrvBehindAnotherHook : public InstalledKeydrv {
protected:
    u16 installHook(bool passes4F)
    {
        const ProgramRun run = m.dos.run(hook15Image(), passes4F ? "HOOK15.COM" : "HOOK15.COM /K");
        EXPECT_TRUE(ended(run, ProgramEnd::keepResident));
        EXPECT_EQ(m.pc.vector(0x15), (FarPointer{hook15Symbol("passInterrupt15"), run.psp}));
        return run.psp;
    }
    u16 hookCalls(u16 hook) const
    {
        return m.pc.word(linear(hook, hook15Symbol("interrupt15Calls")));
    }
};

// The query reaches the copy through the other hook, but putting back the
// vector that the copy saved would cut the other hook out: the removal is
// refused and everything stays as it was, both programs working.
TEST_F(KeydrvBehindAnotherHook, AHookThatPassesFunction4FOnKeepsTheCopyInstalledUntilItUnhooks)
{
    const u16 hook = installHook(true);
    const FarPointer hooked = m.pc.vector(0x15);
    const auto allocated = [this] {
        std::vector<MemoryBlock> blocks = m.dos.chain();
        std::erase_if(blocks, [](const MemoryBlock& block) { return block.owner == 0x0000; });
        return blocks;
    };
    const std::vector<MemoryBlock> before = allocated();
    const ProgramRun refused = m.runKeydrv();
    ASSERT_TRUE(ended(refused, ProgramEnd::terminate));
    EXPECT_EQ(refused.exitCode, 0);
    EXPECT_EQ(refused.screen, hookedAfterMessage);
    EXPECT_EQ(refused.functions(), (std::vector<u8>{0x30, 0x35, 0x40, 0x4C}));
    EXPECT_EQ(m.pc.vector(0x15), hooked);
    EXPECT_EQ(allocated(), before);

    const u16 calls = hookCalls(hook);
    m.bios.clearKeyboardBuffer();
    ASSERT_TRUE(type(withRightAlt(stroke(l))));
    EXPECT_GT(hookCalls(hook), calls);
    EXPECT_EQ(m.bios.keyboardBuffer(), (std::vector<u16>{mazoviaCode(U'ł')}));

    // Once the other program has put back the vector it found, the copy
    // is first again and goes.
    m.pc.setVector(0x15, {keydrvSymbol("keyboardInterceptHandler"), psp});
    m.dos.release(hook);
    const ProgramRun removal = m.runKeydrv();
    ASSERT_TRUE(ended(removal, ProgramEnd::terminate));
    EXPECT_EQ(removal.screen, removalMessage);
    EXPECT_EQ(m.pc.vector(0x15), biosInterrupt15);
    EXPECT_EQ(m.dos.block(u16(psp - 1)).owner, 0x0000);
}

// Hidden from the query, the first copy looks absent: a second copy is
// installed on top, chaining to the other hook, and it alone types.
TEST_F(KeydrvBehindAnotherHook, AHookThatKeepsFunction4FHidesTheCopyAndASecondOneIsInstalled)
{
    const u16 hook = installHook(false);
    const ProgramRun second = m.runKeydrv();
    expectInstalled(m, second, {hook15Symbol("passInterrupt15"), hook});
    EXPECT_EQ(m.dos.block(u16(psp - 1)).owner, psp);

    m.bios.clearKeyboardBuffer();
    ASSERT_TRUE(type(withRightAlt(stroke(l))));
    EXPECT_EQ(m.bios.keyboardBuffer(), (std::vector<u16>{mazoviaCode(U'ł')}));
}

// Something that is no copy of this program answers both queries; the
// removal answer names a block that it dresses up in various ways. Where
// that block holds an exact copy, the answering program itself is on
// INT 15h in front of it.
struct Forgery {
    const char* name;
    char signature;  // of the MCB before the named PSP
    enum { itself, nobody, someoneElse } owner;
    enum { exactCopy, firstByteChanged, lastByteChanged, zeros } contents;
    bool recognised;
};

class KeydrvForgedAnswer : public testing::TestWithParam<Forgery> {
protected:
    void SetUp() override
    {
        const Forgery& forgery = GetParam();
        const std::optional<u16> block = m.dos.allocate(residentParagraphs, 0x0000);
        ASSERT_TRUE(block);
        claimed = *block;
        m.pc.setWord(ownerWord(claimed), claimed);
        std::vector<u8> image = keydrvImage();
        if (forgery.contents == Forgery::firstByteChanged)
            image.front() ^= 0x01;
        else if (forgery.contents == Forgery::lastByteChanged)
            image.back() ^= 0x01;
        else if (forgery.contents == Forgery::zeros)
            image.assign(image.size(), 0x00);
        m.pc.write(linear(claimed, 0x100), image);

        m.pc.setVector(0x15, romEntry(romForeign));
        m.pc.onOut(PORT_FOREIGN, [this] {
            Cpu cpu = m.pc.registers();
            const QueryWords words = {cpu.bx(), cpu.cx(), cpu.dx()};
            if (cpu.ah() != 0x4F || (!(words == presenceSignature) && !(words == removalSignature)))
                return;
            if (words == presenceSignature)
                dressUp();
            const QueryWords removalAnswer = {biosInterrupt15.segment, biosInterrupt15.offset, claimed};
            const QueryWords answer = words == presenceSignature ? presenceAnswer : removalAnswer;
            setLow(cpu.ebx, answer.bx);
            setLow(cpu.ecx, answer.cx);
            setLow(cpu.edx, answer.dx);
            m.pc.setRegisters(cpu);
        });
    }

    // The claimed block's MCB as the case wants it, once the running
    // program is loaded (DOS would not load it into a free block or past a
    // broken chain).
    void dressUp()
    {
        const u16 owners[] = {claimed, 0x0000, m.dos.shellPsp()};
        m.pc.setWord(ownerWord(claimed), owners[GetParam().owner]);
        m.pc.setByte(linear(u16(claimed - 1), 0), u8(GetParam().signature));
        before = m.dos.block(u16(claimed - 1));
    }

    KeydrvMachine m;
    u16 claimed = 0;
    MemoryBlock before = {};
};

TEST_P(KeydrvForgedAnswer, NothingIsRemoved)
{
    const ForeignWrites writes(m.pc);
    const ProgramRun run = m.runKeydrv();
    ASSERT_TRUE(ended(run, ProgramEnd::terminate));
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.writes.size(), 1u);
    EXPECT_EQ(run.screen, GetParam().recognised ? hookedAfterMessage : unrecognisedMessage);
    EXPECT_EQ(m.dos.block(u16(claimed - 1)), before);
    EXPECT_EQ(m.pc.vector(0x15), romEntry(romForeign));
    EXPECT_EQ(writes.outside(m.dos, run.psp), (std::vector<std::pair<u32, u32>>{}));
    const std::vector<u8> recognised = {0x30, 0x35, 0x40, 0x4C}, unrecognised = {0x30, 0x40, 0x4C};
    EXPECT_EQ(run.functions(), GetParam().recognised ? recognised : unrecognised);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, KeydrvForgedAnswer,
    testing::Values(Forgery{"AnExactCopyInItsOwnBlock", 'M', Forgery::itself, Forgery::exactCopy, true},
                    Forgery{"AFreeBlock", 'M', Forgery::nobody, Forgery::exactCopy, false},
                    Forgery{"ABlockOfAnotherProgram", 'M', Forgery::someoneElse, Forgery::exactCopy, false},
                    Forgery{"NoMemoryControlBlock", 'X', Forgery::itself, Forgery::exactCopy, false},
                    Forgery{"AnotherProgram", 'M', Forgery::itself, Forgery::zeros, false},
                    Forgery{"ACopyWithItsFirstByteChanged", 'M', Forgery::itself, Forgery::firstByteChanged, false},
                    Forgery{"ACopyWithItsLastByteChanged", 'M', Forgery::itself, Forgery::lastByteChanged, false}),
    [](const testing::TestParamInfo<Forgery>& info) { return info.param.name; });

}  // namespace
}  // namespace machine
