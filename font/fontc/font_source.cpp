/*
 * Turns the text drawing of a font into a GlyphTable, or reports the first error met. compileFont
 * cuts the description into lines and feeds them in order to Parser, then calls finish(), since
 * only the end of the text shows that glyphs are missing. The parser writes straight into the
 * CompiledFont that is returned, so after a failure the table is partly filled and only the error
 * counts. invariantError then judges the complete table, with no lines to refer to, so its errors
 * leave errorLine at 0.
 */
#include "font_source.h"

#include <algorithm>
#include <map>
#include <optional>

namespace fontc {
namespace {

// Spells the low eight bits of a code as the drawing does: 0x41 gives the digits 4 and 1, so
// "41h".
std::string hex(int code)
{
    static const char digits[] = "0123456789ABCDEF";
    return {digits[code >> 4 & 15], digits[code & 15], 'h'};
}

// A byte as a message may quote it: a printable ASCII character in quotes,
// anything else (a control, a byte of a UTF-8 sequence) in hex.
std::string shown(char byte)
{
    if (byte >= ' ' && byte <= '~')
        return std::string{'\'', byte, '\''};
    return hex(static_cast<unsigned char>(byte));
}

std::string glyphName(int code) { return "glyph " + hex(code); }

std::string glyphRow(int code, int row) { return glyphName(code) + " row " + std::to_string(row); }

// A header is two capital hex digits, 'h', a space and the name.
std::optional<int> headerCode(std::string_view line)
{
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    // A bare "41h" still counts as a header, so that header() can ask for its name. A row of '.'
    // and '#' fails here at its third character.
    if (line.size() < 3 || line[2] != 'h' || (line.size() > 3 && line[3] != ' '))
        return std::nullopt;
    int high = digit(line[0]), low = digit(line[1]);
    if (high < 0 || low < 0)
        return std::nullopt;
    return high * 16 + low;
}

// Unicode character names use capital letters, digits, spaces and hyphens.
bool isUnicodeName(std::string_view name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-'))
            return false;
    return true;
}

// The line without its comment and the blanks before it (or after its end).
std::string_view withoutComment(std::string_view line)
{
    // Without a ';' find() gives npos and substr() keeps the whole line. Only trailing blanks go:
    // an indented row keeps its leading space, which pixelRow refuses.
    line = line.substr(0, line.find(';'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// A state machine over two fields: `code` is the last glyph whose header was accepted, `row` the
// number of its rows stored so far. When row equals height, a header is due.
class Parser {
public:
    // Starting with row equal to height makes the first line a header. `height` must stay declared
    // before `row`, which is initialised from it.
    explicit Parser(CompiledFont& out) : out(out), height(out.table.height()), row(height) {}

    // Takes one line; false once an error is recorded.
    bool line(std::string_view text, int number)
    {
        lineNumber = number;
        text = withoutComment(text);
        if (text.empty())
            return true;
        if (row < height && code >= 0)
            return pixelRow(text);
        return header(text);
    }

    // An empty text still has code -1 and is told that glyph 00h is missing; a complete one ends
    // with code 255 and row equal to height.
    bool finish()
    {
        if (code >= 0 && row < height)
            return fail(glyphRow(code, row) + " is missing: the description ends");
        if (code < glyphCount - 1)
            return fail(glyphName(code + 1) + " is missing: the description ends");
        return true;
    }

private:
    bool fail(std::string message)
    {
        out.errorLine = lineNumber;
        out.error = std::move(message);
        return false;
    }

    bool header(std::string_view text)
    {
        std::optional<int> found = headerCode(text);
        if (!found) {
            // After a full glyph, a line that is no header is taken for a surplus row.
            if (code >= 0)
                return fail(glyphName(code) + " has more than " + std::to_string(height) + " rows");
            return fail("a glyph header such as \"41h LATIN CAPITAL LETTER A\" expected");
        }
        int expected = code + 1;
        // Tested before the comparison below: expected is 256 here, which hex() would print as
        // 00h.
        if (expected == glyphCount)
            return fail(glyphName(*found) + " follows FFh, the last glyph");
        if (*found != expected)
            return fail(glyphName(expected) + " expected here, found " + hex(*found));
        // min() keeps substr() from throwing on a bare "41h", three characters long; the name is
        // then empty and refused.
        std::string_view name = text.substr(std::min<size_t>(4, text.size()));
        if (!isUnicodeName(name))
            return fail(glyphName(expected) + " needs its Unicode name in capitals after the code");
        code = expected;
        row = 0;
        return true;
    }

    bool pixelRow(std::string_view text)
    {
        // Without this check a header that comes too early would be reported as a bad pixel.
        if (headerCode(text))
            return fail(glyphRow(code, row) + " is missing: a glyph has " + std::to_string(height) + " rows");
        std::uint8_t bits = 0;
        // Stopping at eight columns keeps the shift in range, and a bad character among them is
        // reported ahead of a wrong length. "#......#" gives 80h | 01h = 81h.
        for (size_t column = 0; column < text.size() && column < glyphColumns; ++column) {
            char pixel = text[column];
            if (pixel != '.' && pixel != '#')
                return fail(glyphRow(code, row) + ": " + shown(pixel) + " is neither '.' nor '#'");
            if (pixel == '#')
                bits |= 0x80 >> column;
        }
        if (text.size() != glyphColumns)
            return fail(glyphRow(code, row) + " has " + std::to_string(text.size()) +
                        " pixels, a row has 8");
        out.table.setRow(code, row++, bits);
        return true;
    }

    CompiledFont& out;
    const int height;
    int code = -1;  // the glyph being read, -1 before the first header
    int row;        // the next row of that glyph
    int lineNumber = 0;
};

// The first row of a glyph that is not all `bits`, or -1.
int firstRowNot(const GlyphTable& table, int code, std::uint8_t bits)
{
    for (int row = 0; row < table.height(); ++row)
        if (table.row(code, row) != bits)
            return row;
    return -1;
}

bool isBlankCode(int code) { return code == 0x00 || code == 0x20 || code == 0xFF; }

constexpr int fullBlock = 0xDB;

std::string invariantError(const GlyphTable& table)
{
    // Keyed by a glyph's row bytes, giving the code that first had them.
    std::map<std::vector<std::uint8_t>, int> firstWithShape;
    for (int code = 0; code < glyphCount; ++code) {
        // Holds the first row with a lit pixel, as notFullRow holds the first with an unlit one;
        // -1 means that the glyph is wholly blank, or wholly lit.
        int unlitRow = firstRowNot(table, code, 0x00);
        int notFullRow = firstRowNot(table, code, 0xFF);
        if (isBlankCode(code)) {
            if (unlitRow >= 0)
                return glyphRow(code, unlitRow) + " has lit pixels; 00h, 20h and FFh are blank";
            // The blank glyphs stay out of the map, where they would count as duplicates of each
            // other.
            continue;
        }
        if (unlitRow < 0)
            return glyphName(code) + " is blank; only 00h, 20h and FFh are";
        if (code == fullBlock && notFullRow >= 0)
            return glyphRow(code, notFullRow) + " has unlit pixels; DBh is lit in full";
        if (code != fullBlock && notFullRow < 0)
            return glyphName(code) + " is lit in full; only DBh is";
        auto [earlier, isNew] = firstWithShape.emplace(table.glyph(code), code);
        if (!isNew)
            return glyphName(code) + " is drawn the same as " + glyphName(earlier->second);
    }
    return {};
}

}  // namespace

CompiledFont compileFont(std::string_view description, int height)
{
    CompiledFont out{GlyphTable(height), 0, {}};
    if (description.size() > maxDescriptionSize) {
        out.error = "the description is larger than 1 MiB, far more than 256 glyphs take";
        return out;
    }
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";  // as some editors start a UTF-8 file
    if (description.substr(0, byteOrderMark.size()) == byteOrderMark)
        description.remove_prefix(byteOrderMark.size());
    Parser parser(out);
    int number = 0;
    while (!description.empty()) {
        size_t end = description.find('\n');
        std::string_view text = description.substr(0, end);
        // A last line without '\n' uses up all that is left; a text that ends in '\n' yields no
        // extra empty line.
        description.remove_prefix(end == std::string_view::npos ? description.size() : end + 1);
        if (!parser.line(text, ++number))
            return out;
    }
    if (!parser.finish())
        return out;
    out.error = invariantError(out.table);
    return out;
}

}  // namespace fontc
