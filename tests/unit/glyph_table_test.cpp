// The glyph table as the build compiled it for FONTLOAD.COM, checked against
// the rules of the Mazovia screen font.
#include "platform/types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace {

using Glyph = std::array<u8, 16>;

const std::vector<u8>& table()
{
    static const std::vector<u8> bytes = [] {
        std::ifstream in(GLYPH_TABLE_PATH, std::ios::binary);
        return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

Glyph glyph(int code)
{
    Glyph g{};
    if (table().size() == 4096)
        std::copy_n(table().begin() + 16 * code, 16, g.begin());
    return g;
}

// "00 0C 18 ..." as bytes, row 0 first.
Glyph bytes(const char* hex)
{
    Glyph g{};
    std::istringstream in(hex);
    unsigned value, row = 0;
    while (in >> std::hex >> value)
        g.at(row++) = u8(value);
    EXPECT_EQ(row, 16u) << hex;
    return g;
}

std::string show(int code)
{
    std::ostringstream out;
    out << std::hex << std::uppercase << code << "h";
    return out.str();
}

bool isLit(const Glyph& g, int row, int column) { return g[row] & (0x80 >> column); }

// First and last row with a lit pixel, or {-1, -1} for a blank glyph.
std::pair<int, int> inkRows(const Glyph& g)
{
    int top = -1, bottom = -1;
    for (int row = 0; row < 16; ++row)
        if (g[row]) {
            if (top < 0)
                top = row;
            bottom = row;
        }
    return {top, bottom};
}

TEST(GlyphTable, Is256GlyphsOf16Bytes)
{
    ASSERT_EQ(table().size(), 4096u) << GLYPH_TABLE_PATH;
}

TEST(GlyphTable, OnlyNullSpaceAndFFhAreBlankAndOnlyDBhIsLitInFull)
{
    const Glyph blank{}, full = bytes("FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF");
    for (int code = 0; code < 256; ++code) {
        bool mayBeBlank = code == 0x00 || code == 0x20 || code == 0xFF;
        EXPECT_EQ(glyph(code) == blank, mayBeBlank) << show(code);
        EXPECT_EQ(glyph(code) == full, code == 0xDB) << show(code);
    }
}

TEST(GlyphTable, NoTwoGlyphsButTheBlanksAreEqual)
{
    for (int a = 0; a < 256; ++a)
        for (int b = a + 1; b < 256; ++b)
            if (glyph(a) != Glyph{}) {
                EXPECT_NE(glyph(a), glyph(b)) << show(a) << " and " << show(b);
            }
}

TEST(GlyphTable, PolishLettersAreTheGivenBytes)
{
    const std::pair<int, const char*> polish[] = {
        {0x86, "00 00 00 00 00 78 0C 7C CC CC CC 76 04 08 0E 00"},  // ą
        {0x8D, "00 0C 18 10 00 7C C6 C0 C0 C0 C6 7C 00 00 00 00"},  // ć
        {0x8F, "00 00 10 38 6C C6 C6 FE C6 C6 C6 C6 04 08 0E 00"},  // Ą
        {0x90, "00 00 FE 66 62 68 78 68 60 62 66 FE 08 10 1C 00"},  // Ę
        {0x91, "00 00 00 00 00 7C C6 FE C0 C0 C6 7C 08 10 1C 00"},  // ę
        {0x92, "00 00 38 18 18 18 1C 38 18 18 18 3C 00 00 00 00"},  // ł
        {0x95, "0C 18 3C 66 C2 C0 C0 C0 C0 C2 66 3C 00 00 00 00"},  // Ć
        {0x98, "0C 18 7C C6 C6 60 38 0C 06 06 C6 7C 00 00 00 00"},  // Ś
        {0x9C, "00 00 F0 60 60 60 68 78 E0 62 66 FE 00 00 00 00"},  // Ł
        {0x9E, "00 0C 18 10 00 7C C6 60 38 0C C6 7C 00 00 00 00"},  // ś
        {0xA0, "0C 18 FF C3 86 0C 18 30 60 C1 C3 FF 00 00 00 00"},  // Ź
        {0xA1, "00 00 FF C3 86 0C 7F 18 30 61 C3 FF 00 00 00 00"},  // Ż
        {0xA2, "00 0C 18 10 00 7C C6 C6 C6 C6 C6 7C 00 00 00 00"},  // ó
        {0xA3, "0C 18 7C C6 C6 C6 C6 C6 C6 C6 C6 7C 00 00 00 00"},  // Ó
        {0xA4, "00 0C 18 10 00 DC 66 66 66 66 66 66 00 00 00 00"},  // ń
        {0xA5, "0C 18 C6 E6 F6 FE DE CE C6 C6 C6 C6 00 00 00 00"},  // Ń
        {0xA6, "00 0C 18 10 00 FE CC 18 30 60 C6 FE 00 00 00 00"},  // ź
        {0xA7, "00 18 18 00 00 FE CC 18 30 60 C6 FE 00 00 00 00"},  // ż
    };
    for (auto [code, rows] : polish)
        EXPECT_EQ(glyph(code), bytes(rows)) << show(code);
}

TEST(GlyphTable, PlainLettersAreThePolishOnesWithTheMarkTakenOff)
{
    struct Letter {
        char plain;
        int polish;
        std::initializer_list<std::pair<int, u8>> plainRows;  // where the two differ
    };
    const Letter letters[] = {
        {'a', 0x86, {{12, 0x00}, {13, 0x00}, {14, 0x00}}},
        {'A', 0x8F, {{12, 0x00}, {13, 0x00}, {14, 0x00}}},
        {'e', 0x91, {{12, 0x00}, {13, 0x00}, {14, 0x00}}},
        {'E', 0x90, {{12, 0x00}, {13, 0x00}, {14, 0x00}}},
        {'c', 0x8D, {{1, 0x00}, {2, 0x00}, {3, 0x00}}},
        {'n', 0xA4, {{1, 0x00}, {2, 0x00}, {3, 0x00}}},
        {'o', 0xA2, {{1, 0x00}, {2, 0x00}, {3, 0x00}}},
        {'s', 0x9E, {{1, 0x00}, {2, 0x00}, {3, 0x00}}},
        {'z', 0xA6, {{1, 0x00}, {2, 0x00}, {3, 0x00}}},
        {'z', 0xA7, {{1, 0x00}, {2, 0x00}}},
        {'C', 0x95, {{0, 0x00}, {1, 0x00}}},
        {'N', 0xA5, {{0, 0x00}, {1, 0x00}}},
        {'O', 0xA3, {{0, 0x00}, {1, 0x00}}},
        {'S', 0x98, {{0, 0x00}, {1, 0x00}, {9, 0xC6}}},
        {'Z', 0xA0, {{0, 0x00}, {1, 0x00}}},
        {'Z', 0xA1, {{6, 0x18}, {7, 0x30}, {8, 0x60}, {9, 0xC1}}},
        {'l', 0x92, {{6, 0x18}, {7, 0x18}}},
        {'L', 0x9C, {{6, 0x60}, {7, 0x60}, {8, 0x60}}},
    };
    for (const Letter& letter : letters) {
        Glyph expected = glyph(letter.polish);
        for (auto [row, byte] : letter.plainRows)
            expected[row] = byte;
        EXPECT_EQ(glyph(letter.plain), expected) << letter.plain << " from " << show(letter.polish);
    }
}

TEST(GlyphTable, ShapesTheStyleFixes)
{
    const std::pair<int, const char*> shapes[] = {
        {0x30, "00 00 3C 66 C3 C3 DB DB C3 C3 66 3C 00 00 00 00"},  // 0 with its centre mark
        {0x7C, "00 00 18 18 18 18 00 18 18 18 18 18 00 00 00 00"},  // broken bar
        {0xB0, "11 44 11 44 11 44 11 44 11 44 11 44 11 44 11 44"},
        {0xB1, "55 AA 55 AA 55 AA 55 AA 55 AA 55 AA 55 AA 55 AA"},
        {0xB2, "DD 77 DD 77 DD 77 DD 77 DD 77 DD 77 DD 77 DD 77"},
        {0xDB, "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
        {0xDC, "00 00 00 00 00 00 00 FF FF FF FF FF FF FF FF FF"},
        {0xDD, "F0 F0 F0 F0 F0 F0 F0 F0 F0 F0 F0 F0 F0 F0 F0 F0"},
        {0xDE, "0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F 0F"},
        {0xDF, "FF FF FF FF FF FF FF 00 00 00 00 00 00 00 00 00"},
    };
    for (auto [code, rows] : shapes)
        EXPECT_EQ(glyph(code), bytes(rows)) << show(code);
}

std::set<int> codes(std::initializer_list<int> single, int rangeFirst = 0xB0, int rangeLast = 0xDF)
{
    std::set<int> all(single);
    for (int code = rangeFirst; code <= rangeLast; ++code)
        all.insert(code);
    return all;
}

TEST(GlyphTable, RowsZeroFourteenAndFifteenAreUsedOnlyWhereAllowed)
{
    // Beside each list: the shades, box drawing and blocks, B0h-DFh.
    const std::pair<int, std::set<int>> rows[] = {
        {0, codes({0x08, 0x0A, '$', '^', '`', 0xF5, 0x95, 0xA5, 0xA3, 0x98, 0xA0})},
        {14, codes({'g', 'j', 'p', 'q', 'y', 0x86, 0x8F, 0x90, 0x91, 0x08, 0x0A, 0xF4})},
        {15, codes({0x08, 0x0A, 0xF4})},
    };
    for (const auto& [row, allowed] : rows)
        for (int code = 0; code < 256; ++code)
            if (!allowed.count(code)) {
                EXPECT_EQ(glyph(code)[row], 0) << show(code) << " row " << row;
            }
}

TEST(GlyphTable, LettersAndDigitsStandOnTheBaseline)
{
    struct Group {
        const char* letters;
        int top, bottom;  // first and last row with ink; -1: any
    };
    const Group groups[] = {
        {"ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789", 2, 11},
        {"Q", 2, 13},
        {"acemnorsuvwxz", 5, 11},
        {"bdfhikl", 2, 11},
        {"t", -1, 11},
        {"gpqy", 5, 14},
        {"j", 2, 14},
    };
    for (const Group& group : groups)
        for (const char* letter = group.letters; *letter; ++letter) {
            auto [top, bottom] = inkRows(glyph(*letter));
            if (group.top >= 0) {
                EXPECT_EQ(top, group.top) << *letter;
            }
            EXPECT_EQ(bottom, group.bottom) << *letter;
        }
}

TEST(GlyphTable, MarksSitWhereTheStyleSays)
{
    // Ä Ö Ü: dieresis in row 1 over a capital shortened to rows 3-11.
    for (int code : {0x8E, 0x99, 0x9A}) {
        Glyph g = glyph(code);
        EXPECT_NE(g[1], 0) << show(code);
        EXPECT_EQ(g[2], 0) << show(code);
        EXPECT_EQ(inkRows(g), std::make_pair(1, 11)) << show(code);
        EXPECT_NE(g[3], 0) << show(code);
    }
    Glyph eAcute = glyph(0x82);
    EXPECT_EQ(std::vector<u8>(eAcute.begin() + 1, eAcute.begin() + 5), (std::vector<u8>{0x0C, 0x18, 0x30, 0x00}));

    for (int code : {0x95, 0xA5, 0xA3, 0x98, 0xA0})  // Polish capitals with acute
        EXPECT_EQ(inkRows(glyph(code)).first, 0) << show(code);
    EXPECT_EQ(inkRows(glyph(0xA1)).first, 2);  // Ż: a bar, nothing above
    for (int code : {0x86, 0x8F, 0x90, 0x91})  // ogoneks
        EXPECT_EQ(inkRows(glyph(code)).second, 14) << show(code);

    // The integral's stem runs from the bottom of F4h on into the top of F5h.
    EXPECT_EQ(glyph(0xF4)[15], 0x18);
    EXPECT_EQ(glyph(0xF5)[0], 0x18);
}

TEST(GlyphTable, InverseDotAndRingAreALitCell)
{
    for (int code : {0x08, 0x0A}) {
        Glyph g = glyph(code);
        EXPECT_EQ(g[0], 0xFF) << show(code);
        EXPECT_EQ(g[15], 0xFF) << show(code);
        for (int row = 0; row < 16; ++row)
            EXPECT_EQ(g[row] & 0x81, 0x81) << show(code) << " row " << row;
    }
}

// Box drawing: which way each glyph's lines leave the cell.
enum Line { none, single, twin };

struct BoxGlyph {
    int code;
    Line up, down, left, right;
};

const BoxGlyph boxGlyphs[] = {
    {0xB3, single, single, none, none},    // │
    {0xB4, single, single, single, none},  // ┤
    {0xB5, single, single, twin, none},    // ╡
    {0xB6, twin, twin, single, none},      // ╢
    {0xB7, none, twin, single, none},      // ╖
    {0xB8, none, single, twin, none},      // ╕
    {0xB9, twin, twin, twin, none},        // ╣
    {0xBA, twin, twin, none, none},        // ║
    {0xBB, none, twin, twin, none},        // ╗
    {0xBC, twin, none, twin, none},        // ╝
    {0xBD, twin, none, single, none},      // ╜
    {0xBE, single, none, twin, none},      // ╛
    {0xBF, none, single, single, none},    // ┐
    {0xC0, single, none, none, single},    // └
    {0xC1, single, none, single, single},  // ┴
    {0xC2, none, single, single, single},  // ┬
    {0xC3, single, single, none, single},  // ├
    {0xC4, none, none, single, single},    // ─
    {0xC5, single, single, single, single},  // ┼
    {0xC6, single, single, none, twin},    // ╞
    {0xC7, twin, twin, none, single},      // ╟
    {0xC8, twin, none, none, twin},        // ╚
    {0xC9, none, twin, none, twin},        // ╔
    {0xCA, twin, none, twin, twin},        // ╩
    {0xCB, none, twin, twin, twin},        // ╦
    {0xCC, twin, twin, none, twin},        // ╠
    {0xCD, none, none, twin, twin},        // ═
    {0xCE, twin, twin, twin, twin},        // ╬
    {0xCF, single, none, twin, twin},      // ╧
    {0xD0, twin, none, single, single},    // ╨
    {0xD1, none, single, twin, twin},      // ╤
    {0xD2, none, twin, single, single},    // ╥
    {0xD3, twin, none, none, single},      // ╙
    {0xD4, single, none, none, twin},      // ╘
    {0xD5, none, single, none, twin},      // ╒
    {0xD6, none, twin, none, single},      // ╓
    {0xD7, twin, twin, single, single},    // ╫
    {0xD8, single, single, twin, twin},    // ╪
    {0xD9, single, none, single, none},    // ┘
    {0xDA, none, single, none, single},    // ┌
};

// A vertical line's columns as a row byte; a horizontal line's rows.
u8 verticalLine(Line line) { return line == single ? 0x18 : line == twin ? 0x36 : 0x00; }

std::set<int> horizontalLine(Line line)
{
    if (line == single)
        return {7};
    if (line == twin)
        return {5, 7};
    return {};
}

std::set<int> litRowsOfColumn(const Glyph& g, int column)
{
    std::set<int> rows;
    for (int row = 0; row < 16; ++row)
        if (isLit(g, row, column))
            rows.insert(row);
    return rows;
}

TEST(BoxDrawing, EachLineMeetsTheCellEdgeWhereItsNeighbourJoinsIt)
{
    for (const BoxGlyph& box : boxGlyphs) {
        SCOPED_TRACE(show(box.code));
        Glyph g = glyph(box.code);
        EXPECT_EQ(g[0], verticalLine(box.up));
        EXPECT_EQ(g[15], verticalLine(box.down));
        EXPECT_EQ(litRowsOfColumn(g, 0), horizontalLine(box.left));
        EXPECT_EQ(litRowsOfColumn(g, 7), horizontalLine(box.right));
    }
}

// The edges (top, bottom, left, right) that the lit pixels joined to the
// given one touch; clears them from `ink`.
std::set<char> edgesOfStroke(Glyph& ink, int row, int column)
{
    std::set<char> edges;
    std::vector<std::pair<int, int>> todo{{row, column}};
    while (!todo.empty()) {
        auto [r, c] = todo.back();
        todo.pop_back();
        if (r < 0 || r > 15 || c < 0 || c > 7 || !isLit(ink, r, c))
            continue;
        ink[r] &= ~(0x80 >> c);
        if (r == 0) edges.insert('T');
        if (r == 15) edges.insert('B');
        if (c == 0) edges.insert('L');
        if (c == 7) edges.insert('R');
        todo.insert(todo.end(), {{r - 1, c}, {r + 1, c}, {r, c - 1}, {r, c + 1}});
    }
    return edges;
}

TEST(BoxDrawing, EveryStrokeJoinsTwoEdgesSoNoLineEndsInsideTheCell)
{
    for (const BoxGlyph& box : boxGlyphs) {
        Glyph ink = glyph(box.code);
        for (int row = 0; row < 16; ++row)
            for (int column = 0; column < 8; ++column)
                if (isLit(ink, row, column)) {
                    EXPECT_GE(edgesOfStroke(ink, row, column).size(), 2u)
                        << show(box.code) << ": the stroke through row " << row << " column " << column;
                }
    }
}

}  // namespace
