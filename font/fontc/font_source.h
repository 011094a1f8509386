// A size of the screen font as people draw it: a text of 256 glyphs in code
// order, each a header line "41h LATIN CAPITAL LETTER A" and one row of 8
// pixels a line for each of its rows, drawn with '.' (unlit) and '#' (lit).
// A ';' starts a comment, on a line of its own or after a header or a row;
// blank lines are ignored, and so is a UTF-8 byte-order mark at the start.
#pragma once

#include "glyph_table.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace fontc {

// Far more than 256 glyphs take (about 50 KB with comments): a larger source
// is not a font description, and is refused before it is read through.
constexpr std::size_t maxDescriptionSize = 1 << 20;

struct CompiledFont {
    GlyphTable table;
    int errorLine = 0;  // 0: the error concerns no single line
    std::string error;  // empty when the description is sound
    bool ok() const { return error.empty(); }
};

// Compiles a description of glyphs `height` rows tall into its table, or
// names the first glyph (and row) that breaks the format or the table's
// invariants: exactly three blank glyphs (00h, 20h, FFh), DBh the only one
// lit in full, no two others equal.
CompiledFont compileFont(std::string_view description, int height);

}  // namespace fontc
