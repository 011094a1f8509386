// UTF-8, both ways: the bytes of a character, and a sequence read back from
// bytes that may be cut off by the end of a buffer or not be UTF-8 at all.
// The converter, its messages and the font exports share it.
#pragma once

#include <string>

namespace mazovia {

// The UTF-8 bytes of a character.
inline std::string utf8(char32_t character)
{
    std::string bytes;
    if (character < 0x80) {
        bytes += char(character);
    } else if (character < 0x800) {
        bytes += char(0xC0 | character >> 6);
        bytes += char(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        bytes += char(0xE0 | character >> 12);
        bytes += char(0x80 | (character >> 6 & 0x3F));
        bytes += char(0x80 | (character & 0x3F));
    } else {
        bytes += char(0xF0 | character >> 18);
        bytes += char(0x80 | (character >> 12 & 0x3F));
        bytes += char(0x80 | (character >> 6 & 0x3F));
        bytes += char(0x80 | (character & 0x3F));
    }
    return bytes;
}

// The continuation bytes a UTF-8 lead byte takes, and the range its first
// continuation must lie in (which rules out overlong forms, surrogates and
// characters past 10FFFFh). Lead bytes with no continuations are invalid.
struct Utf8Lead {
    int continuations;
    unsigned char low, high;
};

constexpr Utf8Lead utf8Lead(unsigned char byte)
{
    if (byte >= 0xC2 && byte <= 0xDF) return {1, 0x80, 0xBF};
    if (byte == 0xE0) return {2, 0xA0, 0xBF};
    if (byte == 0xED) return {2, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF) return {2, 0x80, 0xBF};
    if (byte == 0xF0) return {3, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3) return {3, 0x80, 0xBF};
    if (byte == 0xF4) return {3, 0x80, 0x8F};
    return {0, 0, 0};
}

// A UTF-8 sequence read from `at` on: the character, when the sequence is
// whole and valid, and the bytes it takes (for an invalid one, the longest
// start of a sequence that was going wrong, which Unicode counts as one
// error); or, unless the file ends at `end`, that the buffer cuts it off
// there and it must wait for the next one.
struct Utf8Sequence {
    char32_t character;
    int taken;
    bool complete, cutOff;
};

inline Utf8Sequence readUtf8(const unsigned char* at, const unsigned char* end, bool endOfFile)
{
    const Utf8Lead lead = utf8Lead(*at);
    Utf8Sequence sequence{char32_t(*at & (0x3F >> lead.continuations)), 1, lead.continuations > 0, false};
    for (int i = 1; sequence.complete && i <= lead.continuations; ++i) {
        if (at + i == end) {
            sequence.complete = false;
            sequence.cutOff = !endOfFile;
            break;
        }
        const unsigned char next = at[i];
        const unsigned char low = i == 1 ? lead.low : 0x80, high = i == 1 ? lead.high : 0xBF;
        if (next < low || next > high) {
            sequence.complete = false;
            break;
        }
        sequence.character = sequence.character << 6 | (next & 0x3F);
        sequence.taken = i + 1;
    }
    return sequence;
}

}  // namespace mazovia
