/*
 * Gives a Pc enough of DOS to load a .COM image, run it and report what it did. The constructor
 * sets the vectors and port handlers and writes the memory control blocks into the PC's own
 * memory, which holds the only copy of the chain, so each walk reads it afresh and sees what a
 * program changed. run() allocates, builds the PSP, fills current_ and starts the PC; port writes
 * then bring control to service() or programEnd(), which record into the ProgramRun behind
 * current_ until terminate() ends the run. Both handlers need current_, which is set only around
 * pc_.run().
 */
#include "dos.h"

#include "rom.h"
#include "rom_ports.h"

#include <algorithm>
#include <cstdio>

namespace machine {

namespace {

// DOS's own block, the shell's program block and its environment, then
// everything else free.
constexpr u16 firstMcbSegment = 0x0100, shellMcb = 0x0200, shellEnvironmentMcb = 0x0300, freeMcb = 0x0310;
// Nonzero, so the allocator passes over DOS's blocks, and below the first MCB, so that it matches
// no PSP in the chain.
constexpr u16 dosOwner = 0x0008;
constexpr u16 unclaimed = 0xFFFF;  // owner while a load is still being set up
constexpr u16 invalidHandle = 0x0006;

// Low byte first, as the x86 reads it: 1234h is stored as 34h 12h. The caller makes sure that at +
// 1 is inside the vector.
void putWord(std::vector<u8>& bytes, size_t at, u16 value)
{
    bytes[at] = u8(value);
    bytes[at + 1] = u8(value >> 8);
}

}  // namespace

void PrintTo(const MemoryBlock& b, std::ostream* out)
{
    // The text takes 36 characters, so it fits with its terminating NUL.
    char text[64];
    std::snprintf(text, sizeof text, "MCB %04Xh '%c' owner %04Xh size %04Xh", b.mcb, b.signature, b.owner, b.size);
    *out << text;
}

std::vector<u8> ProgramRun::functions() const
{
    std::vector<u8> ahs;
    for (const Cpu& call : calls)
        ahs.push_back(call.ah());
    return ahs;
}

Dos::Dos(Pc& pc, u8 majorVersion, u16 memoryTop, bool upperMemory)
    : pc_(pc), version_(majorVersion), memoryTop_(memoryTop), upperMemory_(upperMemory), shellPsp_(shellMcb + 1)
{
    pc.setVector(0x20, romEntry(romProgramEnd));
    pc.setVector(0x21, romEntry(romDos));
    pc.onOut(PORT_DOS, [this] { service(); });
    pc.onOut(PORT_PROGRAM_END, [this] { programEnd(); });

    // The list of lists: the word before it names the first MCB; what it
    // starts with is a far pointer that is no MCB at all.
    std::vector<u8> data(0x100, 0xFF);
    putWord(data, listOfListsOffset - 2, firstMcbSegment);
    putWord(data, listOfListsOffset, 0x00C0);
    putWord(data, listOfListsOffset + 2, dataSegment);
    pc.write(linear(dataSegment, 0), data);

    // Each size is the distance to the next MCB less the paragraph of the MCB itself: 0200h -
    // 0100h - 1 = 00FFh, and chain() gets back to 0200h as 0100h + 1 + 00FFh. The four constants
    // must stay in ascending order.
    setBlock({firstMcbSegment, 'M', dosOwner, shellMcb - firstMcbSegment - 1});
    setBlock({shellMcb, 'M', shellPsp_, shellEnvironmentMcb - shellMcb - 1});
    setBlock({shellEnvironmentMcb, 'M', shellPsp_, freeMcb - shellEnvironmentMcb - 1});
    if (upperMemory) {
        // With memoryTop at A000h this MCB lies at 9FFFh and its block is C7FFh - 9FFFh - 1 =
        // 27FFh paragraphs long, so the step after it lands on upperMemoryMcb. Its 'Z' starts the
        // machine unlinked; linkUpperMemory() changes that one byte.
        const u16 lastConventionalMcb = u16(memoryTop - 1);
        setBlock({freeMcb, 'M', 0x0000, u16(lastConventionalMcb - freeMcb - 1)});
        setBlock({lastConventionalMcb, 'Z', dosOwner, u16(upperMemoryMcb - lastConventionalMcb - 1)});
        setBlock({upperMemoryMcb, 'Z', 0x0000, u16(upperMemoryEnd - upperMemoryMcb - 1)});
    } else {
        setBlock({freeMcb, 'Z', 0x0000, u16(memoryTop - freeMcb - 1)});
    }
    // The shell is its own parent, since buildPsp() enters shellPsp_ as the parent in every PSP.
    // Its memory ends where the MCB of its environment begins.
    buildPsp(shellPsp_, shellEnvironmentMcb + 1, shellEnvironmentMcb, "");
    pc.write(linear(shellEnvironmentMcb + 1, 0), environment("COMMAND.COM"));
}

u16 Dos::firstMcb() const { return pc_.word(linear(dataSegment, listOfListsOffset - 2)); }

// Reads the five bytes in use of an MCB: signature at 0, owner at 1, size at 3. The signature is
// not checked here; chain() does that.
MemoryBlock Dos::block(u16 mcb) const
{
    return {mcb, pc_.byte(linear(mcb, 0)), pc_.word(linear(mcb, 1)), pc_.word(linear(mcb, 3))};
}

void Dos::setBlock(const MemoryBlock& b)
{
    pc_.setByte(linear(b.mcb, 0), b.signature);
    pc_.setWord(linear(b.mcb, 1), b.owner);
    pc_.setWord(linear(b.mcb, 3), b.size);
}

std::vector<MemoryBlock> Dos::chain() const
{
    std::vector<MemoryBlock> blocks;
    // The 32-bit counter keeps a large size from wrapping back to low memory, and each step moves
    // on by at least one paragraph, so the walk ends even over damaged sizes.
    for (u32 mcb = firstMcb(); mcb < 0xFFFF;) {
        const MemoryBlock b = block(u16(mcb));
        if (b.signature != 'M' && b.signature != 'Z')
            break;
        blocks.push_back(b);
        if (b.signature == 'Z')
            break;
        mcb += 1u + b.size;
    }
    return blocks;
}

std::vector<MemoryBlock> Dos::allBlocks() const
{
    std::vector<MemoryBlock> blocks = chain();
    // Once linked, the upper blocks are already part of chain() and would be listed twice. The
    // walk here goes by address up to upperMemoryEnd, not by signature.
    if (upperMemory_ && !upperMemoryLinked()) {
        for (u32 mcb = upperMemoryMcb; mcb < upperMemoryEnd;) {
            const MemoryBlock b = block(u16(mcb));
            blocks.push_back(b);
            mcb += 1u + b.size;
        }
    }
    return blocks;
}

// Without upper memory the paragraph below memoryTop is no MCB but the inside of a block, where a
// program may have left an 'M'; hence the test of upperMemory_ first.
bool Dos::upperMemoryLinked() const { return upperMemory_ && block(u16(memoryTop_ - 1)).signature == 'M'; }

void Dos::linkUpperMemory(bool linked)
{
    MemoryBlock last = block(u16(memoryTop_ - 1));
    last.signature = linked ? 'M' : 'Z';
    setBlock(last);
}

// A bad signature or a step past the end of memory stops chain() with an 'M' block as the last
// one, or with none at all if the first MCB is damaged.
bool Dos::chainIntact() const
{
    const std::vector<MemoryBlock> blocks = chain();
    return !blocks.empty() && blocks.back().signature == 'Z';
}

// As DOS does before it allocates: neighbouring free blocks become one.
void Dos::joinFreeBlocks()
{
    std::vector<MemoryBlock> blocks = chain();
    for (size_t i = 0; i + 1 < blocks.size();) {
        // The index moves on only when the pair cannot be joined, so three free blocks in a row
        // end up as one.
        if (blocks[i].owner || blocks[i + 1].owner) {
            ++i;
            continue;
        }
        // The swallowed MCB becomes usable memory too: 10h and 20h paragraphs give 31h. Taking
        // over the second signature keeps the 'Z' at the end of the chain.
        blocks[i].size = u16(blocks[i].size + 1 + blocks[i + 1].size);
        blocks[i].signature = blocks[i + 1].signature;
        setBlock(blocks[i]);
        blocks.erase(blocks.begin() + long(i) + 1);
    }
}

// Cuts a block down and makes the rest a free block with an MCB of its own. A block at 0310h of
// 100h paragraphs, cut to 20h, leaves an MCB at 0331h with 100h - 20h - 1 = DFh. The rest inherits
// the signature, as it may now be the last block; one spare paragraph gives a free block of size
// 0.
void Dos::split(MemoryBlock b, u16 paragraphs)
{
    if (b.size <= paragraphs)
        return;
    setBlock({u16(b.mcb + 1 + paragraphs), b.signature, 0x0000, u16(b.size - paragraphs - 1)});
    setBlock({b.mcb, 'M', b.owner, paragraphs});
}

std::optional<u16> Dos::allocate(u16 paragraphs, u16 owner) { return allocateFrom(0x0000, paragraphs, owner); }

std::optional<u16> Dos::allocateFrom(u16 lowestMcb, u16 paragraphs, u16 owner)
{
    joinFreeBlocks();
    for (MemoryBlock b : chain()) {
        if (b.owner || b.size < paragraphs || b.mcb < lowestMcb)
            continue;
        b.owner = owner;
        // Needed although split() writes the block again: on an exact fit split() returns early
        // and the owner would be lost.
        setBlock(b);
        split(b, paragraphs);
        return u16(b.mcb + 1);
    }
    return std::nullopt;
}

// Expects the segment after the MCB, as allocate() returns it. Neighbouring free blocks stay apart
// until the next allocation or size query joins them.
void Dos::release(u16 segment)
{
    MemoryBlock b = block(u16(segment - 1));
    b.owner = 0x0000;
    setBlock(b);
}

u16 Dos::largestFreeBlock() { return largestFreeBlockFrom(0x0000); }

u16 Dos::largestFreeBlockFrom(u16 lowestMcb)
{
    // Joined first, so that the size reported is one that allocateFrom() can then grant in a
    // single block. With nothing free the result is 0.
    joinFreeBlocks();
    u16 largest = 0;
    for (const MemoryBlock& b : chain())
        if (!b.owner && b.mcb >= lowestMcb)
            largest = std::max(largest, b.size);
    return largest;
}

std::vector<u8> Dos::environment(const std::string& name) const
{
    // The NULs are added as characters because a literal converted to a string would stop at the
    // first one. The second NUL after PATH ends the list of variables.
    const std::string strings = std::string("COMSPEC=C:\\COMMAND.COM") + '\0' + "PATH=C:\\" + '\0' + '\0';
    const std::string path = "C:\\" + name + '\0';
    std::vector<u8> bytes(strings.begin(), strings.end());
    bytes.push_back(0x01);  // one string follows: the program's path
    bytes.push_back(0x00);
    bytes.insert(bytes.end(), path.begin(), path.end());
    return bytes;
}

// Rounded up to whole paragraphs: for PROGRAM.COM the block is 50 bytes long, and (50 + 15) / 16
// gives 4.
u16 Dos::environmentParagraphs(const std::string& name) const { return u16((environment(name).size() + 15) / 16); }

// The tail may have at most 126 characters: the CR then lands at FFh, the last byte of the PSP.
// run() cuts it to that length.
void Dos::buildPsp(u16 psp, u16 environment, u16 memoryEnd, const std::string& tail)
{
    std::vector<u8> bytes(0x100, 0x00);
    bytes[0x00] = 0xCD;  // INT 20h
    bytes[0x01] = 0x20;
    putWord(bytes, 0x02, memoryEnd);  // the first segment after the program's memory
    for (int i = 0; i < 3; ++i) {     // INT 22h, 23h, 24h as the program found them
        const FarPointer vector = pc_.vector(u8(0x22 + i));
        putWord(bytes, 0x0A + 4 * i, vector.offset);
        putWord(bytes, 0x0C + 4 * i, vector.segment);
    }
    putWord(bytes, 0x16, shellPsp_);
    // This table is for the program to read; the services go by current_->handles and do not look
    // at these bytes.
    const u8 handles[20] = {1, 1, 1, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::copy(std::begin(handles), std::end(handles), bytes.begin() + 0x18);
    putWord(bytes, 0x2C, environment);
    putWord(bytes, 0x32, 20);
    putWord(bytes, 0x34, 0x18);
    putWord(bytes, 0x36, psp);
    bytes[0x50] = 0xCD;  // INT 21h, RETF
    bytes[0x51] = 0x21;
    bytes[0x52] = 0xCB;
    for (size_t fcb : {0x5C, 0x6C})
        std::fill(bytes.begin() + long(fcb) + 1, bytes.begin() + long(fcb) + 12, ' ');
    bytes[0x80] = u8(tail.size());  // the command tail, CR after it
    std::copy(tail.begin(), tail.end(), bytes.begin() + 0x81);
    bytes[0x81 + tail.size()] = 0x0D;
    pc_.write(linear(psp, 0), bytes);
}

ProgramRun Dos::run(const std::vector<u8>& image, const std::string& commandLine, bool redirectOutput, bool loadHigh)
{
    const std::string name = commandLine.substr(0, commandLine.find(' '));
    // The tail keeps the blank before it: "PROGRAM.COM /x" gives the three characters " /x".
    // Without a blank the name is the whole line and the tail is empty.
    const std::string tail = commandLine.substr(name.size(), 126);
    ProgramRun run;
    if (!chainIntact()) {
        run.fault = "memory control blocks destroyed";
        return run;
    }
    const bool wasLinked = upperMemoryLinked();
    if (loadHigh)
        linkUpperMemory(true);
    const u16 lowestMcb = loadHigh ? upperMemoryMcb : 0x0000;
    const std::vector<u8> env = environment(name);
    // The environment comes first, as the program block then takes the whole of the largest free
    // block. The PSP that will own both is not known yet, but the owner must be nonzero already,
    // or the environment would count as free in the next search.
    const std::optional<u16> envSegment = allocateFrom(lowestMcb, environmentParagraphs(name), unclaimed);
    const u16 paragraphs = largestFreeBlockFrom(lowestMcb);
    const std::optional<u16> psp = allocateFrom(lowestMcb, paragraphs, unclaimed);
    if (loadHigh)
        linkUpperMemory(wasLinked);
    if (!envSegment || !psp || image.size() + 0x100 > paragraphs * 16u) {
        run.fault = "not enough memory";
        return run;
    }
    // Both blocks get the PSP as owner; terminate() finds what to free by that alone.
    for (u16 segment : {*envSegment, *psp}) {
        MemoryBlock b = block(u16(segment - 1));
        b.owner = *psp;
        setBlock(b);
    }
    pc_.write(linear(*envSegment, 0), env);
    buildPsp(*psp, *envSegment, u16(*psp + paragraphs), tail);
    pc_.write(linear(*psp, 0x100), image);
    run.psp = *psp;

    // CS = DS = ES = SS = PSP, IP = 100h, a 0000h word on top of the stack
    // so that a RET reaches the INT 20h at PSP:0000.
    Cpu start = {};
    start.cs = start.ds = start.es = start.ss = *psp;
    start.ip = 0x100;
    // From 1000h paragraphs on the stack starts at the top of the 64 KB segment, otherwise at the
    // end of the block: 800h paragraphs give 8000h - 2 = 7FFEh.
    start.esp = paragraphs >= 0x1000 ? 0xFFFE : paragraphs * 16u - 2;
    pc_.setWord(linear(*psp, start.sp()), 0x0000);
    start.eflags = 0x0202;
    start.ecx = 0x00FF;
    start.edx = *psp;
    start.esi = 0x100;
    start.edi = start.esp;
    start.ebp = 0x091C;
    pc_.setRegisters(start);

    Process process{*psp, &run, {}};
    const auto console = std::make_shared<OpenFile>(OpenFile{true, {}});
    // The first five handles share one OpenFile, so closing one of them leaves the others open.
    std::fill(process.handles.begin(), process.handles.begin() + 5, console);
    std::shared_ptr<OpenFile> redirection;
    if (redirectOutput)
        process.handles[1] = redirection = std::make_shared<OpenFile>(OpenFile{false, {}});
    // Moved, not copied: handles left behind in `process` would keep references to the redirected
    // file, and the use count below could not fall to 1.
    current_ = std::move(process);

    run.outcome = pc_.run();
    run.fault = pc_.fault();
    // Drops the handles of a program that stopped without terminate(), and must come before the
    // use count is read. A count above 1 then means that a resident program still holds the file,
    // which the shell sees as empty.
    current_.reset();
    if (redirection)  // the shell closes its own handle to the file
        run.file = redirection.use_count() == 1 ? redirection->contents : "";
    return run;
}

void Dos::setCarry(bool on) { pc_.setFrameFlags(on ? pc_.frameFlags() | CF : pc_.frameFlags() & ~CF); }

// Records the write, then appends the bytes to the console or the file. The handle must be below
// 20; AH=40h checks that, and AH=09h passes 1.
void Dos::write(u8 function, u16 handle, std::string bytes, u16 count)
{
    ProgramRun& run = *current_->run;
    run.writes.push_back({function, handle, count, bytes});
    const std::shared_ptr<OpenFile>& file = current_->handles[handle];
    (!file || file->console ? run.screen : file->contents) += bytes;
}

void Dos::service()
{
    if (!current_)
        return pc_.fail("INT 21h with no program running");
    // The services work on this copy, and their results reach the program through setRegisters()
    // at the end. Paths that fail or terminate return before that. The call is recorded before
    // anything in it changes.
    Cpu cpu = pc_.registers();
    current_->run->calls.push_back(cpu);
    const u8 function = cpu.ah();
    if (version_ < 2 && function > 0x2E) {  // not in DOS 1, which answers AL=00h
        setLow(cpu.eax, cpu.eax & 0xFF00);
        pc_.setRegisters(cpu);
        return;
    }
    switch (function) {
    case 0x09: {  // console output up to '$', through standard output
        std::string text;
        for (u16 at = cpu.dx(); pc_.byte(linear(cpu.ds, at)) != '$'; ++at) {
            // The offset wraps within the segment, so without this limit a text that lacks '$'
            // would be read round and round for ever.
            if (text.size() == 0xFFFF)
                return pc_.fail("AH=09h text without '$'");
            text += char(pc_.byte(linear(cpu.ds, at)));
        }
        write(0x09, 1, text, u16(text.size()));
        break;
    }
    case 0x25:
        pc_.setVector(cpu.al(), {cpu.dx(), cpu.ds});
        break;
    case 0x30:
        setLow(cpu.eax, version_);  // AL major, AH minor 00h
        setLow(cpu.ebx, 0x0000);
        setLow(cpu.ecx, 0x0000);
        break;
    case 0x31: {
        const u16 psp = current_->psp;
        current_->run->residentParagraphs = cpu.dx();
        // At least 6 paragraphs stay, whatever DX says, and the rest becomes a free block. A DX
        // beyond the block's size leaves it whole.
        split(block(u16(psp - 1)), std::max<u16>(cpu.dx(), 6));
        return terminate(ProgramEnd::keepResident, cpu.al());
    }
    case 0x35: {
        const FarPointer handler = pc_.vector(cpu.al());
        setLow(cpu.ebx, handler.offset);
        cpu.es = handler.segment;
        break;
    }
    case 0x3E: {
        const bool open = cpu.bx() < 20 && current_->handles[cpu.bx()];
        if (open)
            current_->handles[cpu.bx()].reset();
        else
            setLow(cpu.eax, invalidHandle);
        setCarry(!open);
        break;
    }
    case 0x40: {
        const std::vector<u8> bytes = pc_.read(linear(cpu.ds, cpu.dx()), cpu.cx());
        // The range is tested before the handle is used as an index. A write to a closed or
        // impossible handle is still recorded, but its bytes go nowhere.
        const bool open = cpu.bx() < 20 && current_->handles[cpu.bx()];
        if (open)
            write(0x40, cpu.bx(), std::string(bytes.begin(), bytes.end()), cpu.cx());
        else
            current_->run->writes.push_back({0x40, cpu.bx(), cpu.cx(), std::string(bytes.begin(), bytes.end())});
        setLow(cpu.eax, open ? cpu.cx() : invalidHandle);
        setCarry(!open);
        break;
    }
    case 0x4C:
        return terminate(ProgramEnd::terminate, cpu.al());
    case 0x52:
        setLow(cpu.ebx, listOfListsOffset);
        cpu.es = dataSegment;
        break;
    case 0x58:
        upperMemoryService(cpu);
        break;
    default: {
        char text[64];
        std::snprintf(text, sizeof text, "INT 21h AH=%02Xh is not served here", function);
        return pc_.fail(text);
    }
    }
    pc_.setRegisters(cpu);
}

// AX=5802h and AX=5803h, DOS 5 and later: the link of the upper memory
// blocks. Older versions know neither; without upper memory there is
// nothing to link.
void Dos::upperMemoryService(Cpu& cpu)
{
    // The query is answered without upper memory too, with AL=00h; setting the link needs upper
    // memory and a BX of 0 or 1. A refusal returns AX=0001h with carry set.
    const bool get = cpu.al() == 0x02, set = cpu.al() == 0x03 && cpu.bx() <= 1;
    const bool served = version_ >= 5 && (get || (set && upperMemory_));
    if (!served) {
        setLow(cpu.eax, 0x0001);
        return setCarry(true);
    }
    if (get)
        setLow(cpu.eax, u16((cpu.eax & 0xFF00) | upperMemoryLinked()));
    else
        linkUpperMemory(cpu.bx() == 1);
    setCarry(false);
}

void Dos::programEnd()
{
    if (!current_)
        return pc_.fail("INT 20h with no program running");
    // INT 20h finds its PSP through the caller's CS, so the return segment must be the PSP. A RET
    // to PSP:0000 meets this, as the INT 20h there runs in that segment.
    if (pc_.frameReturn().segment != current_->psp)
        return pc_.fail("INT 20h from outside the program's PSP segment");
    terminate(ProgramEnd::int20, 0);
}

void Dos::terminate(ProgramEnd end, u8 exitCode)
{
    ProgramRun& run = *current_->run;
    run.end = end;
    run.exitCode = exitCode;
    if (end == ProgramEnd::keepResident) {
        // The copy outlives current_, so files the resident program has open keep a reference
        // after the run.
        residentHandles_.push_back(current_->handles);
    } else {
        // Goes over allBlocks() rather than chain(), so that a program loaded high is freed
        // although upper memory is unlinked again by now.
        for (const MemoryBlock& b : allBlocks())
            if (b.owner == current_->psp)
                release(u16(b.mcb + 1));
        current_->handles = {};
    }
    pc_.end();
}

}  // namespace machine
