// The exported fonts of each size, read back by the tools of the systems
// they are for: kbd's psfgettable for the PSF2 console fonts, bdftopcf for
// the BDF fonts. Every bitmap read back must be the glyph table's, the one
// that FONTLOAD.COM carries for that size.

#include "tools/charset/charset.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

const fs::path fontDir = FONT_DIR;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Output {
    int status;
    std::string text;
};

Output run(const std::string& command)
{
    Output output{-1, ""};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.text.append(buffer, got);
    output.status = pclose(pipe);
    return output;
}

char32_t characterOf(int code) { return mazovia::toUnicode(std::uint8_t(code), mazovia::ControlForm::graphics); }

// One size: its height, the file stem of its exports, its raw table, the
// rows above its baseline and its sheet in the README.
struct Size {
    int height;
    const char* stem;
    const char* raw;
    int ascent;
    const char* readmeSheet;
};
void PrintTo(const Size& size, std::ostream* out) { *out << size.stem; }

const Size sizes[] = {
    {16, "mazovia-8x16", "MAZOVIA.F16", 12, "font.png"},
    {14, "mazovia-8x14", "MAZOVIA.F14", 11, "font-8x14.png"},
    {8, "mazovia-8x8", "MAZOVIA.F08", 7, "font-8x8.png"},
};

class Export : public testing::TestWithParam<Size> {
protected:
    std::string table() const
    {
        const std::string bytes = readFile(fontDir / GetParam().raw);
        EXPECT_EQ(bytes.size(), 256u * unsigned(GetParam().height));
        return bytes;
    }
    std::string glyph(const std::string& table, int code) const
    {
        const std::size_t height = std::size_t(GetParam().height);
        return table.substr(std::size_t(code) * height, height);
    }
    fs::path file(const char* extension) const { return fontDir / (std::string(GetParam().stem) + extension); }
};

std::uint32_t littleEndian32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | std::uint8_t(bytes.at(at + std::size_t(i)));
    return value;
}

TEST_P(Export, PsfgettableReadsEachGlyphsCharacterBack)
{
    const Output table = run("psfgettable '" + file(".psf").string() + "'");
    ASSERT_EQ(table.status, 0) << table.text;

    std::map<int, std::vector<unsigned>> characters;  // glyph -> code points
    std::istringstream lines(table.text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string glyphField, character;
        fields >> glyphField;
        const int glyphNumber = std::stoi(glyphField, nullptr, 16);
        while (fields >> character) {
            ASSERT_EQ(character.rfind("U+", 0), 0u) << line;
            characters[glyphNumber].push_back(unsigned(std::stoul(character.substr(2), nullptr, 16)));
        }
    }
    ASSERT_EQ(characters.size(), 256u) << table.text;
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(characters[code], std::vector<unsigned>{unsigned(characterOf(code))}) << "glyph " << code;
    EXPECT_EQ(characters[0x92], std::vector<unsigned>{0x0142});  // ł
    EXPECT_EQ(characters[0xC4], std::vector<unsigned>{0x2500});  // ─
    EXPECT_EQ(characters[0x01], std::vector<unsigned>{0x263A});  // ☺
}

TEST_P(Export, ConsoleFontHeaderAndBitmapsAreTheGlyphTable)
{
    const std::string font = readFile(file(".psf"));
    const std::uint32_t height = std::uint32_t(GetParam().height);
    ASSERT_GE(font.size(), 32u + 256u * height);
    EXPECT_EQ(font.substr(0, 4), "\x72\xB5\x4A\x86");
    const std::uint32_t version = 0, headerSize = 32, hasUnicodeTable = 1, glyphs = 256, bytesPerGlyph = height,
                        width = 8;
    const std::uint32_t expected[] = {version, headerSize, hasUnicodeTable, glyphs, bytesPerGlyph, height, width};
    for (std::size_t field = 0; field < std::size(expected); ++field)
        EXPECT_EQ(littleEndian32(font, 4 + 4 * field), expected[field]) << "header field " << field;
    EXPECT_TRUE(font.substr(32, 256u * height) == table());
}

// Just enough of the PCF format that bdftopcf writes to find the glyph of a
// character, its metrics and its bitmap.
class PcfFont {
public:
    explicit PcfFont(std::string bytes) : bytes(std::move(bytes)) {}

    bool valid() const { return bytes.rfind("\1fcp", 0) == 0; }

    struct Metrics {
        int leftBearing, rightBearing, width, ascent, descent;
    };

    // The character that X draws for one the font lacks.
    unsigned defaultCharacter() const
    {
        Table table = find(encodings);
        table.at += 8;  // the byte ranges
        return unsigned(table.int16());
    }

    // The glyph index of a character, or -1.
    int glyphOf(unsigned character) const
    {
        Table table = find(encodings);
        const int minByte2 = table.int16(), maxByte2 = table.int16(), minByte1 = table.int16(),
                  maxByte1 = table.int16();
        table.int16();  // the default character
        const int byte1 = int(character >> 8), byte2 = int(character & 0xFF);
        if (byte1 < minByte1 || byte1 > maxByte1 || byte2 < minByte2 || byte2 > maxByte2)
            return -1;
        table.at += std::size_t(((byte1 - minByte1) * (maxByte2 - minByte2 + 1) + byte2 - minByte2) * 2);
        const int glyph = table.int16();
        return glyph == 0xFFFF ? -1 : glyph;
    }

    Metrics metrics(int glyph) const
    {
        Table table = find(metricsTable);
        if (table.format & compressedMetrics) {
            table.at += 2 + std::size_t(glyph) * 5;
            auto byte = [&] { return int(std::uint8_t(bytes.at(table.at++))) - 0x80; };
            const int left = byte(), right = byte(), width = byte(), ascent = byte(), descent = byte();
            return {left, right, width, ascent, descent};
        }
        table.at += 4 + std::size_t(glyph) * 12;
        auto word = [&] { return int(std::int16_t(table.int16())); };
        const int left = word(), right = word(), width = word(), ascent = word(), descent = word();
        return {left, right, width, ascent, descent};
    }

    // The rows of a glyph one byte each, leftmost pixel in bit 7: bdftopcf
    // is asked for that layout, so other layouts are refused here.
    std::string bitmap(int glyph, int rows) const
    {
        Table table = find(bitmaps);
        if ((table.format & 0x0F) != (bigEndianBytes | mostSignificantBitFirst) || (table.format >> 4 & 3) != 0)
            return "unexpected bitmap layout";
        const std::size_t count = table.int32();
        table.at += std::size_t(glyph) * 4;
        const std::size_t offset = table.int32();
        const std::size_t data = table.start + 4 + 4 + count * 4 + 16;
        return bytes.substr(data + offset, std::size_t(rows));
    }

    std::pair<int, int> fontAscentAndDescent() const
    {
        Table table = find(accelerators);
        table.at += 8;  // the eight flag bytes
        const int ascent = int(table.int32()), descent = int(table.int32());
        return {ascent, descent};
    }

private:
    enum : std::uint32_t {
        metricsTable = 1 << 2, bitmaps = 1 << 3, encodings = 1 << 5, accelerators = 1 << 8,
        bigEndianBytes = 1 << 2, mostSignificantBitFirst = 1 << 3, compressedMetrics = 0x100,
    };

    struct Table {
        const std::string& bytes;
        std::size_t start, at;
        std::uint32_t format;

        std::uint32_t read(int size)
        {
            std::uint32_t value = 0;
            for (int i = 0; i < size; ++i) {
                const std::uint32_t byte = std::uint8_t(bytes.at(at + std::size_t(i)));
                value |= format & bigEndianBytes ? byte << 8 * (size - 1 - i) : byte << 8 * i;
            }
            at += std::size_t(size);
            return value;
        }
        int int16() { return int(read(2)); }
        std::uint32_t int32() { return read(4); }
    };

    // Tables are listed after the header with little-endian fields; each
    // starts with its own format word, little-endian too.
    Table find(std::uint32_t type) const
    {
        const std::uint32_t count = littleEndian32(bytes, 4);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t entry = 8 + 16 * std::size_t(i);
            if (littleEndian32(bytes, entry) == type) {
                const std::size_t start = littleEndian32(bytes, entry + 12);
                return {bytes, start, start + 4, littleEndian32(bytes, start)};
            }
        }
        throw std::runtime_error("no PCF table " + std::to_string(type));
    }

    std::string bytes;
};

TEST_P(Export, BdftopcfCompilesItToTheGlyphTable)
{
    const int height = GetParam().height, ascent = GetParam().ascent, descent = height - ascent;
    const fs::path pcf = fs::temp_directory_path() / ("mazovia-" + std::to_string(getpid()) + ".pcf");
    const Output compiled = run("bdftopcf -p1 -u1 -m -M -o '" + pcf.string() + "' '" + file(".bdf").string() + "'");
    const PcfFont font(readFile(pcf));
    fs::remove(pcf);
    ASSERT_EQ(compiled.status, 0) << compiled.text;
    EXPECT_EQ(compiled.text, "") << "bdftopcf complained";
    ASSERT_TRUE(font.valid());

    // the baseline under the capitals
    EXPECT_EQ(font.fontAscentAndDescent(), std::make_pair(ascent, descent));
    const std::string bytes = table();
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE("code " + std::to_string(code));
        const int index = font.glyphOf(unsigned(characterOf(code)));
        ASSERT_GE(index, 0);
        const PcfFont::Metrics metrics = font.metrics(index);
        EXPECT_EQ(metrics.leftBearing, 0);
        EXPECT_EQ(metrics.rightBearing, 8);
        EXPECT_EQ(metrics.width, 8);
        EXPECT_EQ(metrics.ascent, ascent);
        EXPECT_EQ(metrics.descent, descent);
        EXPECT_TRUE(font.bitmap(index, height) == glyph(bytes, code));
    }
    EXPECT_EQ(font.glyphOf(0x20AC), -1) << "a character the font does not have";
}

// A character that the font lacks (€, say) shows as the replacement
// character, the font's question mark inverted, never as an empty cell.
TEST_P(Export, ACharacterTheFontLacksShowsAsTheReplacementCharacter)
{
    const fs::path pcf = fs::temp_directory_path() / ("mazovia-default-" + std::to_string(getpid()) + ".pcf");
    const Output compiled = run("bdftopcf -p1 -u1 -m -M -o '" + pcf.string() + "' '" + file(".bdf").string() + "'");
    const PcfFont font(readFile(pcf));
    fs::remove(pcf);
    ASSERT_EQ(compiled.status, 0) << compiled.text;
    EXPECT_EQ(font.defaultCharacter(), 0xFFFDu);
    const int index = font.glyphOf(0xFFFD);
    ASSERT_GE(index, 0);
    std::string inverted = glyph(table(), '?');
    for (char& row : inverted)
        row = char(~row);
    EXPECT_TRUE(font.bitmap(index, GetParam().height) == inverted);
}

// A picture's pixels in 8-bit grey, read by libpng; empty where it cannot.
std::vector<std::uint8_t> grayPixels(const fs::path& path, png_uint_32& width)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::uint8_t> pixels;
    if (png_image_begin_read_from_file(&image, path.c_str())) {
        image.format = PNG_FORMAT_GRAY;
        pixels.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
            pixels.clear();
    }
    width = image.width;
    png_image_free(&image);
    return pixels;
}

// The README shows each size's sheet from docs/: it is the font as drawn,
// not as it was drawn once.
TEST_P(Export, TheReadmesSheetIsTheFontAsDrawn)
{
    const fs::path readme = fs::path(DOCS_DIR) / GetParam().readmeSheet;
    png_uint_32 readmeWidth = 0, builtWidth = 0;
    const std::vector<std::uint8_t> shown = grayPixels(readme, readmeWidth), built = grayPixels(file(".png"), builtWidth);
    ASSERT_FALSE(built.empty());
    EXPECT_TRUE(shown == built && readmeWidth == builtWidth) << "copy " << file(".png") << " to " << readme;
}

INSTANTIATE_TEST_SUITE_P(Sizes, Export, testing::ValuesIn(sizes),
                         [](const testing::TestParamInfo<Size>& info) {
                             return "Height" + std::to_string(info.param.height);
                         });

}  // namespace
