// The test PC's DOS: a chain of memory control blocks in memory, a .COM
// loaded the way DOS 2 and later load one (an environment block and a
// program block, each with its MCB and owned by the new PSP), the INT 21h
// services the two programs use, INT 20h, and standard output that the
// shell may redirect to a file. It records every call a program makes.
//
// With upper memory it is DOS 5's layout: the last conventional block, at
// the top of conventional memory and owned by DOS, spans the adapter area
// up to the upper memory blocks. While they are unlinked (as DOS keeps them
// unless asked, AX=5803h) its signature is 'Z' and the chain ends there;
// LOADHIGH links them for the load and unlinks them again.
#pragma once

#include "pc.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace machine {

struct MemoryBlock {
    u16 mcb;
    u8 signature;  // 'M', or 'Z' for the last block
    u16 owner;     // PSP segment, 0000h when free
    u16 size;      // paragraphs, the MCB not counted
    bool operator==(const MemoryBlock&) const = default;
};
void PrintTo(const MemoryBlock& block, std::ostream* out);

struct Write {
    u8 function;  // 40h, or 09h ('$'-terminated, to standard output)
    u16 handle;
    u16 count;    // CX of AH=40h; the length of the text of AH=09h
    std::string bytes;
};

enum class ProgramEnd { none, int20, terminate, keepResident };  // none: it never ended

struct ProgramRun {
    Outcome outcome = Outcome::faulted;
    std::string fault;
    u16 psp = 0;
    std::vector<Cpu> calls;  // INT 21h, the registers as they came
    std::vector<Write> writes;
    std::string screen;      // what reached the console
    // With standard output redirected: the file as the shell finds it after
    // the run. DOS records its size when the last handle to it is closed.
    std::optional<std::string> file;
    ProgramEnd end = ProgramEnd::none;
    u8 exitCode = 0;
    u16 residentParagraphs = 0;  // DX of AH=31h

    std::vector<u8> functions() const;  // AH of every INT 21h call, in order
};

class Dos {
public:
    static constexpr u16 dataSegment = 0x0070;  // DOS's own data, the list of lists in it
    static constexpr u16 listOfListsOffset = 0x0026;

    static constexpr u16 upperMemoryMcb = 0xC7FF, upperMemoryEnd = 0xD000;

    explicit Dos(Pc& pc, u8 majorVersion = 5, u16 memoryTop = 0xA000, bool upperMemory = false);

    // Loads the image as the shell's child and runs it until it ends: the
    // command line is the program's name, then its command tail, if any;
    // `loadHigh` as LOADHIGH does, into upper memory, both blocks.
    ProgramRun run(const std::vector<u8>& image, const std::string& commandLine = "PROGRAM.COM",
                   bool redirectOutput = false, bool loadHigh = false);

    u16 firstMcb() const;
    MemoryBlock block(u16 mcb) const;
    // From the first MCB on, as far as the signatures are sound: while
    // upper memory is unlinked, conventional memory only.
    std::vector<MemoryBlock> chain() const;
    // The chain and, unlinked or not, the upper memory blocks.
    std::vector<MemoryBlock> allBlocks() const;
    bool upperMemoryLinked() const;
    void linkUpperMemory(bool linked);
    bool chainIntact() const;
    u16 shellPsp() const { return shellPsp_; }
    u16 environmentParagraphs(const std::string& name) const;
    u16 largestFreeBlock();

    // As AH=48h (first fit) and AH=49h: the segment of the block, after its MCB.
    std::optional<u16> allocate(u16 paragraphs, u16 owner);
    void release(u16 segment);

private:
    struct OpenFile {
        bool console;
        std::string contents;
    };
    using Handles = std::array<std::shared_ptr<OpenFile>, 20>;
    struct Process {
        u16 psp;
        ProgramRun* run;
        Handles handles;
    };

    void setBlock(const MemoryBlock& block);
    void joinFreeBlocks();
    // As allocate and largestFreeBlock, with the blocks from `lowestMcb` on.
    std::optional<u16> allocateFrom(u16 lowestMcb, u16 paragraphs, u16 owner);
    u16 largestFreeBlockFrom(u16 lowestMcb);
    void upperMemoryService(Cpu& cpu);
    void split(MemoryBlock block, u16 paragraphs);
    std::vector<u8> environment(const std::string& name) const;
    void buildPsp(u16 psp, u16 environment, u16 memoryEnd, const std::string& tail);

    void service();
    void programEnd();
    void write(u8 function, u16 handle, std::string bytes, u16 count);
    void terminate(ProgramEnd end, u8 exitCode);
    void setCarry(bool on);

    Pc& pc_;
    u8 version_;
    u16 memoryTop_;
    bool upperMemory_;
    u16 shellPsp_;
    std::optional<Process> current_;
    std::vector<Handles> residentHandles_;  // a resident program keeps its handles open
};

}  // namespace machine
