// A size of the font as one picture for people to look at: a 16 x 16 sheet
// of glyphs in code order, each pixel scaled up, cells divided by a grid and
// labelled with their code's hex digits, drawn in the font's own glyphs.
// The rows from the capitals' top to the baseline are white, the rows above
// and below them grey, so that the baseline shows.
#pragma once

#include "glyph_table.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace fontc {

struct GrayImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // row by row, 0 black .. 255 white
    std::uint8_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// Where things lie on the sheet of glyphs `height` rows tall, so that a
// reader of the picture (or a test) can find a glyph's pixels.
struct SheetLayout {
    static constexpr int scale = 4;       // image pixels per glyph pixel, each way
    static constexpr int labelScale = 2;  // the same for the code labels
    static constexpr int cellWidth = glyphColumns * scale + 1;  // one grid line each

    explicit SheetLayout(int height) : glyphHeight(height) {}

    int glyphHeight;
    // room for the two digits of "F0", and for a digit above the columns
    int margin() const { return std::max(2 * glyphColumns, glyphHeight) * labelScale + 8; }
    int cellHeight() const { return glyphHeight * scale + 1; }
    int width() const { return margin() + 16 * cellWidth + 1; }
    int height() const { return margin() + 16 * cellHeight() + 1; }

    // The top-left image pixel of a glyph's pixel.
    int pixelX(int code, int column) const { return margin() + 1 + (code % 16) * cellWidth + column * scale; }
    int pixelY(int code, int row) const { return margin() + 1 + (code / 16) * cellHeight() + row * scale; }
};

namespace shade {
constexpr std::uint8_t ink = 0;
constexpr std::uint8_t paper = 255;    // the capitals' rows
constexpr std::uint8_t margins = 228;  // above and below them
constexpr std::uint8_t grid = 150;
}  // namespace shade

GrayImage renderFontSheet(const GlyphTable& table);

// The image as an 8-bit grayscale PNG file, made in memory so that writing
// it is all that can fail later; false when libpng fails.
bool encodePng(const GrayImage& image, std::string& png);

}  // namespace fontc
