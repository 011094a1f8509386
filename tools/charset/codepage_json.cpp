// Writes the Mazovia code page as JSON for the Node.js side (the emulator
// harness, the demo and the tests): each code's character as the PC draws
// it, from the one table of charset.h.
//
//   codepage_json OUTPUT.json

#include "tools/charset/charset.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: codepage_json OUTPUT.json\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << "{\"graphics\": [";
    for (int code = 0; code < 256; ++code)
        out << (code ? ", " : "") << unsigned(mazovia::toUnicode(std::uint8_t(code), mazovia::ControlForm::graphics));
    out << "]}\n";
    out.close();
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
