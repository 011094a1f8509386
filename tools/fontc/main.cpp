// fontc: compiles the readable font description into the 4096-byte glyph
// table that FONTLOAD.COM carries, and draws the font sheet beside it.
// Refuses, naming the glyph and row, a description that breaks the table.
//
//     fontc mazovia.font glyph_table.bin mazovia.png

#include "font_description.h"
#include "font_sheet.h"

#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: fontc FONT-DESCRIPTION GLYPH-TABLE.bin SHEET.png\n";
        return 2;
    }
    const std::string source = argv[1], tablePath = argv[2], sheetPath = argv[3];

    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::cerr << source << ": cannot read\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();

    fontc::CompiledFont font = fontc::compileFont(text.str());
    if (!font.ok()) {
        std::cerr << source << ':';
        if (font.errorLine)
            std::cerr << font.errorLine << ':';
        std::cerr << " error: " << font.error << '\n';
        return 1;
    }

    std::ofstream table(tablePath, std::ios::binary);
    table.write(reinterpret_cast<const char*>(font.table.data()), font.table.size());
    if (!table.flush()) {
        std::cerr << tablePath << ": cannot write\n";
        return 1;
    }
    std::string error;
    if (!fontc::writePng(fontc::renderFontSheet(font.table), sheetPath, error)) {
        std::cerr << error << '\n';
        return 1;
    }
    return 0;
}
