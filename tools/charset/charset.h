// The Mazovia code page: the 256 codes and the Unicode characters they stand
// for. The eighteen Polish letters sit between 86h and A7h; every other code
// means what it means in code page 437. The converter and the font exports
// both read this one table.
#pragma once

#include <cstdint>
#include <optional>

namespace mazovia {

// How the control codes read: as the control characters that text files use
// (TAB, LF, CR, ...), or as the symbols that the PC draws for them.
enum class ControlForm { controls, graphics };

// Each code as the PC draws it. 00h is NUL in both forms (its glyph is blank),
// FFh the no-break space.
inline constexpr char32_t mazoviaGraphics[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h ☺ ☻ ♥ ♦ ♣ ♠ •
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08h ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h ► ◄ ↕ ‼ ¶ § ▬ ↨
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18h ↑ ↓ → ← ∟ ↔ ▲ ▼
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20h-7Eh: ASCII
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 7Fh ⌂
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x0105, 0x00E7,  // 80h Ç ü é â ä à ą ç
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x0107, 0x00C4, 0x0104,  // 88h ê ë è ï î ć Ä Ą
    0x0118, 0x0119, 0x0142, 0x00F4, 0x00F6, 0x0106, 0x00FB, 0x00F9,  // 90h Ę ę ł ô ö Ć û ù
    0x015A, 0x00D6, 0x00DC, 0x00A2, 0x0141, 0x00A5, 0x015B, 0x0192,  // 98h Ś Ö Ü ¢ Ł ¥ ś ƒ
    0x0179, 0x017B, 0x00F3, 0x00D3, 0x0144, 0x0143, 0x017A, 0x017C,  // A0h Ź Ż ó Ó ń Ń ź ż
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8h ¿ ⌐ ¬ ½ ¼ ¡ « »
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h ░ ▒ ▓ │ ┤ ╡ ╢ ╖
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8h ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h └ ┴ ┬ ├ ─ ┼ ╞ ╟
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8h ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h α ß Γ π Σ σ µ τ
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8h Φ Θ Ω δ ∞ φ ε ∩
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8h ° ∙ · √ ⁿ ² ■ NBSP
};

// The codes below 20h, and 7Fh, that text files use as control characters.
// 14h and 15h are not among them: in text they are the ¶ and § that the PC
// draws for them (Polish legal and office texts are full of §), never the
// serial-line controls DC4 and NAK.
constexpr bool isControlCode(std::uint8_t code)
{
    return (code < 0x20 && code != 0x14 && code != 0x15) || code == 0x7F;
}

constexpr char32_t toUnicode(std::uint8_t code, ControlForm form)
{
    return form == ControlForm::controls && isControlCode(code) ? char32_t(code) : mazoviaGraphics[code];
}

namespace detail {

// For each character of the Basic Multilingual Plane from 80h on, the code
// that reads as it in either form; 0 for none. In blocks of 256 characters:
// only the nine blocks that hold a code are kept, and every other block is
// block 0, which holds none (2.8 KB rather than 64 KiB).
constexpr bool holdsCode(int block)
{
    for (char32_t character : mazoviaGraphics)
        if (character >= 0x80 && int(character >> 8) == block)
            return true;
    return false;
}

constexpr int countBlocks()
{
    int blocks = 1;
    for (int block = 0; block < 256; ++block)
        blocks += holdsCode(block);
    return blocks;
}

struct CodeTable {
    std::uint8_t blockOf[256];
    std::uint8_t codeOf[countBlocks()][256];
};

constexpr CodeTable invertTable()
{
    CodeTable table{};
    int blocks = 1;
    for (int block = 0; block < 256; ++block)
        if (holdsCode(block))
            table.blockOf[block] = std::uint8_t(blocks++);
    for (int code = 0; code < 256; ++code)
        if (const char32_t character = mazoviaGraphics[code]; character >= 0x80)
            table.codeOf[table.blockOf[character >> 8]][character & 0xFF] = std::uint8_t(code);
    return table;
}

inline constexpr CodeTable codeTable = invertTable();

}  // namespace detail

// The code a character is written as, the inverse of toUnicode in both forms:
// ASCII is its own code (so U+0015 gives 15h, as § does, and U+0001 01h, as ☺
// does); every other character the code that reads as it. Nothing for a
// character that no code holds.
constexpr std::optional<std::uint8_t> fromUnicode(char32_t character)
{
    if (character < 0x80)
        return std::uint8_t(character);
    if (character < 0x10000)
        if (const std::uint8_t code = detail::codeTable.codeOf[detail::codeTable.blockOf[character >> 8]][character & 0xFF])
            return code;
    return std::nullopt;
}

}  // namespace mazovia
