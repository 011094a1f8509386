// The test PC's BIOS: the keyboard (port 60h, the keyboard interrupt of
// rom.S, the BIOS data area with its 16-word ring buffer, INT 16h), the
// BIOS's own INT 15h, and behind INT 10h the video BIOS of one of five
// adapters with its character generator. It records every call that
// reaches it.
#pragma once

#include "pc.h"

#include <optional>
#include <vector>

namespace machine {

// The BIOS data area's keyboard bytes, at 0040h:offset.
enum KeyboardData : u16 {
    shiftFlagsByte = 0x17,     // bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt, 6 Caps Lock on
    shiftKeysByte = 0x18,      // bit 0 left Ctrl, 1 left Alt, 4-6 Scroll, Num, Caps Lock keys down
    bufferHeadWord = 0x1A,
    bufferTailWord = 0x1C,
    bufferStartWord = 0x80,
    bufferEndWord = 0x82,
    keyboardStatusByte = 0x96,  // bit 1 E0h came last, 2 right Ctrl, 3 right Alt, 4 enhanced keyboard
};
// and the video BIOS's bytes there
enum VideoData : u16 {
    videoModeByte = 0x49,
    textRowsByte = 0x84,            // the rows of text less one (EGA and later)
    characterHeightWord = 0x85,     // scan lines a character cell (EGA and later)
    egaMiscellaneousByte = 0x87,    // bit 3 the EGA is not the active display
};
inline constexpr u16 biosDataSegment = 0x0040;
inline constexpr u16 graphicsControllerPort = 0x3CE;  // the index; the data at 3CFh

// Each adapter's video BIOS answers only what that BIOS has. A service it
// lacks leaves every register as it was.
//   AX=1A00h, display combination: VGA and MCGA, AL=1Ah and in BL the
//     active display's code (08h VGA colour, 0Ch MCGA colour; 01h where an
//     MDA beside the VGA is the active one), in BH the other display's
//   0040:0087h bit 3: the EGA is not the active display (an MDA beside it)
//   AH=12h BL=10h, EGA information: EGA and VGA, BL the memory (03h, 256 KB)
//   AX=1100h, user font load: EGA and VGA into the character generator;
//     MCGA only into a font table in memory, which reaches its character
//     generator with AX=1103h
//   AH=0Fh, the current mode in AL (bit 7 set where it was set without
//     clearing the screen), 80 columns in AH, page 0 in BH: all of them
//   AX=1110h (BH lines), 1111h (14), 1112h (8), 1114h (16): a font of that
//     height, and the rows of text that fit: EGA and VGA
// A VGA's Graphics Controller answers at ports 3CEh and 3CFh; an EGA's
// registers cannot be read, and an IN from them stops the run.
enum class VideoAdapter { mda, cga, ega, vga, mcga, egaBesideActiveMda, vgaBesideActiveMda };

class Bios {
public:
    explicit Bios(Pc& pc, VideoAdapter adapter = VideoAdapter::vga);

    // The keyboard interrupt for one scan code, delivered at the CPU's CS:IP.
    Outcome keyboardInterrupt(u8 scanCode);
    // Holds back a keyboard interrupt until an INT 16h call has been
    // served, the next one or one `callsToSkip` later.
    void interruptKeyboardService(u8 scanCode, int callsToSkip = 0) { due_ = {scanCode, callsToSkip}; }

    // Keystrokes waiting, oldest first: scan byte << 8 | character byte.
    std::vector<u16> keyboardBuffer() const;
    void clearKeyboardBuffer();

    struct SystemCall {
        Cpu cpu;
        FarPointer returnAddress;
        u16 flags;  // as the INT pushed them
    };
    std::vector<SystemCall> systemCalls;  // INT 15h calls that reached the BIOS
    std::vector<Cpu> keyboardCalls;       // INT 16h
    std::vector<Cpu> videoCalls;          // INT 10h
    int lostKeystrokes = 0;               // the BIOS's own, to a full buffer: it beeps

    // What a mode set leaves: the mode in the BIOS data area, the cell height
    // of the adapter's own font for it and the rows that fit, and on a VGA
    // the Graphics Controller's Miscellaneous register (bit 0: graphics).
    // Modes above 13h, which no EGA or VGA BIOS of its own has, take
    // `extended` for what an SVGA BIOS would set.
    struct ExtendedMode {
        u8 height;
        bool graphics;
    };
    void setVideoMode(u8 mode, bool withoutClearing = false, ExtendedMode extended = {16, false});
    // What AX=1110h-1114h leave: cells `lines` tall, and the rows that fit.
    void setCharacterHeight(u8 lines);

    // The Graphics Controller: its index register and registers 00h-08h;
    // every IN from its data port is counted, and those with interrupts
    // enabled apart.
    u8 graphicsIndex = 0x00;
    u8 graphicsRegisters[9] = {};
    int graphicsWrites = 0, graphicsReads = 0, graphicsReadsWithInterrupts = 0;

    // Eight blocks of 256 glyphs; glyph slots are 32 bytes apart, as in plane 2.
    static constexpr u32 glyphSlot = 32, blockSize = 256 * glyphSlot;
    std::vector<u8> characterGenerator = std::vector<u8>(8 * blockSize);
    std::vector<u8> mcgaFontTable = std::vector<u8>(8 * blockSize);  // laid out as the generator

private:
    u8 data(u16 offset) const { return pc_.byte(linear(biosDataSegment, offset)); }
    void setData(u16 offset, u8 value) { pc_.setByte(linear(biosDataSegment, offset), value); }
    u16 dataWord(u16 offset) const { return pc_.word(linear(biosDataSegment, offset)); }
    void setDataWord(u16 offset, u16 value) { pc_.setWord(linear(biosDataSegment, offset), value); }
    void setBit(u16 offset, u8 bit, bool on) { setData(offset, on ? data(offset) | bit : data(offset) & ~bit); }

    void processScanCode(u8 code);
    u16 keystrokeFor(u8 key, bool extended) const;
    bool store(u16 keystroke);
    std::optional<u16> next(bool remove);
    void keyboardService();
    void systemService();
    void videoService();
    void loadFont(const Cpu& request, std::vector<u8>& glyphs) const;
    bool isEgaOrVga() const;
    bool isVga() const;

    Pc& pc_;
    VideoAdapter adapter_;
    bool modeSetWithoutClearing_ = false;
    u8 port60_ = 0;
    struct Due {
        u8 scanCode;
        int callsToSkip;
    };
    std::optional<Due> due_;
};

}  // namespace machine
