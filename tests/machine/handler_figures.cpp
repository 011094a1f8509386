/*
 * Runs each handler case on its own emulated PC: install the driver, type the held keys, then
 * trace a single key or INT 15h call and return its instruction count and peak stack use.
 */
#include "handler_figures.h"

namespace machine {

using namespace scan;

const std::vector<HandlerCase> handlerCases = {
    {translatedPress, "right Alt + L", rightAltDown, l},
    {translatedPress, "right Alt + Shift + L", join({rightAltDown, {leftShift}}), l},
    {untranslatedPress, "L", {}, l},
    {untranslatedPress, "right Alt + Q", rightAltDown, q},
    {untranslatedPress, "left Alt + L", {alt}, l},
    {untranslatedPress, "right Alt + F1", rightAltDown, f1},
    {keyRelease, "L, right Alt held", join({rightAltDown, {l}}), release(l)},
    {keyRelease, "L", {l}, release(l)},
    {chainedCall, "INT 15h AX=8800h", {}, std::nullopt, 0x8800},
    {chainedCall, "INT 15h AX=8800h, right Alt held", rightAltDown, std::nullopt, 0x8800},
};

// Indexed by HandlerPath, so the rows must keep the enum's order: chainedCall is 3 and picks the
// limit of 40.
const HandlerBudget handlerBudgets[handlerPaths] = {
    {"translated press", 84}, {"untranslated press", 60}, {"release", 60}, {"chained AH=88h call", 40}};

std::optional<HandlerFigures> measureHandler(const HandlerCase& c, std::string* failure)
{
    KeydrvMachine m;
    const ProgramRun install = m.runKeydrv();
    if (install.end != ProgramEnd::keepResident || m.type(c.held) != Outcome::reached) {
        if (failure)
            *failure = "KEYDRV.COM did not install: " + install.fault;
        return std::nullopt;
    }
    // Starts only after the held keys are typed, so their passes through the handler stay out of
    // the figures.
    HandlerTrace trace(m.pc, install.psp);
    Outcome outcome;
    if (c.key) {
        outcome = m.type({*c.key});
    } else {
        Cpu cpu = m.idle();
        cpu.eax = c.ax;
        outcome = m.raise15(cpu);
    }
    // Without the entered check, a handler that was bypassed could yield figures that meet any
    // budget.
    if (outcome != Outcome::reached || !trace.entered) {
        if (failure)
            *failure = "the handler did not run through: " + m.pc.fault();
        return std::nullopt;
    }
    return HandlerFigures{long(trace.instructions), trace.peakStackBytes};
}

}  // namespace machine
