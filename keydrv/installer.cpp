// KEYDRV.COM's main procedure: every run toggles the driver. With no copy
// resident it installs the INT 15h handler and stays resident; with one, it
// frees that copy's memory and puts back the vector the copy replaced,
// unless that would cut out a program that hooked INT 15h after the copy.

#include "memory_blocks.h"
#include "queries.h"

#include "platform/services.h"

extern "C" void keyboardInterceptHandler();  // platform/interrupt.S
// From the linker script: the end of code and data, and the paragraphs
// kept from the PSP on, which it checks that everything resident fits in.
extern "C" const u8 __image_end[], __resident_paragraphs[];

enum : u16 { imageStart = 0x100 };

static const char installMessage[] =
    "\nKeyboard driver Mazovia " MAZOVIA_VERSION ": right Alt + A C E L N O S X Z\nKeyb installed\n";
static const char removalMessage[] = "\nKeyb uninstalled\n";
static const char unknownCopyMessage[] = "\nKeyb not uninstalled: resident copy not recognised\n";
static const char hookedAfterMessage[] = "\nKeyb not uninstalled: another program hooked INT 15h after it\n";

static FarPointer handlerAddress(u16 segment)
{
    return {u16(reinterpret_cast<u32>(&keyboardInterceptHandler)), segment};
}

[[noreturn]] static void installDriver()
{
    const FarPointer previous = getVector(0x15);
    residentState.previousHandlerOffset = previous.offset;  // before the vector is set:
    residentState.previousHandlerSegment = previous.segment;  // the handler chains at once
    setVector(0x15, handlerAddress(ownPsp()));
    residentState.pspSegment = ownPsp();
    writeConsole(installMessage);
    closeHandle(standardOutput);  // a redirected message reaches its file; the copy holds no handle
    keepResident(0, u16(reinterpret_cast<u32>(__resident_paragraphs)));
}

// The answer comes from a copy of this very program: its PSP heads a block
// of its own, and the code and data there are ours byte for byte. The
// comparison covers the whole image, code and initialised data alike: the
// resident copy keeps all of it, since its linker script places everything
// up to the start of the zero-filled data below the kept paragraphs.
static bool isResidentCopy(const ResidentState& copy)
{
    if (!isProgramBlock(copy.pspSegment))
        return false;
    const u8* ours = reinterpret_cast<const u8*>(u32(imageStart));
    for (u16 offset = imageStart; ours != __image_end; ++offset, ++ours)
        if (readMemoryByte(copy.pspSegment, offset) != *ours)
            return false;
    return true;
}

[[noreturn]] static void refuseRemoval(const char* message)
{
    writeConsole(message);
    terminate(0);
}

// A program that hooked INT 15h after the copy chains to it through the
// vector the copy saved; putting that vector back would cut the program out.
static bool isFirstOnInterrupt15(const ResidentState& copy)
{
    return getVector(0x15) == handlerAddress(copy.pspSegment);
}

[[noreturn]] static void removeDriver()
{
    const ResidentState copy = queryRemoval();
    if (!isResidentCopy(copy))
        refuseRemoval(unknownCopyMessage);
    if (!isFirstOnInterrupt15(copy))
        refuseRemoval(hookedAfterMessage);
    // A copy loaded high has its blocks in upper memory, which the walk
    // reaches only while DOS links it into the chain.
    const UpperMemoryLink link = linkUpperMemory();
    const FarPointer lists = getListOfLists();
    freeBlocksOwnedBy(readMemoryWord(lists.segment, u16(lists.offset - 2)), copy.pspSegment);
    setVector(0x15, {copy.previousHandlerOffset, copy.previousHandlerSegment});
    restoreUpperMemoryLink(link);
    writeConsole(removalMessage);
    terminate(0);
}

int main()
{
    if (queryPresence())
        removeDriver();
    installDriver();
}
