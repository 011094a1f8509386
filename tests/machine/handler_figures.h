// What the resident handler of the real KEYDRV.COM costs on the test PC,
// per path through it: instructions from its first instruction to its IRET
// or far jump (the BIOS's not counted; PUSHAD is one, as for the CPU), and
// the most bytes it takes of the interrupted program's stack below SP at
// entry (the FLAGS, CS and IP of its own INTs counted, what the BIOS pushes
// not). The figures do not depend on the machine's speed: the machine tests
// hold them to their budgets, and `make bench` prints them.
#pragma once

#include "keydrv_machine.h"
#include "scan_codes.h"

#include <optional>
#include <string>
#include <vector>

namespace machine {

enum HandlerPath { translatedPress, untranslatedPress, keyRelease, chainedCall, handlerPaths };

struct HandlerCase {
    HandlerPath path;
    const char* name;
    scan::Codes held;       // typed first, not measured
    std::optional<u8> key;  // the keyboard interrupt measured; otherwise INT 15h
    u16 ax = 0;             // of that INT 15h
};

extern const std::vector<HandlerCase> handlerCases;

struct HandlerBudget {
    const char* path;
    long instructions;
};
extern const HandlerBudget handlerBudgets[handlerPaths];
inline constexpr long handlerStackBudget = 96;

struct HandlerFigures {
    long instructions;
    long stackBytes;
};

// One run of the case on a fresh test PC with the driver installed; the
// reason when the handler did not run through.
std::optional<HandlerFigures> measureHandler(const HandlerCase& c, std::string* failure = nullptr);

}  // namespace machine
