// The boundary between the two programs and the machine: the video BIOS and
// DOS services, and direct memory access. (The keyboard BIOS services that
// the INT 15h handler calls at interrupt time are in keyboard.h.) Each named
// operation is the register image of its service, held in registers (the
// compiler loads exactly the registers the service reads) and raised with a
// plain INT instruction, which is safe to re-enter. callInterrupt is the
// general form.
#pragma once

#include "registers.h"

// Loads AX..ES from `regs` (not FLAGS), raises software interrupt `vector`
// and stores AX..ES and FLAGS back into `regs`. It reaches the handler
// through the interrupt vector table exactly as INT does, so it needs no
// patched INT instruction and may be entered again while it is running.
extern "C" void callInterrupt(u8 vector, RegisterSet& regs);

// A register image with DS and ES set to the program's own segment, where
// every pointer the program hands a service points.
inline RegisterSet initialRegisters()
{
    RegisterSet regs = {};
    asm("movw %%ds, %0" : "=rm"(regs.ds));
    regs.es = regs.ds;
    return regs;
}

// Video BIOS, INT 10h, as every video service here is raised: AX to DX in
// and out, and BP loaded from `bp` for the services that read a table at
// ES:BP (ES is already ours: compiled code keeps ES equal to DS). The call
// keeps BP itself and gives up SI and DI, since some video BIOSes preserve
// neither.
ALWAYS_INLINE void callVideoBios(u16& ax, u16& bx, u16& cx, u16& dx, const void* bp = nullptr)
{
    const void* si = bp;
    void* di;
    asm volatile("pushw %%bp\n\tmovw %%si, %%bp\n\tint $0x10\n\tpopw %%bp"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(si), "=D"(di) : : "cc", "memory");
}

// AX=1100h: glyphs 00h-FEh, `height` bytes each, from ES:BP into
// character-generator block 0; character height and rows unchanged.
// Nothing comes back.
ALWAYS_INLINE void loadUserFont(const u8* glyphTable, u8 height)
{
    u16 ax = 0x1100, bx = u16(height << 8), cx = 0x00FF, dx = 0x0000;
    callVideoBios(ax, bx, cx, dx, glyphTable);
}

// AH=0Fh: the current video mode in AL (its bit 7, on some BIOSes, says the
// mode was set without clearing the screen), the columns in AH, the page in
// BH.
ALWAYS_INLINE u8 readVideoMode()
{
    u16 ax = 0x0F00, bx = 0x0000, cx = 0x0000, dx = 0x0000;
    callVideoBios(ax, bx, cx, dx);
    return u8(ax);
}

// AX=1A00h: the display combination, which only VGA and MCGA BIOSes know.
// They answer AL=1Ah with the active display's code in BL; any other BIOS
// leaves AL as it was.
struct DisplayCombination {
    bool known;
    u8 activeDisplay;
};

ALWAYS_INLINE DisplayCombination readDisplayCombination()
{
    u16 ax = 0x1A00, bx = 0x0000, cx = 0x0000, dx = 0x0000;
    callVideoBios(ax, bx, cx, dx);
    return {u8(ax) == 0x1A, u8(bx)};
}

// AH=12h BL=10h: EGA information, which EGA and later BIOSes know. They
// change BL (to the adapter's memory, 00h-03h); any other BIOS leaves it at
// 10h.
ALWAYS_INLINE bool answersEgaInformation()
{
    u16 ax = 0x1200, bx = 0x0010, cx = 0x0000, dx = 0x0000;
    callVideoBios(ax, bx, cx, dx);
    return u8(bx) != 0x10;
}

// DOS, INT 21h. A service that answers in ES gets ES put back: compiled code
// keeps ES equal to DS.
ALWAYS_INLINE FarPointer getVector(u8 interrupt)  // AH=35h -> ES:BX
{
    u16 offset, segment;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %1\n\tpopw %%es"
                 : "=b"(offset), "=r"(segment) : "a"(0x3500 | interrupt) : "cc");
    return {offset, segment};
}

ALWAYS_INLINE void setVector(u8 interrupt, FarPointer handler)  // AH=25h, DS:DX
{
    asm volatile("pushw %%ds\n\tmovw %w[segment], %%ds\n\tint $0x21\n\tpopw %%ds"
                 : : "a"(0x2500 | interrupt), "d"(handler.offset), [segment] "r"(handler.segment)
                 : "cc", "memory");
}

ALWAYS_INLINE FarPointer getListOfLists()  // AX=5200h -> ES:BX
{
    u16 offset, segment;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %1\n\tpopw %%es"
                 : "=b"(offset), "=r"(segment) : "a"(0x5200) : "cc");
    return {offset, segment};
}

// DOS 5 and later, AX=5802h and AX=5803h: whether the upper memory blocks
// are linked into the chain of memory control blocks. An older DOS answers
// both with carry set; one without upper memory reports them unlinked and
// refuses to link them. Neither changes anything.
struct UpperMemoryLink {
    bool known, linked;
};

ALWAYS_INLINE UpperMemoryLink getUpperMemoryLink()  // AX=5802h -> AL
{
    u16 ax = 0x5802;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : : "memory");
    return {!failed, u8(ax) != 0};
}

ALWAYS_INLINE void setUpperMemoryLink(bool linked)  // AX=5803h, BX=0000h or 0001h
{
    u16 ax = 0x5803;
    asm volatile("int $0x21" : "+a"(ax) : "b"(u16(linked)) : "cc", "memory");
}

// For a walk over the whole chain, upper memory included: links the blocks
// and returns the state before, which restoreUpperMemoryLink puts back.
ALWAYS_INLINE UpperMemoryLink linkUpperMemory()
{
    const UpperMemoryLink before = getUpperMemoryLink();
    if (before.known && !before.linked)
        setUpperMemoryLink(true);
    return before;
}

ALWAYS_INLINE void restoreUpperMemoryLink(UpperMemoryLink before)
{
    if (before.known && !before.linked)
        setUpperMemoryLink(false);
}

enum : u16 { standardOutput = 1 };

ALWAYS_INLINE void writeHandle(u16 handle, const char* bytes, u16 count)  // AH=40h, DS:DX
{
    u16 ax = 0x4000;
    asm volatile("int $0x21" : "+a"(ax) : "b"(handle), "c"(count), "d"(bytes) : "cc", "memory");
}

ALWAYS_INLINE void closeHandle(u16 handle)  // AH=3Eh
{
    u16 ax = 0x3E00;
    asm volatile("int $0x21" : "+a"(ax) : "b"(handle) : "cc", "memory");
}

[[noreturn]] ALWAYS_INLINE void keepResident(u8 exitCode, u16 paragraphs)  // AH=31h
{
    asm volatile("int $0x21" : : "a"(0x3100 | exitCode), "d"(paragraphs) : "memory");
    __builtin_unreachable();
}

[[noreturn]] ALWAYS_INLINE void terminate(u8 exitCode)  // AH=4Ch
{
    asm volatile("int $0x21" : : "a"(0x4C00 | exitCode) : "memory");
    __builtin_unreachable();
}

// Writes `text` to standard output, each LF as CR LF, in as few writes as
// its length allows (one for every message of the two programs).
void writeConsole(const char* text);

// A .COM program runs in the segment of its PSP.
ALWAYS_INLINE u16 ownPsp()
{
    u16 cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

// I/O ports, for the adapter's registers.
ALWAYS_INLINE u8 readPort(u16 port)
{
    u8 value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

ALWAYS_INLINE void writePort(u16 port, u8 value)
{
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

// A register of the VGA's Graphics Controller, through its index at 3CEh
// and its data at 3CFh, both readable on a VGA (an EGA's are write-only).
// The index goes back as it was, and no interrupt comes between: a handler
// that draws may be using the same index.
enum : u16 { graphicsControllerPort = 0x3CE };

ALWAYS_INLINE u8 readGraphicsController(u8 index)
{
    u16 flags;
    asm volatile("pushfw\n\tcli\n\tpopw %0" : "=r"(flags) : : "memory");
    const u8 indexBefore = readPort(graphicsControllerPort);
    writePort(graphicsControllerPort, index);
    const u8 value = readPort(graphicsControllerPort + 1);
    writePort(graphicsControllerPort, indexBefore);
    asm volatile("pushw %0\n\tpopfw" : : "r"(flags) : "cc", "memory");
    return value;
}

// Direct access to any byte or word of the first megabyte, through FS,
// which compiled code does not use. Host builds of the logic above them
// (the unit tests) link a memory image of their own instead.
#ifdef DOS_PROGRAM
ALWAYS_INLINE u8 readMemoryByte(u16 segment, u16 offset)
{
    u8 value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(value) : "r"(segment), "r"(u32(offset)) : "memory");
    return value;
}

ALWAYS_INLINE u16 readMemoryWord(u16 segment, u16 offset)
{
    u16 value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(value) : "r"(segment), "r"(u32(offset)) : "memory");
    return value;
}

ALWAYS_INLINE void writeMemoryWord(u16 segment, u16 offset, u16 value)
{
    asm volatile("movw %w0, %%fs\n\tmovw %1, %%fs:(%2)" : : "r"(segment), "r"(value), "r"(u32(offset)) : "memory");
}

#else
u8 readMemoryByte(u16 segment, u16 offset);
u16 readMemoryWord(u16 segment, u16 offset);
void writeMemoryWord(u16 segment, u16 offset, u16 value);
#endif
