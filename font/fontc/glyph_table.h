// One size of the Mazovia screen font as FONTLOAD.COM hands it to the video
// BIOS and as the raw .F16, .F14 and .F08 files hold it: 256 glyphs in code
// order, `height` row bytes each, row 0 the top; bit 7 of a row is its
// leftmost pixel. Every part of the font tool, and its tests, read and write
// the font through this one type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fontc {

constexpr int glyphCount = 256;
constexpr int glyphColumns = 8;

// The sizes drawn, and where each keeps its letters: the capitals and digits
// stand from `capitalTop` down to `baseline`, the last row above the
// descenders.
struct FontSize {
    int height, capitalTop, baseline;
};
inline constexpr FontSize fontSizes[] = {{16, 2, 11}, {14, 2, 10}, {8, 0, 6}};

// The size of that height, or nullptr.
constexpr const FontSize* findFontSize(int height)
{
    for (const FontSize& size : fontSizes)
        if (size.height == height)
            return &size;
    return nullptr;
}

class GlyphTable {
public:
    explicit GlyphTable(int height) : height_(height), bytes_(std::size_t(glyphCount * height)) {}

    int height() const { return height_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

    // Row y of glyph `code`, 0 the top.
    std::uint8_t row(int code, int y) const { return bytes_[index(code, y)]; }
    void setRow(int code, int y, std::uint8_t bits) { bytes_[index(code, y)] = bits; }
    bool isLit(int code, int y, int column) const { return row(code, y) & (0x80 >> column); }

    // The glyph's rows, top first.
    std::vector<std::uint8_t> glyph(int code) const
    {
        const auto first = bytes_.begin() + std::ptrdiff_t(index(code, 0));
        return {first, first + height_};
    }

    bool operator==(const GlyphTable& other) const { return bytes_ == other.bytes_; }

private:
    std::size_t index(int code, int y) const { return std::size_t(code * height_ + y); }

    int height_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace fontc
