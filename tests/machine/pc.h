// The test PC's processor and memory: Unicorn in real mode with the first
// megabyte and the high memory area, and the ROM of rom.S at F000:0000.
// Unicorn hands every INT to a hook and leaves the IVT alone, so the PC
// dispatches interrupts as the CPU does in real mode: FLAGS, CS and IP onto
// the stack, IF and TF clear, CS:IP from the vector.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

struct uc_struct;

// For FarPointer of platform/types.h, where lookup finds it.
std::ostream& operator<<(std::ostream& out, FarPointer p);

namespace machine {

// Every register a program can see, at full width.
struct Cpu {
    u32 eax, ebx, ecx, edx, esi, edi, ebp, esp, eflags;
    u16 ip, cs, ds, es, fs, gs, ss;

    u16 ax() const { return u16(eax); }
    u16 bx() const { return u16(ebx); }
    u16 cx() const { return u16(ecx); }
    u16 dx() const { return u16(edx); }
    u16 sp() const { return u16(esp); }
    u8 ah() const { return u8(eax >> 8); }
    u8 al() const { return u8(eax); }
    bool operator==(const Cpu&) const = default;
};
void PrintTo(const Cpu& cpu, std::ostream* out);

// The low word of a 32-bit register, the high half kept.
inline void setLow(u32& reg, u16 value) { reg = (reg & 0xFFFF0000) | value; }

enum Flag : u32 { CF = 0x0001, ZF = 0x0040, TF = 0x0100, IF = 0x0200, DF = 0x0400 };

inline u32 linear(u16 segment, u16 offset) { return u32(segment) * 16 + offset; }
inline u32 linear(FarPointer p) { return linear(p.segment, p.offset); }

// The processor the PC pretends to be. Unicorn is a 386 and more; for the
// older ones the PC shows FLAGS as their PUSHF stores it (the 8086 keeps
// bits 12-15 set, the 80286 in real mode keeps 12-14 clear) and stops a run
// at an instruction with a 386 prefix or a 0Fh opcode, and on the 8086 at
// one that came with the 80186.
enum class CpuModel { i386, i8086, i80286 };

enum class Outcome { reached, ended, faulted };
std::ostream& operator<<(std::ostream& out, Outcome outcome);

class Pc {
public:
    static constexpr u32 memorySize = 0x110000;
    static constexpr uint64_t instructionLimit = 5'000'000;  // per run

    explicit Pc(CpuModel model = CpuModel::i386);
    ~Pc();
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    u8 byte(u32 address) const;
    u16 word(u32 address) const;
    void setByte(u32 address, u8 value);
    void setWord(u32 address, u16 value);
    std::vector<u8> read(u32 address, u32 size) const;
    void write(u32 address, const std::vector<u8>& bytes);
    FarPointer vector(u8 number) const;
    void setVector(u8 number, FarPointer handler);

    // Between runs these are the whole state, but a run that a service
    // ended leaves CS:IP unreliable: set them before the next run. Inside a
    // service a change of CS, IP or FLAGS is not written: the ROM code
    // returns with IRET, with the frame's (see setFrameFlags).
    Cpu registers() const;
    void setRegisters(const Cpu& cpu);

    // For a ROM service entered by INT: the frame that the INT pushed, as
    // it lies at SS:SP when the ROM code does its OUT.
    FarPointer frameReturn() const;
    u16 frameFlags() const;
    void setFrameFlags(u16 flags);

    // Runs from CS:IP until execution arrives at `stop`.
    Outcome run(FarPointer stop);
    // Runs from CS:IP until a service ends the run.
    Outcome run();
    // Delivers interrupt `number` at CS:IP as the hardware does and runs
    // until it returns there.
    Outcome interrupt(u8 number);

    // For services: end the run, as planned or as a fault.
    void end();
    void fail(const std::string& reason);
    const std::string& fault() const { return fault_; }

    // An OUT or IN to `port` runs `service`; OUT's byte is in AL. The ROM's
    // services have ports below 100h, an adapter's registers above.
    void onOut(u16 port, std::function<void()> service) { outs_[port] = std::move(service); }
    void onIn(u16 port, std::function<u8()> service) { ins_[port] = std::move(service); }
    // The port of every service the ROM handed over, in order.
    std::vector<u8> servicesCalled;

    // Observers: every instruction, by its linear address, before it runs;
    // every write that the running code makes (not the PC's own).
    std::function<void(u32 address)> onInstruction;
    std::function<void(u32 address, u32 size)> onWrite;

private:
    Outcome runFrom(uint64_t until);
    void dispatch(u8 number);
    void push(u16 value);
    void step(u32 address, u32 size);
    void checkOlderCpu(u32 address, u32 size);
    void out(u32 port);
    u32 in(u32 port);

    friend struct PcHooks;

    uc_struct* uc_ = nullptr;
    CpuModel model_;
    bool running_ = false, ended_ = false, fixPushedFlags_ = false;
    std::string fault_;
    uint64_t executed_ = 0;
    u32 current_ = 0;  // the instruction being executed
    std::map<u16, std::function<void()>> outs_;
    std::map<u16, std::function<u8()>> ins_;
};

}  // namespace machine
