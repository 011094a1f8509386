// The resident handler of the real KEYDRV.COM, measured on the test PC:
// instructions from its first instruction to its IRET or far jump (the
// BIOS's not counted; PUSHAD is one, as for the CPU), the most bytes it
// takes of the interrupted program's stack below SP at entry (the FLAGS,
// CS and IP of its own INTs counted, what the BIOS pushes not), and the
// size of the file. Exits 1 when a figure is over its budget.

#include "keydrv_machine.h"
#include "scan_codes.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

using namespace machine;
using namespace machine::scan;

namespace {

enum Path { translatedPress, untranslatedPress, release_, chainedCall, paths };

struct Case {
    Path path;
    const char* name;
    Codes held;             // typed first, not measured
    std::optional<u8> key;  // the keyboard interrupt measured; otherwise INT 15h
    u16 ax = 0;             // of that INT 15h
};

const Case cases[] = {
    {translatedPress, "right Alt + L", rightAltDown, l},
    {translatedPress, "right Alt + Shift + L", join({rightAltDown, {leftShift}}), l},
    {untranslatedPress, "L", {}, l},
    {untranslatedPress, "right Alt + Q", rightAltDown, q},
    {untranslatedPress, "left Alt + L", {alt}, l},
    {untranslatedPress, "right Alt + F1", rightAltDown, f1},
    {release_, "L, right Alt held", join({rightAltDown, {l}}), release(l)},
    {release_, "L", {l}, release(l)},
    {chainedCall, "INT 15h AX=8800h", {}, std::nullopt, 0x8800},
    {chainedCall, "INT 15h AX=8800h, right Alt held", rightAltDown, std::nullopt, 0x8800},
};

struct Budget {
    const char* name;
    long limit;
};
const Budget instructionBudgets[paths] = {
    {"translated press", 84}, {"untranslated press", 60}, {"release", 60}, {"chained AH=88h call", 40}};
constexpr long stackBudget = 96, sizeBudget = 2048;

struct Measured {
    uint64_t instructions;
    int stackBytes;
};

std::optional<Measured> measure(const Case& c)
{
    KeydrvMachine m;
    const ProgramRun install = m.runKeydrv();
    if (install.end != ProgramEnd::keepResident || m.type(c.held) != Outcome::reached) {
        std::fprintf(stderr, "%s: KEYDRV.COM did not install: %s\n", c.name, install.fault.c_str());
        return std::nullopt;
    }
    HandlerTrace trace(m.pc, install.psp);
    Outcome outcome;
    if (c.key) {
        outcome = m.type({*c.key});
    } else {
        Cpu cpu = m.idle();
        cpu.eax = c.ax;
        outcome = m.raise15(cpu);
    }
    if (outcome != Outcome::reached || !trace.entered) {
        std::fprintf(stderr, "%s: the handler did not run through: %s\n", c.name, m.pc.fault().c_str());
        return std::nullopt;
    }
    return Measured{trace.instructions, trace.peakStackBytes};
}

bool report(const char* figure, long value, long budget)
{
    const bool within = value <= budget;
    std::printf("  %-36s %6ld %8ld  %s\n", figure, value, budget, within ? "ok" : "OVER BUDGET");
    return within;
}

}  // namespace

int main()
{
    std::printf("KEYDRV.COM resident handler on the test PC\n\n");
    std::printf("  %-20s %-34s %12s %12s\n", "path", "case", "instructions", "stack bytes");
    long worst[paths] = {};
    long stack = 0;
    for (const Case& c : cases) {
        const std::optional<Measured> measured = measure(c);
        if (!measured)
            return 1;
        std::printf("  %-20s %-34s %12llu %12d\n", instructionBudgets[c.path].name, c.name,
                    static_cast<unsigned long long>(measured->instructions), measured->stackBytes);
        worst[c.path] = std::max(worst[c.path], long(measured->instructions));
        stack = std::max(stack, long(measured->stackBytes));
    }

    std::printf("\n  %-36s %6s %8s\n", "worst case", "figure", "budget");
    bool within = true;
    for (int path = 0; path < paths; ++path)
        within &= report((std::string(instructionBudgets[path].name) + ", instructions").c_str(), worst[path],
                         instructionBudgets[path].limit);
    within &= report("stack bytes", stack, stackBudget);
    within &= report("KEYDRV.COM bytes", long(keydrvImage().size()), sizeBudget);
    return within ? 0 : 1;
}
