#include "detector.h"

#include "code_pages.h"
#include "letter_classes.h"
#include "letter_pairs.h"
#include "tools/charset/charset.h"
#include "tools/charset/utf8.h"

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace mazovia::detect {

namespace {

// A character's class and case as one index, 3 × class + case.
constexpr int kinds = classes * cases;

constexpr std::uint8_t kindIndex(Kind kind) { return std::uint8_t(kind.of * cases + kind.letterCase); }

// For each code page, the kind of each byte; and what each pair of kinds
// costs: the letter-pair table, and for a letter its case after the case of
// the character before.
struct Tables {
    std::uint8_t kindOf[codePages][256];
    std::uint8_t pairCost[kinds][kinds];
    bool polish[kinds];
};

constexpr Tables makeTables()
{
    Tables tables{};
    const char32_t* const upperHalves[codePages] = {nullptr, ibm852Upper, cp1250Upper, iso8859_2Upper};
    for (int page = 0; page < codePages; ++page)
        for (int byte = 0; byte < 256; ++byte) {
            const char32_t character = byte < 0x80 ? char32_t(byte)
                                       : page == 0 ? toUnicode(std::uint8_t(byte), ControlForm::controls)
                                                   : upperHalves[page][byte - 0x80];
            const Kind kind = byte >= 0x80 && character == 0 ? Kind{control, caseless} : kindOf(character);
            tables.kindOf[page][byte] = kindIndex(kind);
        }
    for (int before = 0; before < kinds; ++before)
        for (int after = 0; after < kinds; ++after) {
            const int afterCase = after % cases;
            const int cost = detect::pairCost[before / cases][after / cases] +
                             (afterCase == caseless ? 0 : caseCost[before % cases][afterCase - 1]);
            tables.pairCost[before][after] = std::uint8_t(std::min(cost, 255));
        }
    for (int kind = 0; kind < kinds; ++kind)
        tables.polish[kind] = isPolishLetter(Class(kind / cases));
    return tables;
}

constexpr Tables tables = makeTables();

// How far the best reading must lead, in eighths of a bit: the second by 8
// bits (odds of 256 to 1), and Mazovia, when another reading leads it, by 24.
constexpr std::uint64_t leadOverSecond = 8 * 8, leadOverMazovia = 24 * 8;

}  // namespace

const char* nameOf(Encoding encoding)
{
    switch (encoding) {
    case Encoding::mazovia: return "MAZOVIA";
    case Encoding::ibm852: return "IBM852";
    case Encoding::cp1250: return "CP1250";
    case Encoding::iso8859_2: return "ISO-8859-2";
    case Encoding::utf8: return "UTF-8";
    case Encoding::ascii: return "ASCII";
    case Encoding::unknown: break;
    }
    return "unknown";
}

void Detector::startFile()
{
    std::fill(std::begin(cost), std::end(cost), 0);
    std::fill(std::begin(polishLetters), std::end(polishLetters), 0);
    before = '\n';  // a file starts as a line does
    anyByte = highByte = nulByte = bareLineFeed = false;
    lineFeeds = 0;
    utf8Valid = true;
    pendingSize = 0;
    continuationsLeft = 0;
}

void Detector::noteAscii(unsigned char byte)
{
    nulByte |= byte == 0;
    if (byte == '\n') {
        ++lineFeeds;
        bareLineFeed |= before != '\r';
    }
}

// Goes over ASCII bytes up to the next byte from 80h on (or the end): pairs
// of ASCII bytes read the same in every code page, so they weigh nothing.
const unsigned char* Detector::skipAscii(const unsigned char* p, const unsigned char* end)
{
#ifdef __SSE2__
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned high = unsigned(_mm_movemask_epi8(block));
        const unsigned ascii = high ? (1u << __builtin_ctz(high)) - 1 : 0xFFFF;
        nulByte |= (unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128()))) & ascii) != 0;
        const unsigned lf = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n')))) & ascii;
        if (lf) {
            const unsigned cr = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r'))));
            const unsigned crBefore = (cr << 1 | unsigned(before == '\r')) & 0xFFFF;
            lineFeeds += unsigned(__builtin_popcount(lf));
            bareLineFeed |= (lf & ~crBefore) != 0;
        }
        if (high) {
            const int count = __builtin_ctz(high);
            if (count)
                before = p[count - 1];
            return p + count;
        }
        before = p[15];
        p += 16;
    }
#endif
    for (; p != end && *p < 0x80; ++p) {
        noteAscii(*p);
        before = *p;
    }
    return p;
}

// The UTF-8 check of the byte at `at`, from 80h on.
void Detector::checkUtf8(const unsigned char* at, const unsigned char* end)
{
    if (!utf8Valid)
        return;
    if (continuationsLeft > 0) {
        --continuationsLeft;  // of a sequence already found valid, or cut off by the buffer's end
        return;
    }
    const Utf8Sequence sequence = readUtf8(at, end, false);
    if (sequence.cutOff) {
        pendingSize = int(end - at);
        std::memcpy(pending, at, std::size_t(pendingSize));
        continuationsLeft = pendingSize - 1;
    } else if (!sequence.complete) {
        utf8Valid = false;
    } else {
        continuationsLeft = sequence.taken - 1;
    }
}

// A sequence that the buffer before cut off, read on into this one.
void Detector::finishPendingUtf8(const unsigned char* bytes, std::size_t size)
{
    unsigned char joined[6];
    const int added = int(std::min<std::size_t>(size, 3));
    std::memcpy(joined, pending, std::size_t(pendingSize));
    std::memcpy(joined + pendingSize, bytes, std::size_t(added));
    const Utf8Sequence sequence = readUtf8(joined, joined + pendingSize + added, false);
    if (sequence.cutOff) {  // cut off again, by a buffer of fewer bytes than it still needs
        std::memcpy(pending + pendingSize, bytes, std::size_t(added));
        pendingSize += added;
        continuationsLeft = added;
        return;
    }
    utf8Valid = sequence.complete;
    continuationsLeft = sequence.complete ? sequence.taken - pendingSize : 0;
    pendingSize = 0;
}

void Detector::feed(const unsigned char* bytes, std::size_t size)
{
    if (size == 0)
        return;
    anyByte = true;
    if (pendingSize > 0 && utf8Valid)
        finishPendingUtf8(bytes, size);
    const unsigned char* p = bytes;
    const unsigned char* const end = bytes + size;
    while (p != end) {
        if (before < 0x80) {
            p = skipAscii(p, end);
            if (p == end)
                break;
        }
        // a pair with a byte from 80h on, which the code pages read differently
        const unsigned char byte = *p;
        for (int page = 0; page < codePages; ++page) {
            const std::uint8_t kind = tables.kindOf[page][byte];
            cost[page] += tables.pairCost[tables.kindOf[page][before]][kind];
            polishLetters[page] += tables.polish[kind];
        }
        if (byte < 0x80) {
            noteAscii(byte);
        } else {
            highByte = true;
            checkUtf8(p, end);
        }
        before = byte;
        ++p;
    }
}

Encoding Detector::decide() const
{
    if (!highByte)
        return Encoding::ascii;
    if (utf8Valid && pendingSize == 0)
        return Encoding::utf8;
    if (nulByte)
        return Encoding::unknown;  // not text
    int order[codePages] = {0, 1, 2, 3};
    std::sort(std::begin(order), std::end(order), [&](int a, int b) { return cost[a] < cost[b]; });
    const int best = order[0];
    const std::uint64_t mazovia = cost[int(Encoding::mazovia)];
    if (polishLetters[best] == 0 || cost[order[1]] - cost[best] < leadOverSecond ||
        (best != int(Encoding::mazovia) && mazovia - cost[best] < leadOverMazovia))
        return Encoding::unknown;
    return Encoding(best);
}

Verdict Detector::finish()
{
    const Verdict verdict{decide(), lineFeeds > 0 && !bareLineFeed, anyByte && before == 0x1A};
    startFile();
    return verdict;
}

}  // namespace mazovia::detect
