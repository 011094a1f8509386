#include "messages.h"

#include "tools/charset/utf8.h"

#include <cstdio>

namespace mazovia {

namespace {

// Control characters, and the invisible ones that join, separate or reorder
// what a terminal shows.
bool isHidden(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

}  // namespace

std::string printable(const std::string& message)
{
    std::string shown;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(message.data());
    for (std::size_t at = 0; at < message.size();) {
        const Utf8Sequence sequence = bytes[at] < 0x80 ? Utf8Sequence{bytes[at], 1, true, false}
                                                       : readUtf8(bytes + at, bytes + message.size(), true);
        const std::size_t taken = std::size_t(sequence.taken);
        if (!sequence.complete || isHidden(sequence.character)) {
            for (std::size_t i = 0; i < taken; ++i) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(message[at + i]));
                shown += hex;
            }
        } else {
            shown.append(message, at, taken);
        }
        at += taken;
    }
    return shown;
}

bool complain(const std::string& message)
{
    std::fprintf(stderr, "mazovia: %s\n", printable(message).c_str());
    return false;
}

}  // namespace mazovia
