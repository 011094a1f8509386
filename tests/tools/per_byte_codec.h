// The conversion a byte at a time, as the converter's loops did before they
// learnt to take runs of ASCII and whole windows at once: the model those
// loops must agree with (the unit tests compare them on every kind of text)
// and the baseline they must beat (`make bench`).
#pragma once

#include "tools/charset/charset.h"
#include "tools/charset/utf8.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace mazovia {

// Mazovia to UTF-8, control codes as controls.
class PerByteDecoder {
public:
    PerByteDecoder()
    {
        for (int code = 0; code < 256; ++code) {
            const std::string bytes = utf8(toUnicode(std::uint8_t(code), ControlForm::controls));
            std::memset(characters_[code].bytes, 0, 4);
            std::memcpy(characters_[code].bytes, bytes.data(), bytes.size());
            characters_[code].length = bytes.size();
        }
    }

    // Writes up to 4 bytes a code: `out` has room for 4 * size.
    char* decode(const unsigned char* in, std::size_t size, char* out) const
    {
        for (const unsigned char* end = in + size; in != end; ++in) {
            const Encoded& encoded = characters_[*in];
            std::memcpy(out, encoded.bytes, 4);
            out += encoded.length;
        }
        return out;
    }

private:
    struct Encoded {
        char bytes[4];
        std::size_t length;
    };
    Encoded characters_[256];
};

// UTF-8 to Mazovia. It counts lines as it goes, as the converter does for
// its messages, so that the two do the same work.
class PerByteEncoder {
public:
    PerByteEncoder() : codeOf_(0x10000, 0)
    {
        for (int code = 0; code < 256; ++code)
            if (mazoviaGraphics[code] >= 0x80)
                codeOf_[mazoviaGraphics[code]] = std::uint8_t(code);
    }

    // The bytes consumed and the end of what was written. It stops before a
    // character cut off by the end of the buffer (unless `endOfFile`), and
    // before one that Mazovia cannot hold or that is not UTF-8.
    std::pair<std::size_t, char*> encode(const unsigned char* in, std::size_t size, char* out, bool endOfFile)
    {
        const unsigned char* p = in;
        const unsigned char* const end = in + size;
        char* o = out;
        auto finish = [&] {
            written_ += std::uint64_t(o - out);
            return std::pair(std::size_t(p - in), o);
        };
        while (p != end) {
            const unsigned char byte = *p;
            if (byte < 0x80) {
                *o++ = char(byte);
                ++p;
                if (byte == '\n') {
                    ++line_;
                    lineStart_ = written_ + std::uint64_t(o - out);
                }
                continue;
            }
            const Utf8Sequence sequence = readUtf8(p, end, endOfFile);
            if (sequence.cutOff)
                return finish();  // the rest comes with the next buffer
            std::uint8_t code = 0;
            if (sequence.complete && sequence.character < codeOf_.size())
                code = codeOf_[sequence.character];
            if (code == 0)
                return finish();
            *o++ = char(code);
            p += sequence.taken;
        }
        return finish();
    }

private:
    std::vector<std::uint8_t> codeOf_;
    std::uint64_t line_ = 1, written_ = 0, lineStart_ = 0;
};

}  // namespace mazovia
