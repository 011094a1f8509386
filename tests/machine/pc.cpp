#include "pc.h"

#include "rom.h"

#include <unicorn/unicorn.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <stdexcept>

namespace machine {

namespace {

std::string hex(u32 value, int digits = 4)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*Xh", digits, value);
    return text;
}

void check(uc_err error, const char* what)
{
    if (error != UC_ERR_OK)
        throw std::runtime_error(std::string(what) + ": " + uc_strerror(error));
}

// In the order of Cpu's fields.
const int cpuRegisters[] = {
    UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI,
    UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ESP, UC_X86_REG_EFLAGS, UC_X86_REG_IP,
    UC_X86_REG_CS,  UC_X86_REG_DS,  UC_X86_REG_ES,  UC_X86_REG_FS,  UC_X86_REG_GS,
    UC_X86_REG_SS,
};
constexpr int registerCount = int(std::size(cpuRegisters));
constexpr int generalRegisters = 9;  // EAX..EFLAGS, 32-bit; then 16-bit ones

}  // namespace

void PrintTo(const Cpu& c, std::ostream* out)
{
    *out << "EAX=" << hex(c.eax, 8) << " EBX=" << hex(c.ebx, 8) << " ECX=" << hex(c.ecx, 8)
         << " EDX=" << hex(c.edx, 8) << " ESI=" << hex(c.esi, 8) << " EDI=" << hex(c.edi, 8)
         << " EBP=" << hex(c.ebp, 8) << " ESP=" << hex(c.esp, 8) << " FLAGS=" << hex(c.eflags)
         << " CS:IP=" << hex(c.cs) << ":" << hex(c.ip) << " DS=" << hex(c.ds) << " ES=" << hex(c.es)
         << " FS=" << hex(c.fs) << " GS=" << hex(c.gs) << " SS=" << hex(c.ss);
}

std::ostream& operator<<(std::ostream& out, Outcome outcome)
{
    const char* names[] = {"reached", "ended", "faulted"};
    return out << names[int(outcome)];
}

struct PcHooks {
    static void interrupt(uc_engine*, uint32_t number, void* pc) { static_cast<Pc*>(pc)->dispatch(u8(number)); }
    static void code(uc_engine*, uint64_t address, uint32_t size, void* pc)
    {
        static_cast<Pc*>(pc)->step(u32(address), size);
    }
    static void write(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* pc)
    {
        Pc& self = *static_cast<Pc*>(pc);
        if (self.onWrite)
            self.onWrite(u32(address), u32(size));
    }
    static void out(uc_engine*, uint32_t port, int, uint32_t, void* pc) { static_cast<Pc*>(pc)->out(port); }
    static uint32_t in(uc_engine*, uint32_t port, int, void* pc) { return static_cast<Pc*>(pc)->in(port); }
};

Pc::Pc(CpuModel model) : model_(model)
{
    check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc_), "uc_open");
    check(uc_mem_map(uc_, 0, memorySize, UC_PROT_ALL), "uc_mem_map");
    const u32 rom = linear(romEntry(pcRom));
    write(rom, std::vector<u8>(pcRom, pcRomEnd));
    check(uc_mem_protect(uc_, rom, 0x10000, UC_PROT_READ | UC_PROT_EXEC), "uc_mem_protect");
    for (unsigned number = 0; number < 0x100; ++number)
        setVector(u8(number), romEntry(romUnexpected));

    uc_hook hook;
    check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(PcHooks::interrupt), this, 1, 0),
          "interrupt hook");
    check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(PcHooks::code), this, 1, 0), "code hook");
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(PcHooks::write), this, 1, 0),
          "write hook");
    check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(PcHooks::out), this, 1, 0, UC_X86_INS_OUT),
          "OUT hook");
    check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(PcHooks::in), this, 1, 0, UC_X86_INS_IN),
          "IN hook");
}

Pc::~Pc() { uc_close(uc_); }

u8 Pc::byte(u32 address) const { return read(address, 1)[0]; }

u16 Pc::word(u32 address) const
{
    const std::vector<u8> bytes = read(address, 2);
    return u16(bytes[0] | bytes[1] << 8);
}

void Pc::setByte(u32 address, u8 value) { write(address, {value}); }
void Pc::setWord(u32 address, u16 value) { write(address, {u8(value), u8(value >> 8)}); }

std::vector<u8> Pc::read(u32 address, u32 size) const
{
    std::vector<u8> bytes(size);
    check(uc_mem_read(uc_, address, bytes.data(), size), "uc_mem_read");
    return bytes;
}

void Pc::write(u32 address, const std::vector<u8>& bytes)
{
    check(uc_mem_write(uc_, address, bytes.data(), bytes.size()), "uc_mem_write");
}

FarPointer Pc::vector(u8 number) const { return {word(number * 4u), word(number * 4u + 2)}; }

void Pc::setVector(u8 number, FarPointer handler)
{
    setWord(number * 4u, handler.offset);
    setWord(number * 4u + 2, handler.segment);
}

Cpu Pc::registers() const
{
    uint32_t values[registerCount] = {};
    void* pointers[registerCount];
    for (int i = 0; i < registerCount; ++i)
        pointers[i] = &values[i];
    check(uc_reg_read_batch(uc_, const_cast<int*>(cpuRegisters), pointers, registerCount), "uc_reg_read");
    Cpu cpu;
    u32* wide = &cpu.eax;
    u16* narrow = &cpu.ip;
    for (int i = 0; i < registerCount; ++i) {
        if (i < generalRegisters)
            wide[i] = values[i];
        else
            narrow[i - generalRegisters] = u16(values[i]);
    }
    return cpu;
}

// Inside a service only what changed is written, and never CS, IP or
// FLAGS: the ROM code's IRET returns with the frame's.
void Pc::setRegisters(const Cpu& cpu)
{
    const Cpu before = running_ ? registers() : Cpu{};
    const u32 *wide = &cpu.eax, *wideBefore = &before.eax;
    const u16 *narrow = &cpu.ip, *narrowBefore = &before.ip;
    for (int i = 0; i < registerCount; ++i) {
        int reg = cpuRegisters[i];
        uint32_t value = i < generalRegisters ? wide[i] : narrow[i - generalRegisters];
        if (running_) {
            const u32 old = i < generalRegisters ? wideBefore[i] : narrowBefore[i - generalRegisters];
            if (value == old || reg == UC_X86_REG_IP || reg == UC_X86_REG_CS || reg == UC_X86_REG_EFLAGS)
                continue;
        }
        if (reg == UC_X86_REG_IP)
            reg = UC_X86_REG_EIP;  // no stale high half
        check(uc_reg_write(uc_, reg, &value), "uc_reg_write");
    }
}

FarPointer Pc::frameReturn() const
{
    const Cpu cpu = registers();
    return {word(linear(cpu.ss, cpu.sp())), word(linear(cpu.ss, u16(cpu.sp() + 2)))};
}

u16 Pc::frameFlags() const
{
    const Cpu cpu = registers();
    return word(linear(cpu.ss, u16(cpu.sp() + 4)));
}

void Pc::setFrameFlags(u16 flags)
{
    const Cpu cpu = registers();
    setWord(linear(cpu.ss, u16(cpu.sp() + 4)), flags);
}

Outcome Pc::run(FarPointer stop) { return runFrom(linear(stop)); }

Outcome Pc::run() { return runFrom(memorySize); }  // an address no code is at

Outcome Pc::interrupt(u8 number)
{
    const Cpu cpu = registers();
    dispatch(number);
    return run({cpu.ip, cpu.cs});
}

Outcome Pc::runFrom(uint64_t until)
{
    ended_ = fixPushedFlags_ = false;
    fault_.clear();
    executed_ = 0;
    const Cpu cpu = registers();
    running_ = true;
    const uc_err error = uc_emu_start(uc_, linear(cpu.cs, cpu.ip), until, 0, 0);
    running_ = false;
    if (error != UC_ERR_OK && fault_.empty())
        fault_ = std::string(uc_strerror(error)) + " at " + hex(current_, 5);
    if (!fault_.empty())
        return Outcome::faulted;
    if (ended_)
        return Outcome::ended;
    const Cpu now = registers();
    if (linear(now.cs, now.ip) == until)
        return Outcome::reached;
    fault_ = "stopped at " + hex(now.cs) + ":" + hex(now.ip) + " for no reason";
    return Outcome::faulted;
}

void Pc::end()
{
    ended_ = true;
    uc_emu_stop(uc_);
}

void Pc::fail(const std::string& reason)
{
    if (fault_.empty())
        fault_ = reason;
    uc_emu_stop(uc_);
}

void Pc::push(u16 value)
{
    uint32_t sp = 0, ss = 0;
    uc_reg_read(uc_, UC_X86_REG_SP, &sp);
    uc_reg_read(uc_, UC_X86_REG_SS, &ss);
    sp = u16(sp - 2);
    setWord(linear(u16(ss), u16(sp)), value);
    uc_reg_write(uc_, UC_X86_REG_SP, &sp);  // the high half of ESP stays
}

// Real mode: FLAGS, CS, IP of the next instruction; IF and TF clear.
void Pc::dispatch(u8 number)
{
    uint32_t flags = 0, cs = 0, ip = 0;
    uc_reg_read(uc_, UC_X86_REG_EFLAGS, &flags);
    uc_reg_read(uc_, UC_X86_REG_CS, &cs);
    uc_reg_read(uc_, UC_X86_REG_IP, &ip);
    push(u16(flags));
    push(u16(cs));
    push(u16(ip));
    flags &= ~u32(IF | TF);
    const FarPointer handler = vector(number);
    uint32_t segment = handler.segment, offset = handler.offset;
    uc_reg_write(uc_, UC_X86_REG_EFLAGS, &flags);
    uc_reg_write(uc_, UC_X86_REG_CS, &segment);
    uc_reg_write(uc_, UC_X86_REG_EIP, &offset);
}

void Pc::step(u32 address, u32 size)
{
    if (fixPushedFlags_) {
        fixPushedFlags_ = false;
        const Cpu cpu = registers();
        const u32 top = linear(cpu.ss, cpu.sp());
        const u16 flags = word(top);
        setWord(top, model_ == CpuModel::i8086 ? flags | 0xF000 : flags & ~0x7000);
    }
    current_ = address;
    if (++executed_ > instructionLimit)
        return fail("no end after " + std::to_string(instructionLimit) + " instructions, at " + hex(address, 5));
    if (model_ != CpuModel::i386)
        checkOlderCpu(address, size);
    if (onInstruction)
        onInstruction(address);
}

// Stops at an instruction that the 8086 or the 80286 does not have, and
// marks a PUSHF for its FLAGS to be shown as that processor stores them.
void Pc::checkOlderCpu(u32 address, u32 size)
{
    const std::vector<u8> bytes = read(address, size);
    u32 i = 0;
    while (i < size && (bytes[i] == 0x26 || bytes[i] == 0x2E || bytes[i] == 0x36 || bytes[i] == 0x3E ||
                        bytes[i] == 0xF0 || bytes[i] == 0xF2 || bytes[i] == 0xF3))
        ++i;
    const u8 opcode = i < size ? bytes[i] : 0;
    const bool i386Only = (opcode >= 0x64 && opcode <= 0x67) || opcode == 0x0F;
    const bool i186Up = (opcode >= 0x60 && opcode <= 0x62) || (opcode >= 0x68 && opcode <= 0x6F) ||
                        opcode == 0xC0 || opcode == 0xC1 || opcode == 0xC8 || opcode == 0xC9;
    if (i386Only || (model_ == CpuModel::i8086 && i186Up))
        return fail("an instruction this processor lacks at " + hex(address, 5));
    if (opcode == 0x9C)
        fixPushedFlags_ = true;
}

void Pc::out(u32 port)
{
    const auto service = outs_.find(u16(port));
    if (service == outs_.end())
        return fail("OUT to port " + hex(port, 2) + " at " + hex(current_, 5));
    if (port <= 0xFF)
        servicesCalled.push_back(u8(port));
    service->second();
}

u32 Pc::in(u32 port)
{
    const auto service = ins_.find(u16(port));
    if (service == ins_.end()) {
        fail("IN from port " + hex(port, 2) + " at " + hex(current_, 5));
        return 0xFF;
    }
    return service->second();
}

}  // namespace machine

std::ostream& operator<<(std::ostream& out, FarPointer p)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04Xh:%04Xh", p.segment, p.offset);
    return out << text;
}
