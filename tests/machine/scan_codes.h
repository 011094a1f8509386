// Set-1 scan codes, as the keyboard puts them on port 60h.
#pragma once

#include "platform/types.h"

#include <initializer_list>
#include <vector>

namespace machine::scan {

constexpr u8 extended = 0xE0;  // the prefix of the keys an enhanced keyboard added
constexpr u8 leftShift = 0x2A, rightShift = 0x36, ctrl = 0x1D, alt = 0x38, capsLock = 0x3A;
constexpr u8 q = 0x10, l = 0x26, v = 0x2F, f1 = 0x3B, up = 0x48;

constexpr u8 release(u8 make) { return make | 0x80; }

using Codes = std::vector<u8>;

inline Codes join(std::initializer_list<Codes> parts)
{
    Codes codes;
    for (const Codes& part : parts)
        codes.insert(codes.end(), part.begin(), part.end());
    return codes;
}

inline Codes stroke(u8 make) { return {make, release(make)}; }
inline const Codes rightAltDown = {extended, alt}, rightAltUp = {extended, release(alt)};

// `keys` typed while right Alt is held.
inline Codes withRightAlt(const Codes& keys) { return join({rightAltDown, keys, rightAltUp}); }
// `keys` typed while the key `modifier` is held.
inline Codes holding(u8 modifier, const Codes& keys) { return join({{modifier}, keys, {release(modifier)}}); }

}  // namespace machine::scan
