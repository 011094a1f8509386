// Which code page a file of Polish text is in, read a buffer at a time in
// constant memory.
//
// A file is UTF-8 when it is valid UTF-8 and holds a byte from 80h on, and
// ASCII when it holds none. Otherwise each of the four code pages of one byte
// a character reads its bytes as characters, and the reading that looks most
// like Polish wins: the letter pairs it makes are weighed by how often Polish
// text has them (letter_pairs.h, counted from the texts in polish/), which
// weighs frames and tables of box-drawing characters as well. When no reading
// holds a Polish letter, when two readings are close, or when a reading
// other than Mazovia wins over Mazovia by little, the answer is `unknown`:
// a Mazovia file is never to be taken for one of the code pages that the
// other detectors know.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mazovia::detect {

enum class Encoding { mazovia, ibm852, cp1250, iso8859_2, utf8, ascii, unknown };
constexpr int codePages = 4;  // the first four, of one byte a character

// The name iconv takes, or "unknown".
const char* nameOf(Encoding encoding);

struct Verdict {
    Encoding encoding;
    bool crlfLineEnds;   // there are line ends, and each LF follows a CR
    bool endsWithCtrlZ;  // the last byte is 1Ah
};

class Detector {
public:
    Detector() { startFile(); }

    // The next bytes of the file, in any pieces.
    void feed(const unsigned char* bytes, std::size_t size);
    // What the file is; the detector is ready for the next one.
    Verdict finish();

private:
    void startFile();
    const unsigned char* skipAscii(const unsigned char* p, const unsigned char* end);
    void noteAscii(unsigned char byte);
    void checkUtf8(const unsigned char* at, const unsigned char* end);
    void finishPendingUtf8(const unsigned char* bytes, std::size_t size);
    Encoding decide() const;

    std::uint64_t cost[codePages];           // of each reading, in eighths of a bit
    std::uint64_t polishLetters[codePages];  // in each reading
    unsigned char before;                    // the byte before the next one
    bool anyByte, highByte, nulByte, bareLineFeed;
    std::uint64_t lineFeeds;
    // UTF-8: still valid; the bytes of a sequence that the buffer before cut
    // off; bytes still to come of a sequence found valid.
    bool utf8Valid;
    unsigned char pending[3];
    int pendingSize;
    int continuationsLeft;
};

}  // namespace mazovia::detect
