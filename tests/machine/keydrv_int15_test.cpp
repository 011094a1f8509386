// INT 15h raised by a program straight at the resident handler, over many
// random register images: every register and flag that comes back, what
// reached the BIOS, and what was stored.
#include "keydrv_test.h"

#include "keydrv/queries.h"

#include <random>

namespace machine {
namespace {

using machine::PrintTo;

enum class Words { random, presenceSignature, removalSignature, presenceSignatureSwapped, presenceAnswer };
enum class Answer { none, presence, removal };

struct Call {
    const char* name;
    u8 function;     // AH; every function but 4Fh goes on to the BIOS
    int scanCode;    // AL, -1 for a random one
    bool rightAlt;   // held while the call is made
    Words words;     // in BX, CX, DX
    u16 stored;      // the keystroke it stores, 0 for none
    Answer answer;
};

constexpr int imagesPerCall = 64;

QueryWords wordsFor(Words words, std::mt19937& random)
{
    switch (words) {
    case Words::presenceSignature:
        return presenceSignature;
    case Words::removalSignature:
        return removalSignature;
    case Words::presenceSignatureSwapped:
        return {presenceSignature.cx, presenceSignature.bx, presenceSignature.dx};
    case Words::presenceAnswer:
        return presenceAnswer;
    case Words::random:
        break;
    }
    return {u16(random()), u16(random()), u16(random())};
}

// Random 32-bit registers, ESP's high half included, and random flags;
// CF and DF take all four combinations in turn.
Cpu randomImage(const KeydrvMachine& m, std::mt19937& random, int index)
{
    Cpu cpu = m.idle();
    for (u32* reg : {&cpu.eax, &cpu.ebx, &cpu.ecx, &cpu.edx, &cpu.esi, &cpu.edi, &cpu.ebp})
        *reg = u32(random());
    // Any even SP; one in eight so low that the handler's frame wraps
    // around the end of the stack segment, as the pushes do. (A low SP of
    // 4n+2 is left out: there PUSHAD would write a dword across offset
    // FFFFh, which a real 386 refuses with a stack fault.)
    const u16 sp = index % 8 == 7 ? u16(random() % 0x0A * 4) : u16((random() % 0x8000) * 2);
    cpu.esp = (u32(random()) & 0xFFFF0000) | sp;
    cpu.ds = u16(random());
    cpu.es = u16(random());
    cpu.fs = u16(random());
    cpu.gs = u16(random());
    const u32 arithmetic = 0x08D4;  // PF AF ZF SF OF
    cpu.eflags = 0x0002 | (u32(random()) & (arithmetic | IF)) | (index & 1 ? u32(CF) : 0) | (index & 2 ? u32(DF) : 0);
    return cpu;
}

class KeydrvInt15 : public InstalledKeydrv, public testing::WithParamInterface<Call> {};

TEST_P(KeydrvInt15, EveryRegisterAndFlagComesBackAsExpected)
{
    const Call& call = GetParam();
    if (call.rightAlt) {
        ASSERT_TRUE(type(scan::rightAltDown));
    }
    const bool chained = call.function != 0x4F;
    const ResidentState state = m.copyState(psp);
    std::mt19937 random(0x4D617A);

    for (int image = 0; image < imagesPerCall; ++image) {
        SCOPED_TRACE("image " + std::to_string(image));
        Cpu sent = randomImage(m, random, image);
        setLow(sent.eax, u16(call.function << 8 | (call.scanCode < 0 ? random() & 0xFF : call.scanCode)));
        const QueryWords words = wordsFor(call.words, random);
        setLow(sent.ebx, words.bx);
        setLow(sent.ecx, words.cx);
        setLow(sent.edx, words.dx);
        m.bios.systemCalls.clear();
        m.bios.keyboardCalls.clear();
        m.bios.clearKeyboardBuffer();

        Cpu back = sent;
        ASSERT_TRUE(raise15(back));

        Cpu expected = sent;
        expected.ip = m.idle().ip;
        if (call.stored)
            setLow(expected.eax, 0x0000);
        if (chained) {  // what the BIOS answers to a function it does not have
            expected.eax = (expected.eax & ~0xFF00u) | 0x8600;
            expected.eflags |= CF;
        }
        if (call.answer == Answer::presence) {
            setLow(expected.ebx, presenceAnswer.bx);
            setLow(expected.ecx, presenceAnswer.cx);
            setLow(expected.edx, presenceAnswer.dx);
        } else if (call.answer == Answer::removal) {
            setLow(expected.ebx, state.previousHandlerSegment);
            setLow(expected.ecx, state.previousHandlerOffset);
            setLow(expected.edx, state.pspSegment);
        }
        EXPECT_EQ(back, expected);

        EXPECT_EQ(m.bios.keyboardBuffer(), call.stored ? std::vector<u16>{call.stored} : std::vector<u16>{});
        // The shift state first, on every call; a store only for a key.
        ASSERT_FALSE(m.bios.keyboardCalls.empty());
        EXPECT_EQ(m.bios.keyboardCalls[0].ax(), 0x1200);
        EXPECT_EQ(m.bios.keyboardCalls.size(), call.stored ? 2u : 1u);

        if (!chained) {
            EXPECT_TRUE(m.bios.systemCalls.empty());
            continue;
        }
        // The BIOS got the caller's registers, full width, with the
        // caller's return address and flags on the caller's stack.
        ASSERT_EQ(m.bios.systemCalls.size(), 1u);
        const Bios::SystemCall& seen = m.bios.systemCalls[0];
        Cpu arrived = sent;
        arrived.cs = romSegment;
        arrived.ip = seen.cpu.ip;
        setLow(arrived.esp, u16(sent.sp() - 6));
        arrived.eflags &= ~u32(IF | TF);
        EXPECT_EQ(seen.cpu, arrived);
        EXPECT_EQ(seen.returnAddress, (FarPointer{m.idle().ip, m.idle().cs}));
        EXPECT_EQ(seen.flags, u16(sent.eflags));
    }
}

const Call calls[] = {
    {"TranslatedKey", 0x4F, 0x26, true, Words::random, mazoviaCode(U'ł'), Answer::none},
    {"KeyWithoutRightAlt", 0x4F, 0x26, false, Words::random, 0, Answer::none},
    {"KeyOutsideTheTable", 0x4F, 0x10, true, Words::random, 0, Answer::none},
    {"Release", 0x4F, 0xA6, true, Words::random, 0, Answer::none},
    {"PresenceQuery", 0x4F, 0x00, true, Words::presenceSignature, 0, Answer::presence},
    {"RemovalQuery", 0x4F, 0x00, true, Words::removalSignature, 0, Answer::removal},
    {"PresenceQueryWithATranslatedKey", 0x4F, 0x26, true, Words::presenceSignature, mazoviaCode(U'ł'), Answer::presence},
    {"SignatureWordsInAnotherOrder", 0x4F, 0x00, true, Words::presenceSignatureSwapped, 0, Answer::none},
    {"PresenceAnswerSentAsAQuery", 0x4F, 0x00, true, Words::presenceAnswer, 0, Answer::none},
    {"Function88h", 0x88, -1, true, Words::random, 0, Answer::none},
    {"Function88hWithThePresenceSignature", 0x88, -1, true, Words::presenceSignature, 0, Answer::none},
    {"Function88hWithTheRemovalSignature", 0x88, -1, false, Words::removalSignature, 0, Answer::none},
    {"Function00h", 0x00, -1, true, Words::random, 0, Answer::none},
    {"Function4Eh", 0x4E, 0x26, true, Words::random, 0, Answer::none},
    {"Function50h", 0x50, 0x26, true, Words::random, 0, Answer::none},
    {"FunctionC0h", 0xC0, -1, false, Words::random, 0, Answer::none},
    {"FunctionFFh", 0xFF, -1, true, Words::random, 0, Answer::none},
};

INSTANTIATE_TEST_SUITE_P(Calls, KeydrvInt15, testing::ValuesIn(calls),
                         [](const testing::TestParamInfo<Call>& info) { return info.param.name; });

}  // namespace
}  // namespace machine
