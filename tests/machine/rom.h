// The entry points of rom.S, the test PC's BIOS and DOS, and of the
// resident program of interceptor.S.
#pragma once

#include "platform/types.h"

#include <vector>

extern "C" const u8 pcRom[], pcRomEnd[];
extern "C" const u8 romUnexpected[], romKeyboardInterrupt[], romVideo[], romSystem[], romKeyboard[];
extern "C" const u8 romProgramEnd[], romDos[], romForeign[];

extern "C" const u8 interceptorProgram[], interceptorProgramEnd[];
extern "C" const u8 interceptorPasses4F[], interceptorCalls[], interceptorHandler[];

namespace machine {

inline constexpr u16 romSegment = 0xF000;

inline FarPointer romEntry(const u8* entry) { return {u16(entry - pcRom), romSegment}; }

// The offset of `label` in the interceptor's segment, its PSP.
inline u16 interceptorOffset(const u8* label) { return u16(label - interceptorProgram + 0x100); }

// INTERCEPT.COM, passing function 4Fh on or keeping it.
inline std::vector<u8> interceptorImage(bool passes4F)
{
    std::vector<u8> image(interceptorProgram, interceptorProgramEnd);
    image[interceptorPasses4F - interceptorProgram] = passes4F;
    return image;
}

}  // namespace machine
