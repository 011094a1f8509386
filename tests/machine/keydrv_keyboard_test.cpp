// Keystrokes through the BIOS keyboard interrupt with the driver resident:
// which letters come out, what the BIOS is left to do, and how the handler
// behaves while it runs.
#include "keydrv_test.h"

#include "keydrv/queries.h"

#include <optional>

namespace machine {
namespace {

using machine::PrintTo;

using namespace scan;

Codes strokes(std::initializer_list<u8> makes)
{
    Codes codes;
    for (u8 make : makes)
        codes = join({codes, stroke(make)});
    return codes;
}

Codes theNineKeys()
{
    Codes codes;
    for (const PolishKey& key : polishKeys)
        codes = join({codes, stroke(key.scanCode)});
    return codes;
}

struct Modifier {
    const char* name;
    Codes before, after;
    bool capital;
};

class KeydrvLetters : public InstalledKeydrv, public testing::WithParamInterface<Modifier> {};

// Right Alt held, each key pressed and let go: the letter alone reaches
// the buffer, with scan byte 00h; the BIOS stores nothing of its own.
TEST_P(KeydrvLetters, EachOfTheNineKeysTypesItsLetter)
{
    const Modifier& modifier = GetParam();
    for (const PolishKey& key : polishKeys) {
        SCOPED_TRACE(key.legend);
        m.bios.clearKeyboardBuffer();
        ASSERT_TRUE(type(join({modifier.before, withRightAlt(stroke(key.scanCode)), modifier.after})));
        EXPECT_EQ(m.bios.keyboardBuffer(), (std::vector<u16>{modifier.capital ? key.capital : key.small}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modifiers, KeydrvLetters,
    testing::Values(Modifier{"Alone", {}, {}, false},
                    Modifier{"LeftShift", {leftShift}, {release(leftShift)}, true},
                    Modifier{"RightShift", {rightShift}, {release(rightShift)}, true},
                    Modifier{"CapsLock", stroke(capsLock), stroke(capsLock), true},
                    Modifier{"ShiftAndCapsLock", join({stroke(capsLock), {rightShift}}),
                             join({{release(rightShift)}, stroke(capsLock)}), true},
                    Modifier{"BothCtrlKeys", {ctrl, extended, ctrl}, {extended, release(ctrl), release(ctrl)}, false}),
    [](const testing::TestParamInfo<Modifier>& info) { return info.param.name; });

struct Untouched {
    const char* name;
    Codes codes;
};

class KeydrvUntouched : public InstalledKeydrv, public testing::WithParamInterface<Untouched> {};

// The same keystrokes on the same PC without the driver are the measure.
TEST_P(KeydrvUntouched, TheBiosMakesOfTheseKeysWhatItWouldWithoutTheDriver)
{
    KeydrvMachine bare;
    ASSERT_TRUE(reached(bare.pc, bare.type(GetParam().codes)));
    ASSERT_FALSE(bare.bios.keyboardBuffer().empty());

    ASSERT_TRUE(type(GetParam().codes));
    EXPECT_EQ(m.bios.keyboardBuffer(), bare.bios.keyboardBuffer());
    for (u16 flags : {shiftFlagsByte, shiftKeysByte, keyboardStatusByte})
        EXPECT_EQ(m.pc.byte(linear(biosDataSegment, flags)), bare.pc.byte(linear(biosDataSegment, flags)));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeydrvUntouched,
    testing::Values(Untouched{"TheNineKeysAlone", theNineKeys()},
                    Untouched{"TheNineKeysWithShift", holding(leftShift, theNineKeys())},
                    Untouched{"TheNineKeysWithLeftAlt", holding(alt, theNineKeys())},
                    Untouched{"TheNineKeysWithCtrl", holding(ctrl, theNineKeys())},
                    Untouched{"OtherKeysWithRightAlt",
                              withRightAlt(join({strokes({q, v, 0x02, 0x39, f1}), {extended, up, extended, release(up)}}))},
                    Untouched{"RightCtrlWithL", join({{extended, ctrl}, stroke(l), {extended, release(ctrl)}})}),
    [](const testing::TestParamInfo<Untouched>& info) { return info.param.name; });

using KeydrvKeyboard = InstalledKeydrv;

TEST_F(KeydrvKeyboard, EveryRepeatedMakeCodeTypesOneMoreLetterAndReleasesTypeNothing)
{
    ASSERT_TRUE(type(withRightAlt({l, l, l, release(l), 0x1E, release(0x1E)})));
    EXPECT_EQ(m.bios.keyboardBuffer(), (std::vector<u16>{mazoviaCode(U'ł'), mazoviaCode(U'ł'), mazoviaCode(U'ł'), mazoviaCode(U'ą')}));
}

// The letter is lost, and the key is not handed on either: the BIOS gets
// 00h and has nothing to lose, where a key of its own is lost with a beep.
TEST_F(KeydrvKeyboard, WithTheBufferFullALetterIsLostAndItsKeyIsNotPassedOn)
{
    ASSERT_TRUE(type(join({strokes({0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19}),
                           strokes({0x1E, 0x1F, 0x20, 0x21, 0x22})})));
    const std::vector<u16> full = m.bios.keyboardBuffer();
    ASSERT_EQ(full.size(), 15u);  // the sixteen-word ring holds fifteen

    ASSERT_TRUE(type(withRightAlt(stroke(l))));
    EXPECT_EQ(m.bios.keyboardBuffer(), full);
    EXPECT_EQ(m.bios.lostKeystrokes, 0);

    Cpu cpu = m.idle();
    cpu.eax = 0x4F26;
    ASSERT_TRUE(type(rightAltDown));
    ASSERT_TRUE(raise15(cpu));
    EXPECT_EQ(cpu.ax(), 0x0000);

    ASSERT_TRUE(type(join({rightAltUp, stroke(l)})));
    EXPECT_EQ(m.bios.lostKeystrokes, 1);
}

struct Nesting {
    const char* name;
    int servicesBefore;  // INT 16h calls of the outer handler before the key arrives
    std::vector<u16> typed;
};

class KeydrvNesting : public InstalledKeydrv, public testing::WithParamInterface<Nesting> {};

// Right Alt + L, and right Alt + C arriving while the handler is inside one
// of its BIOS calls: the inner call runs through the same code and stack.
TEST_P(KeydrvNesting, AKeyArrivingInsideTheHandlersBiosCallIsTranslatedToo)
{
    ASSERT_TRUE(type(rightAltDown));
    m.bios.interruptKeyboardService(0x2E, GetParam().servicesBefore);
    ASSERT_TRUE(type({l, release(l), release(0x2E)}));
    EXPECT_EQ(m.bios.keyboardBuffer(), GetParam().typed);
}

INSTANTIATE_TEST_SUITE_P(Calls, KeydrvNesting,
                         testing::Values(Nesting{"DuringTheShiftStateRead", 0, {mazoviaCode(U'ć'), mazoviaCode(U'ł')}},
                                         Nesting{"DuringTheStore", 1, {mazoviaCode(U'ł'), mazoviaCode(U'ć')}}),
                         [](const testing::TestParamInfo<Nesting>& info) { return info.param.name; });

struct Traced {
    const char* name;
    Codes held;                  // typed before, untraced
    std::optional<u8> key;       // a keyboard interrupt; otherwise INT 15h AX=8800h
    std::vector<u16> biosCalls;  // AX of each INT 16h call, with CX of a store
};

class KeydrvHandlerRun : public InstalledKeydrv, public testing::WithParamInterface<Traced> {};

// Interrupt-time rules: IF never set, nothing written but the interrupted
// program's stack (below SP at entry), the keyboard BIOS called for the
// shift state first and for a store only when a letter is typed.
TEST_P(KeydrvHandlerRun, KeepsInterruptsOffWritesOnlyTheStackAndCallsOnlyTheKeyboardBios)
{
    const Traced& traced = GetParam();
    ASSERT_TRUE(type(traced.held));
    m.bios.keyboardCalls.clear();
    HandlerTrace trace(m.pc, psp);
    if (traced.key) {
        ASSERT_TRUE(type({*traced.key}));
    } else {
        Cpu cpu = m.idle();
        cpu.eax = 0x8800;
        ASSERT_TRUE(raise15(cpu));
    }

    ASSERT_TRUE(trace.entered);
    EXPECT_FALSE(trace.interruptsEnabled);
    const u32 stackTop = linear(trace.entrySs, trace.entrySp);
    for (const HandlerTrace::Write& write : trace.writes) {
        EXPECT_GE(write.address, stackTop - trace.peakStackBytes);
        EXPECT_LE(write.address + write.size, stackTop);
    }
    std::vector<u16> calls;
    for (const Cpu& call : m.bios.keyboardCalls) {
        calls.push_back(call.ax());
        if (call.ah() == 0x05)
            calls.push_back(call.cx());
    }
    EXPECT_EQ(calls, traced.biosCalls);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, KeydrvHandlerRun,
    testing::Values(Traced{"TranslatedPress", rightAltDown, l, {0x1200, 0x0500, mazoviaCode(U'ł')}},
                    Traced{"UntranslatedPress", {}, l, {0x1200}},
                    Traced{"Release", rightAltDown, release(l), {0x1200}},
                    Traced{"ChainedCall", rightAltDown, std::nullopt, {0x1200}}),
    [](const testing::TestParamInfo<Traced>& info) { return info.param.name; });

// After installation nothing beyond PSP + 200h paragraphs is the driver's:
// with all of it overwritten, the handler still types, answers and chains.
TEST_F(KeydrvKeyboard, WorksWithEverythingPastItsResidentParagraphsOverwritten)
{
    const u32 end = linear(u16(psp + residentParagraphs), 0);
    m.pc.write(end, std::vector<u8>(0xA0000 - end, 0xCC));

    for (const PolishKey& key : polishKeys) {
        SCOPED_TRACE(key.legend);
        m.bios.clearKeyboardBuffer();
        ASSERT_TRUE(type(join({withRightAlt(stroke(key.scanCode)), holding(leftShift, withRightAlt(stroke(key.scanCode)))})));
        EXPECT_EQ(m.bios.keyboardBuffer(), (std::vector<u16>{key.small, key.capital}));
    }

    EXPECT_EQ(query(presenceSignature), presenceAnswer);
    EXPECT_EQ(query(removalSignature), (QueryWords{biosInterrupt15.segment, biosInterrupt15.offset, psp}));

    Cpu chained = m.idle();
    chained.eax = 0x8800;
    ASSERT_TRUE(raise15(chained));
    EXPECT_EQ(m.bios.systemCalls.size(), 1u);
    EXPECT_EQ(chained.ah(), 0x86);
}

}  // namespace
}  // namespace machine
