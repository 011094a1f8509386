// fontexport: writes the glyph table of FONTLOAD.COM as a raw .F16 file, a
// PSF2 console font and a BDF font.
//
//     fontexport glyph_table.bin OUTPUT_DIR

#include "font_formats.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: fontexport GLYPH_TABLE OUTPUT_DIR\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    mazovia::GlyphTable glyphs;
    if (bytes.size() != glyphs.size()) {
        std::fprintf(stderr, "fontexport: %s: not a glyph table of 4096 bytes\n", argv[1]);
        return 1;
    }
    std::copy(bytes.begin(), bytes.end(), glyphs.begin());

    const std::string directory = std::string(argv[2]) + "/";
    const std::pair<const char*, std::string> files[] = {
        {"MAZOVIA.F16", bytes},
        {"mazovia.psf", mazovia::psf2Font(glyphs)},
        {"mazovia.bdf", mazovia::bdfFont(glyphs, FONT_VERSION)},
    };
    for (const auto& [name, content] : files) {
        std::ofstream out(directory + name, std::ios::binary);
        out << content;
        if (!out.flush()) {
            std::fprintf(stderr, "fontexport: cannot write %s%s\n", directory.c_str(), name);
            return 1;
        }
    }
    return 0;
}
