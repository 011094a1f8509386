// FONTLOAD.COM on the test PC: its banner, its one request to the video
// BIOS, what the character generator holds afterwards, and its refusals.
#include "rom_ports.h"
#include "test_support.h"

namespace machine {
namespace {

using machine::PrintTo;

const std::string banner =
    "\r\nMazovia font loader\r\n8x16 EGA/VGA screen font with Polish letters, version " MAZOVIA_VERSION "\r\n";

const std::vector<u8>& fontloadImage()
{
    static const std::vector<u8> image = readFile(FONTLOAD_COM);
    return image;
}

const std::vector<u8>& glyphTable()
{
    static const std::vector<u8> table = readFile(GLYPH_TABLE);
    return table;
}

constexpr u32 glyphBytes = 16;

// What FONTLOAD asks the video BIOS before anything else, in order: the
// display combination, and where that is unknown the EGA information.
const std::vector<u16> displayCombinationOnly = {0x1A00}, bothQueries = {0x1A00, 0x1200};

class Fontload : public testing::Test {
protected:
    explicit Fontload(VideoAdapter video = VideoAdapter::vga) : m(MachineOptions{.video = video}) {}

    // Something unlike any font in all eight blocks, so that what the run
    // leaves alone shows.
    void SetUp() override
    {
        std::vector<u8>& generator = m.bios.characterGenerator;
        for (size_t i = 0; i < generator.size(); ++i)
            generator[i] = u8(i * 13 + 7);
        seed = generator;
        ivt = m.pc.read(0, 0x400);
    }

    ProgramRun run(bool redirectOutput = false) { return m.dos.run(fontloadImage(), "FONTLOAD.COM", redirectOutput); }

    // Block 0 holds glyphs 00h-FEh of the table in the first 16 bytes of
    // their slots; the rest of every slot, glyph FFh and the other blocks
    // are as they were.
    void expectFontLoaded() const
    {
        std::vector<u8> expected = seed;
        for (u32 code = 0; code < 0xFF; ++code)
            std::copy_n(glyphTable().begin() + code * glyphBytes, glyphBytes,
                        expected.begin() + code * Bios::glyphSlot);
        for (u32 code = 0; code < 0x100; ++code) {
            SCOPED_TRACE("glyph " + std::to_string(code));
            const auto slot = [code](const std::vector<u8>& generator) {
                return std::vector<u8>(generator.begin() + code * Bios::glyphSlot,
                                       generator.begin() + (code + 1) * Bios::glyphSlot);
            };
            ASSERT_EQ(slot(m.bios.characterGenerator), slot(expected));
        }
        EXPECT_EQ(m.bios.characterGenerator, expected);
    }

    // The queries first, each with the registers that ask it, then the
    // calls of the run: the INT 21h calls and the one request to the video
    // BIOS, if any, in the order the run made them.
    void expectQueries(const std::vector<u16>& queries) const
    {
        ASSERT_GE(m.bios.videoCalls.size(), queries.size());
        for (size_t i = 0; i < queries.size(); ++i) {
            EXPECT_EQ(m.bios.videoCalls[i].ax(), queries[i]);
            if (queries[i] == 0x1200) {
                EXPECT_EQ(u8(m.bios.videoCalls[i].ebx), 0x10);
            }
        }
    }

    std::vector<u8> servicesAround(const std::vector<u16>& queries, std::vector<u8> afterQueries) const
    {
        std::vector<u8> services = {PORT_DOS};
        services.insert(services.end(), queries.size(), PORT_VIDEO);
        services.insert(services.end(), afterQueries.begin(), afterQueries.end());
        return services;
    }

    // After the queries, one INT 10h AX=1100h, BX=1000h, CX=00FFh,
    // DX=0000h with ES:BP at the program's own copy of the table; the
    // banner first, then the font.
    void expectOneRequest(const ProgramRun& run, const std::vector<u16>& queries = displayCombinationOnly) const
    {
        expectQueries(queries);
        EXPECT_EQ(m.pc.servicesCalled, servicesAround(queries, {PORT_DOS, PORT_VIDEO, PORT_DOS}));
        ASSERT_EQ(m.bios.videoCalls.size(), queries.size() + 1);
        const Cpu& request = m.bios.videoCalls.back();
        EXPECT_EQ(request.ax(), 0x1100);
        EXPECT_EQ(request.bx(), 0x1000);
        EXPECT_EQ(request.cx(), 0x00FF);
        EXPECT_EQ(request.dx(), 0x0000);
        EXPECT_EQ(request.es, run.psp);
        EXPECT_EQ(m.pc.read(linear(request.es, u16(request.ebp)), u32(glyphTable().size())), glyphTable());
        EXPECT_EQ(run.functions(), (std::vector<u8>{0x30, 0x40, 0x4C}));
    }

    void expectEndedAndGone(const ProgramRun& run, u8 exitCode = 0) const
    {
        ASSERT_TRUE(ended(run, ProgramEnd::terminate));
        EXPECT_EQ(run.exitCode, exitCode);
        for (const MemoryBlock& block : m.dos.chain())
            EXPECT_NE(block.owner, run.psp);
        EXPECT_EQ(m.pc.read(0, 0x400), ivt);
    }

    Machine m;
    std::vector<u8> seed, ivt;
};

TEST_F(Fontload, WritesTheBannerLoadsGlyphs00hToFEhIntoBlock0AndLeavesNothingBehind)
{
    const ProgramRun loaded = run();
    expectEndedAndGone(loaded);
    EXPECT_EQ(loaded.screen, banner);
    ASSERT_EQ(loaded.writes.size(), 1u);
    EXPECT_EQ(loaded.writes[0].handle, 1);
    EXPECT_EQ(loaded.writes[0].count, banner.size());
    expectOneRequest(loaded);
    expectFontLoaded();
}

TEST_F(Fontload, WithStandardOutputRedirectedTheFileGetsTheBannerAndTheFontIsLoaded)
{
    const ProgramRun loaded = run(true);
    expectEndedAndGone(loaded);
    EXPECT_EQ(loaded.file, banner);
    EXPECT_EQ(loaded.screen, "");
    expectOneRequest(loaded);
    expectFontLoaded();
}

TEST_F(Fontload, ASecondRunDoesTheSameAgain)
{
    ASSERT_TRUE(ended(run(), ProgramEnd::terminate));
    m.bios.videoCalls.clear();
    m.pc.servicesCalled.clear();
    const ProgramRun again = run();
    expectEndedAndGone(again);
    EXPECT_EQ(again.screen, banner);
    expectOneRequest(again);
    expectFontLoaded();
}

// Each adapter's video BIOS as it answers the two queries (see bios.h).
struct Adapter {
    const char* name;
    VideoAdapter video;
    std::vector<u16> queries;
    bool takesTheFont;
};

const Adapter adapters[] = {
    {"Mda", VideoAdapter::mda, bothQueries, false},
    {"Cga", VideoAdapter::cga, bothQueries, false},
    {"EgaWithoutDisplayCombination", VideoAdapter::ega, bothQueries, true},
    {"Vga", VideoAdapter::vga, displayCombinationOnly, true},
    {"Mcga", VideoAdapter::mcga, displayCombinationOnly, false},
    // the font would go into the adapter that is not on the screen
    {"EgaBesideActiveMda", VideoAdapter::egaBesideActiveMda, bothQueries, false},
    {"VgaBesideActiveMda", VideoAdapter::vgaBesideActiveMda, displayCombinationOnly, false},
};

class FontloadOnAdapter : public Fontload, public testing::WithParamInterface<Adapter> {
protected:
    FontloadOnAdapter() : Fontload(GetParam().video) {}
};

const std::string noAdapterMessage = "Error EGA or VGA needed";

TEST_P(FontloadOnAdapter, LoadsTheFontOnlyWhereTheAdapterTakesIt)
{
    const ProgramRun loaded = run();
    if (GetParam().takesTheFont) {
        expectEndedAndGone(loaded);
        EXPECT_EQ(loaded.screen, banner);
        expectOneRequest(loaded, GetParam().queries);
        expectFontLoaded();
        return;
    }
    // Refused: one line on standard output, exit code 1, and nothing but
    // the queries asked of the video BIOS.
    expectEndedAndGone(loaded, 1);
    EXPECT_EQ(loaded.screen, noAdapterMessage);
    ASSERT_EQ(loaded.writes.size(), 1u);
    EXPECT_EQ(loaded.writes[0].function, 0x40);
    EXPECT_EQ(loaded.writes[0].handle, 1);
    EXPECT_EQ(loaded.functions(), (std::vector<u8>{0x30, 0x40, 0x4C}));
    expectQueries(GetParam().queries);
    EXPECT_EQ(m.bios.videoCalls.size(), GetParam().queries.size());
    EXPECT_EQ(m.pc.servicesCalled, servicesAround(GetParam().queries, {PORT_DOS, PORT_DOS}));
    EXPECT_EQ(m.bios.characterGenerator, seed);
    EXPECT_EQ(m.bios.mcgaFontTable, std::vector<u8>(m.bios.mcgaFontTable.size()));
}

INSTANTIATE_TEST_SUITE_P(Adapters, FontloadOnAdapter, testing::ValuesIn(adapters),
                         [](const testing::TestParamInfo<Adapter>& info) { return info.param.name; });

class FontloadRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(FontloadRefusal, WritesItsMessageAndEndsWithoutTouchingTheFont)
{
    Machine m(GetParam().options);
    const ProgramRun run = m.dos.run(fontloadImage(), "FONTLOAD.COM");
    expectRefused(m, run, GetParam());
    EXPECT_TRUE(m.bios.videoCalls.empty());
}

INSTANTIATE_TEST_SUITE_P(StartUp, FontloadRefusal, testing::ValuesIn(startUpRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

}  // namespace
}  // namespace machine
