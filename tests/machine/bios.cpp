/*
 * Plays the BIOS of an emulated PC, with C++ standing behind interrupt vectors that point into
 * ROM. The constructor sets the vectors and hooks I/O ports; an access to a hooked port runs the
 * matching handler, which works on the emulated CPU's registers. A scan code is latched for port
 * 60h, INT 09h is raised, processScanCode turns the code into shift flags or a keystroke, and INT
 * 16h takes the keystroke out again. Shift state, ring buffer and video mode live in the emulated
 * BIOS data area, so programs run on the PC see and can change the same state as these methods.
 */
#include "bios.h"

#include "rom.h"
#include "rom_ports.h"

namespace machine {

namespace {

// Values repeat between the bytes (02h is left Shift, left Alt and the E0h mark), so a mask is
// only meaningful with the byte its row names.
enum : u8 {
    rightShift = 0x01, leftShift = 0x02, eitherCtrl = 0x04, eitherAlt = 0x08, capsLockOn = 0x40,  // 17h
    leftCtrl = 0x01, leftAlt = 0x02, capsLockKey = 0x40,                                           // 18h
    afterE0 = 0x02, rightCtrl = 0x04, rightAlt = 0x08, enhancedKeyboard = 0x10,                   // 96h
    egaInactive = 0x08,                                                                            // 87h
};

// The characters of the US layout, by make code, 00h-39h.
const char plainKeys[] = "\0\x1b" "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
const char shiftedKeys[] = "\0\x1b" "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";
constexpr u8 characterKeys = 0x3A;
// The extra 1 is the literal's closing NUL; a key left out of either table would shift all keys
// after it.
static_assert(sizeof plainKeys == characterKeys + 1 && sizeof shiftedKeys == characterKeys + 1);

// The end is exclusive: 20h bytes, 16 words. One word stays free to tell full from empty, so 15
// keystrokes fit.
constexpr u16 bufferStart = 0x1E, bufferEnd = 0x3E;

}  // namespace

// The port handlers capture `this`, so the object must stay at its address for as long as the Pc
// may run them.
Bios::Bios(Pc& pc, VideoAdapter adapter) : pc_(pc), adapter_(adapter)
{
    pc.setVector(0x09, romEntry(romKeyboardInterrupt));
    pc.setVector(0x10, romEntry(romVideo));
    pc.setVector(0x15, romEntry(romSystem));
    pc.setVector(0x16, romEntry(romKeyboard));
    setDataWord(bufferStartWord, bufferStart);
    setDataWord(bufferEndWord, bufferEnd);
    clearKeyboardBuffer();
    setData(keyboardStatusByte, enhancedKeyboard);
    if (adapter == VideoAdapter::egaBesideActiveMda)
        setData(egaMiscellaneousByte, egaInactive);
    setVideoMode(adapter == VideoAdapter::mda ? 0x07 : 0x03);

    pc.onIn(KEYBOARD_DATA_PORT, [this] { return port60_; });
    pc.onOut(PORT_KEYSTROKE, [this] { processScanCode(pc_.registers().al()); });
    pc.onOut(PORT_KEYBOARD, [this] { keyboardService(); });
    // Each poll uses up one skip. With callsToSkip 1 the first poll answers 0, the second puts the
    // code in port 60h and answers 1, and later ones answer 0 until another code is held back.
    pc.onIn(PORT_KEY_DUE, [this] {
        if (!due_ || due_->callsToSkip-- > 0)
            return u8(0);
        port60_ = due_->scanCode;
        due_.reset();
        return u8(1);
    });
    pc.onOut(PORT_SYSTEM, [this] { systemService(); });
    pc.onOut(PORT_VIDEO, [this] { videoService(); });
    if (isVga()) {
        pc.onOut(graphicsControllerPort, [this] { graphicsIndex = pc_.registers().al(); });
        pc.onIn(graphicsControllerPort, [this] { return graphicsIndex; });
        // Writes are counted even when the index is beyond 08h, where the value is dropped; reads
        // there give FFh.
        pc.onOut(graphicsControllerPort + 1, [this] {
            ++graphicsWrites;
            if (graphicsIndex < std::size(graphicsRegisters))
                graphicsRegisters[graphicsIndex] = pc_.registers().al();
        });
        pc.onIn(graphicsControllerPort + 1, [this] {
            ++graphicsReads;
            graphicsReadsWithInterrupts += (pc_.registers().eflags & IF) != 0;
            return graphicsIndex < std::size(graphicsRegisters) ? graphicsRegisters[graphicsIndex] : u8(0xFF);
        });
    }
}

bool Bios::isVga() const
{
    return adapter_ == VideoAdapter::vga || adapter_ == VideoAdapter::vgaBesideActiveMda;
}

bool Bios::isEgaOrVga() const
{
    return isVga() || adapter_ == VideoAdapter::ega || adapter_ == VideoAdapter::egaBesideActiveMda;
}

// The modes of the EGA and VGA BIOSes: text or graphics, and the height of
// the font each loads (the EGA's with its enhanced colour display).
namespace {
struct StandardMode {
    bool graphics;
    u8 egaHeight, vgaHeight;
};
constexpr StandardMode text{false, 14, 16}, lowGraphics{true, 8, 8}, egaGraphics{true, 14, 14},
    vgaGraphics{true, 16, 16};
constexpr StandardMode standardModes[0x14] = {
    text, text, text, text, lowGraphics, lowGraphics, lowGraphics, text,                    // 00h-07h
    lowGraphics, lowGraphics, lowGraphics, lowGraphics, lowGraphics, lowGraphics, lowGraphics,  // 08h-0Eh
    egaGraphics, egaGraphics, vgaGraphics, vgaGraphics, lowGraphics,                         // 0Fh-13h
};
// 400 lines of 16 make 25 rows in mode 03h, 350 of 14 the same on an EGA, and 480 of 16 make 30 in
// mode 12h.
constexpr u16 scanLines(bool vga, bool graphics, u8 mode) { return vga ? (graphics && mode >= 0x11 ? 480 : 400) : 350; }
}  // namespace

// Called directly: videoService does not act on AH=00h. For a mode above 13h `extended.height`
// must not be 0, as the scan lines are divided by it.
void Bios::setVideoMode(u8 mode, bool withoutClearing, ExtendedMode extended)
{
    const bool vga = isVga();
    const StandardMode standard = mode < std::size(standardModes) ? standardModes[mode]
                                                                  : StandardMode{extended.graphics, extended.height,
                                                                                 extended.height};
    modeSetWithoutClearing_ = withoutClearing;
    setData(videoModeByte, mode);
    setCharacterHeight(vga ? standard.vgaHeight : standard.egaHeight);
    // Has to follow setCharacterHeight, which stores a row count based on the text modes' scan
    // lines; this replaces it with the count for the mode being set.
    setData(textRowsByte, u8(scanLines(vga, standard.graphics, mode) / data(characterHeightWord) - 1));
    // the Miscellaneous register: graphics, memory at B8000h or B0000h (text) or A0000h
    graphicsRegisters[0x06] = standard.graphics ? 0x05 : mode == 0x07 ? 0x0A : 0x0E;
}

void Bios::setCharacterHeight(u8 lines)
{
    setDataWord(characterHeightWord, lines);
    // Height 0, which a program can pass in BH with AX=1110h, gives 0 here instead of a division
    // by zero. Eight lines give 49 on a VGA (50 rows) and 42 on an EGA (43 rows).
    setData(textRowsByte, u8(lines ? (isVga() ? 400 : 350) / lines - 1 : 0));
}

Outcome Bios::keyboardInterrupt(u8 scanCode)
{
    port60_ = scanCode;
    return pc_.interrupt(0x09);
}

// Walks from head to tail with the same wrap as store() and next(), and removes nothing.
std::vector<u16> Bios::keyboardBuffer() const
{
    std::vector<u16> keys;
    for (u16 at = dataWord(bufferHeadWord); at != dataWord(bufferTailWord);
         at = at + 2 == dataWord(bufferEndWord) ? dataWord(bufferStartWord) : at + 2)
        keys.push_back(dataWord(at));
    return keys;
}

void Bios::clearKeyboardBuffer()
{
    setDataWord(bufferHeadWord, bufferStart);
    setDataWord(bufferTailWord, bufferStart);
}

// What the second half of INT 09h does with the code that the keyboard
// intercept let through: shift keys into the flags, other keys into the buffer.
void Bios::processScanCode(u8 code)
{
    // Leaves before the E0h mark is cleared, so a prefix seen earlier still applies to the next
    // code.
    if (code == 0x00)
        return;
    // The prefix arrives as a code of its own, so the mark must outlast this call. Tested before
    // the release bit is split off, or E0h would pass for the release of key 60h.
    if (code == 0xE0) {
        setBit(keyboardStatusByte, afterE0, true);
        return;
    }
    const bool extended = data(keyboardStatusByte) & afterE0;
    setBit(keyboardStatusByte, afterE0, false);
    const bool down = !(code & 0x80);
    const u8 key = code & 0x7F;
    switch (key) {
    case 0x2A:  // E0h 2Ah is the keyboard's own fake shift
        if (!extended)
            setBit(shiftFlagsByte, leftShift, down);
        return;
    case 0x36:
        if (!extended)
            setBit(shiftFlagsByte, rightShift, down);
        return;
    case 0x1D:
        extended ? setBit(keyboardStatusByte, rightCtrl, down) : setBit(shiftKeysByte, leftCtrl, down);
        // Worked out from both keys, so that letting go of one Ctrl while the other is held leaves
        // the flag set. Alt below does likewise.
        setBit(shiftFlagsByte, eitherCtrl, (data(shiftKeysByte) & leftCtrl) || (data(keyboardStatusByte) & rightCtrl));
        return;
    case 0x38:
        extended ? setBit(keyboardStatusByte, rightAlt, down) : setBit(shiftKeysByte, leftAlt, down);
        setBit(shiftFlagsByte, eitherAlt, (data(shiftKeysByte) & leftAlt) || (data(keyboardStatusByte) & rightAlt));
        return;
    case 0x3A:
        // A held key repeats its press code; only the first press toggles, which is why the key's
        // own bit is updated after this test.
        if (down && !(data(shiftKeysByte) & capsLockKey))
            setData(shiftFlagsByte, data(shiftFlagsByte) ^ capsLockOn);
        setBit(shiftKeysByte, capsLockKey, down);
        return;
    }
    if (down && !store(keystrokeFor(key, extended)))
        ++lostKeystrokes;
}

// For the A key (1Eh): 1E61h plain, 1E41h with Shift, 1E01h with Ctrl, 1E00h with Alt.
u16 Bios::keystrokeFor(u8 key, bool extended) const
{
    const u16 scan = u16(key << 8);
    const u8 flags = data(shiftFlagsByte);
    // Comes before the modifier tests, so they do not alter extended keys: E0h 4Bh gives 4BE0h
    // whatever is held.
    if (extended)
        return scan | 0xE0;
    // The first half also keeps the index inside the character tables.
    if (key >= characterKeys || (flags & eitherAlt))
        return scan;
    const char plain = plainKeys[key];
    const bool letter = plain >= 'a' && plain <= 'z';
    if (flags & eitherCtrl)
        return letter ? scan | u8(plain - 'a' + 1) : scan;
    const bool shifted = flags & (leftShift | rightShift);
    // Caps Lock reverses Shift for letters only: with both on, A gives a small "a", while the 1
    // key still gives "!".
    const bool capital = letter ? shifted != bool(flags & capsLockOn) : shifted;
    return scan | u8(capital ? shiftedKeys[key] : plain);
}

bool Bios::store(u16 keystroke)
{
    const u16 tail = dataWord(bufferTailWord);
    // With head at 1Eh and tail at 3Ch, the next tail wraps to 1Eh and meets the head: the buffer
    // is full, and nothing is changed.
    const u16 after = tail + 2 == dataWord(bufferEndWord) ? dataWord(bufferStartWord) : tail + 2;
    if (after == dataWord(bufferHeadWord))
        return false;
    setDataWord(tail, keystroke);
    setDataWord(bufferTailWord, after);
    return true;
}

std::optional<u16> Bios::next(bool remove)
{
    const u16 head = dataWord(bufferHeadWord);
    if (head == dataWord(bufferTailWord))
        return std::nullopt;
    if (remove)
        setDataWord(bufferHeadWord, head + 2 == dataWord(bufferEndWord) ? dataWord(bufferStartWord) : head + 2);
    // Reads through the old head; removal only moves the pointer and leaves the word in place.
    return dataWord(head);
}

// Logs the call before serving it, so unserved functions are recorded too. Results go into a copy
// of the registers and take effect only at the final setRegisters.
void Bios::keyboardService()
{
    Cpu cpu = pc_.registers();
    keyboardCalls.push_back(cpu);
    switch (cpu.ah()) {
    case 0x00:
    case 0x10: {
        const std::optional<u16> key = next(true);
        if (!key)
            return pc_.fail("INT 16h waits for a key with the buffer empty");
        // Function 00h hides the E0h mark of extended keys, 4BE0h becoming 4B00h; function 10h
        // hands it over unchanged.
        setLow(cpu.eax, cpu.ah() == 0x00 && u8(*key) == 0xE0 ? *key & 0xFF00 : *key);
        break;
    }
    case 0x01:
    case 0x11: {
        const std::optional<u16> key = next(false);
        // The caller gets its flags back from the INT's stack frame, so ZF has to be changed
        // there, not in the register copy.
        pc_.setFrameFlags(key ? pc_.frameFlags() & ~ZF : pc_.frameFlags() | ZF);
        if (key)
            setLow(cpu.eax, *key);
        break;
    }
    case 0x02:
        setLow(cpu.eax, u16((cpu.eax & 0xFF00) | data(shiftFlagsByte)));
        break;
    case 0x12: {
        // AH: bits 0, 1 and 4-7 from 0040:0018 (bit 7 is SysRq, its bit 2),
        // bits 2 and 3 the right Ctrl and right Alt of 0040:0096.
        const u8 keys = data(shiftKeysByte), status = data(keyboardStatusByte);
        // Right Alt alone gives 08h; the mask drops the enhanced keyboard bit that shares its
        // byte.
        const u8 high = u8((keys & 0x73) | (status & (rightCtrl | rightAlt)) | (keys & 0x04 ? 0x80 : 0));
        setLow(cpu.eax, u16(high << 8 | data(shiftFlagsByte)));
        break;
    }
    case 0x05:
        // AL=01h reports a full buffer; such a refusal does not count in lostKeystrokes.
        setLow(cpu.eax, u16((cpu.eax & 0xFF00) | (store(cpu.cx()) ? 0x00 : 0x01)));
        break;
    }
    pc_.setRegisters(cpu);
}

// Only records; the caller's registers come back as they were.
void Bios::systemService()
{
    systemCalls.push_back({pc_.registers(), pc_.frameReturn(), pc_.frameFlags()});
}

void Bios::videoService()
{
    Cpu cpu = pc_.registers();
    videoCalls.push_back(cpu);
    using enum VideoAdapter;
    const bool anyVga = isVga();
    const bool egaOrVga = isEgaOrVga();
    if (cpu.ax() == 0x1A00 && (anyVga || adapter_ == mcga)) {
        setLow(cpu.eax, 0x001A);
        setLow(cpu.ebx, adapter_ == vga    ? 0x0008   // BH: no second display
                        : adapter_ == mcga ? 0x000C
                                           : 0x0801);  // the MDA active, the VGA beside it
    } else if (cpu.ah() == 0x12 && u8(cpu.ebx) == 0x10 && egaOrVga) {
        setLow(cpu.ebx, 0x0003);  // BH=00h colour, BL=03h 256 KB
        setLow(cpu.ecx, 0x0009);  // CH no feature bits, CL the switches of a colour display
    } else if (cpu.ah() == 0x0F) {
        // Mode 03h set without clearing gives 5083h.
        setLow(cpu.eax, u16(80 << 8 | data(videoModeByte) | (modeSetWithoutClearing_ ? 0x80 : 0)));
        setLow(cpu.ebx, u16(cpu.ebx & 0x00FF));
    } else if ((cpu.ax() == 0x1100 || cpu.ax() == 0x1110) && egaOrVga) {
        loadFont(cpu, characterGenerator);
        if (cpu.ax() == 0x1110)
            setCharacterHeight(u8(cpu.ebx >> 8));
    } else if ((cpu.ax() == 0x1111 || cpu.ax() == 0x1112 || cpu.ax() == 0x1114) && egaOrVga) {
        // Only the height and row count change; characterGenerator keeps the glyphs it had.
        setCharacterHeight(cpu.ax() == 0x1111 ? 14 : cpu.ax() == 0x1112 ? 8 : 16);
    } else if (cpu.ax() == 0x1100 && adapter_ == VideoAdapter::mcga) {
        loadFont(cpu, mcgaFontTable);
    }
    pc_.setRegisters(cpu);
}

// CX glyphs of BH bytes from ES:BP into block BL, from code DX on.
void Bios::loadFont(const Cpu& request, std::vector<u8>& glyphs) const
{
    const u8 height = u8(request.ebx >> 8);
    const u32 block = (request.ebx & 0x07) * blockSize;
    for (u32 glyph = 0; glyph < request.cx() && request.dx() + glyph < 256; ++glyph) {
        // The source offset wraps within its segment. Code 41h in block 1 lands at 2000h + 41h *
        // 20h = 2820h; rows of the slot beyond the height keep their old contents.
        const std::vector<u8> rows = pc_.read(linear(request.es, u16(request.ebp + glyph * height)), height);
        std::copy(rows.begin(), rows.end(), glyphs.begin() + block + (request.dx() + glyph) * glyphSlot);
    }
}

}  // namespace machine
