// The Mazovia screen font in the formats of other systems, written from the
// 4096-byte glyph table that FONTLOAD.COM carries (16 row bytes a glyph, bit 7
// the leftmost pixel).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace mazovia {

using GlyphTable = std::array<std::uint8_t, 256 * 16>;

// A PSF2 console font for Linux (setfont), with a Unicode table that gives
// each glyph the character it draws.
std::string psf2Font(const GlyphTable& glyphs);

// A BDF 2.1 font for X11 and font editors, its glyphs encoded by Unicode.
std::string bdfFont(const GlyphTable& glyphs, const std::string& version);

}  // namespace mazovia
