/*
 * Paints the 256 glyphs as a grayscale sheet and encodes such an image as PNG. renderFontSheet
 * takes its positions from SheetLayout and paints in layers, later ones covering earlier: white
 * paper, one grey block for the grid, the labels in the margin, then every glyph pixel. encodePng
 * is independent of the font and collects libpng's output in a string.
 */
#include "sheet.h"

#include <png.h>

namespace fontc {
namespace {

// Does not clip: the rectangle must lie within the image.
void fill(GrayImage& image, int x, int y, int width, int height, std::uint8_t tone)
{
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column)
            image.pixels[std::size_t(row) * image.width + column] = tone;
}

// A label in the font's own glyphs, on the margin's white.
void drawLabel(GrayImage& image, const GlyphTable& table, const std::string& text, int x, int y)
{
    const int step = SheetLayout::labelScale;
    // Each character serves directly as a glyph code; unsigned char keeps it from being negative
    // as an index.
    for (unsigned char code : text) {
        for (int row = 0; row < table.height(); ++row)
            for (int column = 0; column < glyphColumns; ++column)
                if (table.isLit(code, row, column))
                    fill(image, x + column * step, y + row * step, step, step, shade::ink);
        x += glyphColumns * step;
    }
}

}  // namespace

GrayImage renderFontSheet(const GlyphTable& table)
{
    const SheetLayout layout(table.height());
    const int margin = layout.margin(), cellWidth = layout.cellWidth, cellHeight = layout.cellHeight();
    GrayImage image;
    image.width = layout.width();
    image.height = layout.height();
    image.pixels.assign(std::size_t(image.width) * image.height, shade::paper);
    // Fills the whole grid area; the glyph pixels later cover all but the lines. A cell is 33
    // wide, 32 of pixels and one of line, and the + 1 is the closing line.
    fill(image, margin, margin, 16 * cellWidth + 1, 16 * cellHeight + 1, shade::grid);

    static const char digits[] = "0123456789ABCDEF";
    const int labelWidth = glyphColumns * SheetLayout::labelScale;
    const int labelHeight = table.height() * SheetLayout::labelScale;
    // Column i is headed by the low hex digit, row i by the code of its first glyph: 41h lies in
    // column 1 of row "40".
    for (int i = 0; i < 16; ++i) {
        drawLabel(image, table, std::string(1, digits[i]),
                  margin + i * cellWidth + (cellWidth - labelWidth) / 2, (margin - labelHeight) / 2);
        drawLabel(image, table, std::string{digits[i], '0'}, 2,
                  margin + i * cellHeight + (cellHeight - labelHeight) / 2);
    }

    const FontSize* size = findFontSize(table.height());
    // At height 16 rows 2 to 11 are white and the rest grey; a height not in fontSizes is white
    // throughout.
    const int bodyTop = size ? size->capitalTop : 0, bodyBottom = size ? size->baseline : table.height() - 1;
    for (int code = 0; code < glyphCount; ++code)
        for (int row = 0; row < table.height(); ++row)
            for (int column = 0; column < glyphColumns; ++column) {
                const std::uint8_t tone = table.isLit(code, row, column)            ? shade::ink
                                          : (row >= bodyTop && row <= bodyBottom) ? shade::paper
                                                                                  : shade::margins;
                // At height 16 the margin is 40, so column 3 of glyph 41h starts at x = 40 + 1 +
                // 33 + 12 = 86.
                fill(image, layout.pixelX(code, column), layout.pixelY(code, row), SheetLayout::scale,
                     SheetLayout::scale, tone);
            }
    return image;
}

bool encodePng(const GrayImage& image, std::string& png)
{
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = writer ? png_create_info_struct(writer) : nullptr;
    // libpng reports an error by jumping back to this setjmp(), which then returns nonzero, so one
    // branch cleans up for every later call. The test of info comes first because png_jmpbuf()
    // needs a valid writer.
    if (!info || setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        return false;
    }
    png.clear();
    auto append = [](png_structp writer, png_bytep data, png_size_t size) {
        static_cast<std::string*>(png_get_io_ptr(writer))->append(reinterpret_cast<const char*>(data), size);
    };
    // The flush function does nothing but must be given: for a null one libpng would use its
    // default, which treats the string pointer as a FILE.
    png_set_write_fn(writer, &png, append, [](png_structp) {});
    png_set_IHDR(writer, info, image.width, image.height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer, info);
    // A row is exactly `width` bytes with no padding, so row y starts at y * width.
    for (int y = 0; y < image.height; ++y)
        png_write_row(writer, &image.pixels[std::size_t(y) * image.width]);
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
    return true;
}

}  // namespace fontc
