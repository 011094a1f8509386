#include "keydrv_machine.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace machine {

namespace {

u16 symbolOf(const std::map<std::string, u32>& symbols, const std::string& elf, const std::string& name)
{
    const auto symbol = symbols.find(name);
    if (symbol == symbols.end())
        throw std::runtime_error(elf + " has no symbol " + name);
    return u16(symbol->second);
}

}  // namespace

const std::vector<u8>& keydrvImage()
{
    static const std::vector<u8> image = readFile(KEYDRV_COM);
    return image;
}

u16 keydrvSymbol(const std::string& name)
{
    static const std::map<std::string, u32> symbols = readSymbols(KEYDRV_ELF);
    return symbolOf(symbols, KEYDRV_ELF, name);
}

const std::vector<u8>& hook15Image()
{
    static const std::vector<u8> image = readFile(HOOK15_COM);
    return image;
}

u16 hook15Symbol(const std::string& name)
{
    static const std::map<std::string, u32> symbols = readSymbols(HOOK15_ELF);
    return symbolOf(symbols, HOOK15_ELF, name);
}

namespace {

// The application's code: INT 15h, then the idle loop.
const std::vector<u8> applicationCode = {0xCD, 0x15, 0xEB, 0xFE};
constexpr u16 raiseAt = 0x0000, idleAt = 0x0002;

}  // namespace

KeydrvMachine::KeydrvMachine(MachineOptions options) : Machine(options)
{
    pc.write(linear(KeydrvMachine::applicationCode, 0), machine::applicationCode);
}

Cpu KeydrvMachine::idle() const
{
    Cpu cpu = {};
    cpu.cs = applicationCode;
    cpu.ip = idleAt;
    cpu.ds = cpu.es = applicationCode;
    cpu.ss = applicationStack;
    cpu.esp = 0xFFF0;
    cpu.eflags = 0x0202;
    return cpu;
}

Outcome KeydrvMachine::raise15(Cpu& cpu)
{
    cpu.cs = applicationCode;
    cpu.ip = raiseAt;
    pc.setRegisters(cpu);
    const Outcome outcome = pc.run({idleAt, applicationCode});
    cpu = pc.registers();
    return outcome;
}

Outcome KeydrvMachine::type(const std::vector<u8>& scanCodes)
{
    for (u8 code : scanCodes) {
        pc.setRegisters(idle());
        if (const Outcome outcome = bios.keyboardInterrupt(code); outcome != Outcome::reached)
            return outcome;
    }
    return Outcome::reached;
}

ResidentState KeydrvMachine::copyState(u16 psp) const
{
    const u32 at = linear(psp, keydrvSymbol("residentState"));
    return {pc.word(at), pc.word(at + 2), pc.word(at + 4)};
}

HandlerTrace::HandlerTrace(Pc& pc, u16 psp)
    : pc_(pc), begin_(linear(psp, 0)), end_(linear(psp, 0) + residentParagraphs * 16u)
{
    pc.onInstruction = [this](u32 address) { observe(address); };
    pc.onWrite = [this](u32 address, u32 size) {
        if (inside_)
            writes.push_back({address, size});
    };
}

HandlerTrace::~HandlerTrace()
{
    pc_.onInstruction = nullptr;
    pc_.onWrite = nullptr;
}

// The state after an instruction of the handler shows at the next
// instruction, wherever that is: so the FLAGS, CS and IP that the handler's
// INT pushes count, and what the BIOS then pushes does not.
void HandlerTrace::observe(u32 address)
{
    const bool wasInside = inside_;
    inside_ = address >= begin_ && address < end_;
    if (!inside_ && !wasInside)
        return;
    const Cpu cpu = pc_.registers();
    if (!entered) {
        entered = true;
        entrySs = cpu.ss;
        entrySp = cpu.sp();
    }
    if (cpu.ss == entrySs)
        peakStackBytes = std::max(peakStackBytes, int(int16_t(entrySp - cpu.sp())));
    if (inside_) {
        ++instructions;
        interruptsEnabled |= bool(cpu.eflags & IF);
    }
}

}  // namespace machine
