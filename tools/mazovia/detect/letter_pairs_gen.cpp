// Counts the letter pairs of Polish text, at build time, into the table that
// `mazovia detect` scores each reading of a file with.
//
//     letter_pairs_gen OUTPUT.h TEXT.txt...
//
// The texts are UTF-8. For each pair of neighbouring characters it counts
// their classes (letter_classes.h), and for each letter its case after the
// case of the character before; the header holds what that makes of each
// pair, in eighths of a bit: -8 log2 of the probability of the second given
// the first, with half a count added to every pair that the texts lack.

#include "letter_classes.h"
#include "tools/charset/utf8.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

using namespace mazovia;
using namespace mazovia::detect;

namespace {

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "letter_pairs_gen: %s\n", what.c_str());
    std::exit(1);
}

struct Counts {
    double pairs[classes][classes] = {};
    double caseAfter[cases][2] = {};  // a letter small or capital, after a character of each case
    long characters = 0;
};

void count(const std::string& path, Counts& counts)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail("cannot read " + path);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = at + text.size();
    Kind before{space, caseless};  // each text starts as if after a line end
    while (at != end) {
        const Utf8Sequence sequence =
            *at < 0x80 ? Utf8Sequence{*at, 1, true, false} : readUtf8(at, end, true);
        if (!sequence.complete)
            fail(path + ": not UTF-8 at byte " + std::to_string(at - reinterpret_cast<const unsigned char*>(text.data())));
        const Kind kind = kindOf(sequence.character);
        counts.pairs[before.of][kind.of] += 1;
        if (kind.letterCase != caseless)
            counts.caseAfter[before.letterCase][kind.letterCase - 1] += 1;
        before = kind;
        ++counts.characters;
        at += sequence.taken;
    }
}

// -8 log2 of (count + 1/2) / (total + n/2), the count of one of n outcomes.
int cost(double count, double total, int outcomes)
{
    const double eighths = -8 * std::log2((count + 0.5) / (total + 0.5 * outcomes));
    return std::min(255, int(std::lround(eighths)));
}

template <int rows, int columns>
void writeTable(std::FILE* out, const char* name, const double (&counts)[rows][columns])
{
    std::fprintf(out, "inline constexpr std::uint8_t %s[%d][%d] = {\n", name, rows, columns);
    for (int row = 0; row < rows; ++row) {
        double total = 0;
        for (double n : counts[row])
            total += n;
        std::fprintf(out, "    {");
        for (int column = 0; column < columns; ++column)
            std::fprintf(out, "%s%d", column ? ", " : "", cost(counts[row][column], total, columns));
        std::fprintf(out, "},\n");
    }
    std::fprintf(out, "};\n\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        fail("usage: letter_pairs_gen OUTPUT.h TEXT.txt...");
    Counts counts;
    std::string sources;
    for (int i = 2; i < argc; ++i) {
        count(argv[i], counts);
        const std::string path = argv[i];
        sources += " " + path.substr(path.rfind('/') + 1);
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out)
        fail(std::string("cannot write ") + argv[1]);
    std::fprintf(out,
                 "// Made at build time by letter_pairs_gen from %ld characters of Polish text in\n"
                 "// tools/mazovia/detect/polish/:%s.\n"
                 "#pragma once\n\n#include <cstdint>\n\nnamespace mazovia::detect {\n\n"
                 "// In eighths of a bit: -8 log2 P(class of a character | class of the one\n"
                 "// before), [before][after].\n",
                 counts.characters, sources.c_str());
    writeTable(out, "pairCost", counts.pairs);
    std::fprintf(out, "// In eighths of a bit: -8 log2 P(a letter is small, capital | case of the\n"
                      "// character before).\n");
    writeTable(out, "caseCost", counts.caseAfter);
    std::fprintf(out, "}  // namespace mazovia::detect\n");
    if (std::fclose(out) != 0)
        fail(std::string("cannot write ") + argv[1]);
    return 0;
}
