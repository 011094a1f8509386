// KEYDRV.COM on the test PC, and the program that the keyboard interrupts:
// an application whose code and stack lie in upper memory, in segments of
// their own and out of DOS's reach.
#pragma once

#include "machine.h"

#include "keydrv/queries.h"

#include <vector>

namespace machine {

// The built programs and the offsets of their symbols: KEYDRV.COM, and
// HOOK15.COM, the test program that hooks INT 15h after it ("/K": and keeps
// function 4Fh to itself).
const std::vector<u8>& keydrvImage();
u16 keydrvSymbol(const std::string& name);
const std::vector<u8>& hook15Image();
u16 hook15Symbol(const std::string& name);

// The paragraphs the resident copy keeps from its PSP on, as its linker script sets them.
inline const u16 residentParagraphs = keydrvSymbol("__resident_paragraphs");

class KeydrvMachine : public Machine {
public:
    static constexpr u16 applicationCode = 0xD000, applicationStack = 0xE000;

    explicit KeydrvMachine(MachineOptions options = {});

    ProgramRun runKeydrv(bool redirectOutput = false)
    {
        return dos.run(keydrvImage(), "KEYDRV.COM", redirectOutput);
    }

    // The application at its idle loop.
    Cpu idle() const;
    // INT 15h raised by the application with these registers (its own
    // CS:IP are put in); afterwards `cpu` holds what came back.
    Outcome raise15(Cpu& cpu);
    // Keyboard interrupts while the application idles, one per scan code.
    Outcome type(const std::vector<u8>& scanCodes);

    // The ResidentState of the copy whose PSP is at `psp`.
    ResidentState copyState(u16 psp) const;
};

// Watches the resident copy at `psp` from its handler's first instruction
// on: the instructions run inside the copy's 200h paragraphs (the BIOS's
// are not), the deepest the stack went below SP at entry, counting what its
// own INTs push, whether it ever ran with IF set, and what it wrote.
class HandlerTrace {
public:
    HandlerTrace(Pc& pc, u16 psp);
    ~HandlerTrace();
    HandlerTrace(const HandlerTrace&) = delete;
    HandlerTrace& operator=(const HandlerTrace&) = delete;

    bool entered = false;
    u16 entrySs = 0, entrySp = 0;
    uint64_t instructions = 0;
    int peakStackBytes = 0;
    bool interruptsEnabled = false;
    struct Write {
        u32 address, size;
    };
    std::vector<Write> writes;

private:
    void observe(u32 address);

    Pc& pc_;
    u32 begin_, end_;
    bool inside_ = false;
};

}  // namespace machine
