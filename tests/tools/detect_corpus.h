// A corpus of real Polish text for `mazovia detect`, built when it is needed
// from two Debian packages, which are other text than the one the letter
// pairs were counted from: fortunes-pl (sayings, jokes, quotations: prose
// and short notes) and manpages-pl (the manual pages in Polish: technical
// text). Both are under the GPL, so they are read where Debian put them and
// never copied into the repository.
//
// Five kinds (prose, technical text, short notes, tables of box-drawing
// characters built around the technical text, ALL CAPITALS), each cut at
// sizes from 100 bytes to 1 MB and written in the six encodings, as files in
// a scratch folder that vanishes with the corpus. The encodings other than
// Mazovia are written through iconv(3), not through the detector's tables;
// what an encoding cannot hold is written as DOS and Windows files wrote it
// (quotation marks as ", a frame as + - |), and ASCII drops the diacritics.
#pragma once

#include "tools/mazovia/detect/detector.h"

#include <cstddef>
#include <string>
#include <vector>

namespace corpus {

using mazovia::detect::Encoding;

constexpr Encoding encodings[] = {Encoding::mazovia, Encoding::ibm852, Encoding::cp1250,
                                  Encoding::iso8859_2, Encoding::utf8,   Encoding::ascii};
constexpr std::size_t sizes[] = {100, 300, 1000, 3000, 10000, 100000, 1000000};

struct Sample {
    const char* kind;
    std::size_t size;   // as cut, in characters: the bytes of the one-byte encodings
    Encoding encoding;  // it is written in
    int polishLetters;  // in its text, whatever the encoding keeps of them
    bool highBytes;     // bytes from 80h on: without them it is ASCII too
    std::string path;
};

class Corpus {
public:
    // `scale` divides the number of samples of each size (at least one).
    explicit Corpus(int scale = 1);
    Corpus(const Corpus&) = delete;
    Corpus& operator=(const Corpus&) = delete;
    ~Corpus();

    const std::vector<Sample>& samples() const { return all; }

private:
    std::string folder;
    std::vector<Sample> all;
};

// What a detector answers for each sample: `command` run on the samples'
// paths, a few hundred at a time, and its lines "PATH: ANSWER" read back in
// order; the answer up to a comma, or the whole line when the command was
// given a single file and printed the answer alone.
std::vector<std::string> answers(const std::vector<std::string>& command, const std::vector<Sample>& samples);

}  // namespace corpus
