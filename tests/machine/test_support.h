// What the suites of both programs share: assertions on runs, readable
// names for parameterised cases, and the start-up's refusals.
#pragma once

#include "machine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

namespace machine {

// The cases of parameterised tests print as their names.
template <typename Case>
    requires std::is_convertible_v<decltype(Case::name), const char*>
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

inline testing::AssertionResult reached(const Pc& pc, Outcome outcome)
{
    if (outcome == Outcome::reached)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the run " << outcome << ": " << pc.fault();
}

inline testing::AssertionResult ended(const ProgramRun& run, ProgramEnd end)
{
    if (run.outcome == Outcome::ended && run.end == end)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the program did not end as expected: " << run.outcome << ", "
                                       << int(run.end) << ", " << run.fault;
}

// The start-up of both programs refuses DOS 1.x and CPUs before the 80386:
// a message with AH=09h, then INT 20h. On an older CPU the DOS version is
// not even asked.
struct Refusal {
    const char* name;
    MachineOptions options;
    std::string message;
    std::vector<u8> functions;  // INT 21h, before the INT 20h
};

inline const Refusal startUpRefusals[] = {
    {"Dos1", {CpuModel::i386, 1}, "Error MSDOS V1", {0x30, 0x09}},
    {"Cpu8086", {CpuModel::i8086}, "Error CPU 8086/286", {0x09}},
    {"Cpu80286", {CpuModel::i80286}, "Error CPU 8086/286", {0x09}},
};

// Refused as above, with one write and nothing of the program left in memory.
inline void expectRefused(const Machine& m, const ProgramRun& run, const Refusal& refusal)
{
    ASSERT_TRUE(ended(run, ProgramEnd::int20));
    EXPECT_EQ(run.functions(), refusal.functions);
    ASSERT_EQ(run.writes.size(), 1u);
    EXPECT_EQ(run.writes[0].function, 0x09);
    EXPECT_EQ(run.screen, refusal.message);
    for (const MemoryBlock& block : m.dos.chain())
        EXPECT_NE(block.owner, run.psp);
}

}  // namespace machine
