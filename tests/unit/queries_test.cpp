/*
 * Tests both ends of the resident copy's query protocol, which passes its words in BX, CX and DX.
 * The requester's side runs against a fake callInterrupt that records the registers sent and puts
 * the prepared reply in their place. The responder's side needs no interrupt: its two functions
 * are called directly on three words. The fake's state is one global, so the fixture resets it
 * before each requester test.
 */
#include "keydrv/queries.h"

#include "platform/services.h"

#include <gtest/gtest.h>

namespace {

// What the machine answers to the one INT 15h a query raises.
struct FakeInterrupt15 {
    int calls = 0;
    RegisterSet sent = {};
    u16 replyBx, replyCx, replyDx, replyAx = 0x4F00, replyFlags = 0;
    bool echo = true;  // no copy resident: BX, CX, DX come back as sent
} machine;

}  // namespace

// Stands outside the unnamed namespaces to have external linkage, so that the query code links to
// this definition.
extern "C" void callInterrupt(u8 vector, RegisterSet& regs)
{
    ASSERT_EQ(vector, 0x15);
    ++machine.calls;
    // Saved before the reply overwrites regs, since the tests compare what was asked.
    machine.sent = regs;
    regs.ax = machine.replyAx;
    regs.flags = machine.replyFlags;
    if (!machine.echo) {
        regs.bx = machine.replyBx;
        regs.cx = machine.replyCx;
        regs.dx = machine.replyDx;
    }
}

namespace {

class Requester : public testing::Test {
protected:
    // Also sets echo back to true, so a test that prepares no reply sees a machine with no copy
    // resident.
    void SetUp() override { machine = {}; }
    static void reply(QueryWords words)
    {
        // Without this the words set below would be ignored and the query would get its own back.
        machine.echo = false;
        machine.replyBx = words.bx;
        machine.replyCx = words.cx;
        machine.replyDx = words.dx;
    }
};

TEST_F(Requester, PresenceQueryIsOneKeyboardInterceptOfScanCodeZeroWithTheSignature)
{
    EXPECT_FALSE(queryPresence());  // nothing answers: the signature comes back
    EXPECT_EQ(machine.calls, 1);
    EXPECT_EQ(machine.sent.ax, 0x4F00);
    EXPECT_EQ((QueryWords{machine.sent.bx, machine.sent.cx, machine.sent.dx}), presenceSignature);
}

TEST_F(Requester, PresenceNeedsAllThreeAnswerWordsAndIgnoresAxAndCarry)
{
    // Two of the three words are right here, with DX still the signature's; the next reply leaves
    // BX so instead.
    reply({presenceAnswer.bx, presenceAnswer.cx, presenceSignature.dx});
    EXPECT_FALSE(queryPresence());
    reply({presenceSignature.bx, presenceAnswer.cx, presenceAnswer.dx});
    EXPECT_FALSE(queryPresence());
    reply(presenceAnswer);
    // Carry set and an AX other than the 4F00h sent must not hide a copy whose three words are
    // right.
    machine.replyFlags = carryFlag;
    machine.replyAx = 0x8600;
    EXPECT_TRUE(queryPresence());
}

TEST_F(Requester, RemovalQueryReadsSegmentOffsetThenPsp)
{
    // Three different values, so that swapped registers would show: BX is the segment, CX the
    // offset, DX the PSP.
    reply({0xF000, 0xF859, 0x1234});
    const ResidentState copy = queryRemoval();
    EXPECT_EQ(machine.sent.ax, 0x4F00);
    EXPECT_EQ((QueryWords{machine.sent.bx, machine.sent.cx, machine.sent.dx}), removalSignature);
    EXPECT_EQ(copy.previousHandlerSegment, 0xF000);
    EXPECT_EQ(copy.previousHandlerOffset, 0xF859);
    EXPECT_EQ(copy.pspSegment, 0x1234);
}

struct Answered {
    QueryWords sent, expected;
};

TEST(Responder, AnswersExactlyTheTwoSignatures)
{
    // The fields run PSP, offset, segment, the reverse of the BX, CX, DX order in which the answer
    // gives them.
    const ResidentState state = {0x0A12, 0xE987, 0xF000};
    const Answered cases[] = {
        {presenceSignature, presenceAnswer},
        {removalSignature, {0xF000, 0xE987, 0x0A12}},
        // the signature's words in another order are not a query
        {{presenceSignature.cx, presenceSignature.bx, presenceSignature.dx},
         {presenceSignature.cx, presenceSignature.bx, presenceSignature.dx}},
        {{presenceSignature.bx, presenceSignature.cx, 0x0000}, {presenceSignature.bx, presenceSignature.cx, 0x0000}},
        // the presence answer is not answered again by the removal test
        {presenceAnswer, presenceAnswer},
        {{0x0000, 0x0000, 0x0000}, {0x0000, 0x0000, 0x0000}},
    };
    for (const Answered& c : cases) {
        // Working copies, because both functions change the words in place. They run one after the
        // other on the same words, so what the first answers must pass the second unchanged, and
        // words that are no query must come through both as sent.
        u16 bx = c.sent.bx, cx = c.sent.cx, dx = c.sent.dx;
        answerPresenceQuery(bx, cx, dx);
        answerRemovalQuery(bx, cx, dx, state);
        EXPECT_EQ((QueryWords{bx, cx, dx}), c.expected)
            << std::hex << c.sent.bx << ' ' << c.sent.cx << ' ' << c.sent.dx;
    }
}

}  // namespace
