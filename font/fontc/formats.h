// The Mazovia screen font in the formats of other systems, written from the
// glyph table of one size.
#pragma once

#include "glyph_table.h"

#include <string>

namespace fontc {

// A PSF2 console font for Linux (setfont), with a Unicode table that gives
// each glyph the character it draws.
std::string psf2Font(const GlyphTable& glyphs);

// A BDF 2.1 font for X11 and font editors, its glyphs encoded by Unicode.
// Its default character, which X draws for a character the font lacks, is a
// replacement character (U+FFFD) of its own: the question mark, inverted.
std::string bdfFont(const GlyphTable& glyphs, const std::string& version);

}  // namespace fontc
