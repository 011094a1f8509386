// The entry points of rom.S, the test PC's BIOS and DOS.
#pragma once

#include "platform/types.h"

#include <vector>

extern "C" const u8 pcRom[], pcRomEnd[];
extern "C" const u8 romUnexpected[], romKeyboardInterrupt[], romVideo[], romSystem[], romKeyboard[];
extern "C" const u8 romProgramEnd[], romDos[], romForeign[];

namespace machine {

inline constexpr u16 romSegment = 0xF000;

inline FarPointer romEntry(const u8* entry) { return {u16(entry - pcRom), romSegment}; }

}  // namespace machine
