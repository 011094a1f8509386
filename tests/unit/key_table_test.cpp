/*
 * Checks translateKey, which takes a scan code, a byte of shift bits and a byte of extended shift
 * bits, and returns a code page character or 0 for a key it leaves alone. One table of nine keys
 * drives the tests, its expected codes looked up through fromUnicode. The first two tests cover
 * which bits matter; the last two sweep the scan codes to show that everything else gives 0.
 */
#include "keydrv/keytable.h"
#include "tools/charset/charset.h"

#include <gtest/gtest.h>

namespace {

constexpr u8 rightAlt = 0x08;

// The code the converter writes the letter as: the driver's own table,
// which it carries as a constant of its own, must type the same.
u8 code(char32_t letter) { return *mazovia::fromUnicode(letter); }

// small and capital are code page bytes, not Unicode: ł on scan code 26h is 92h.
struct Letter {
    const char* name;
    u8 scanCode;
    u8 small, capital;
};

const Letter polishLetters[] = {
    {"A", 0x1E, code(U'ą'), code(U'Ą')}, {"C", 0x2E, code(U'ć'), code(U'Ć')}, {"E", 0x12, code(U'ę'), code(U'Ę')},
    {"L", 0x26, code(U'ł'), code(U'Ł')}, {"N", 0x31, code(U'ń'), code(U'Ń')}, {"O", 0x18, code(U'ó'), code(U'Ó')},
    {"S", 0x1F, code(U'ś'), code(U'Ś')}, {"X", 0x2D, code(U'ź'), code(U'Ź')}, {"Z", 0x2C, code(U'ż'), code(U'Ż')},
};

TEST(TranslateKey, RightAltGivesEachSmallLetterAndShiftOrCapsLockTheCapital)
{
    for (const Letter& key : polishLetters) {
        SCOPED_TRACE(key.name);
        EXPECT_EQ(translateKey(key.scanCode, 0x00, rightAlt), key.small);
        // Bits 01h, 02h and 40h each capitalise alone, and together they do not cancel out: 41h
        // still gives the capital.
        for (u8 capitalising : {0x01, 0x02, 0x40, 0x41, 0x42, 0x43})
            EXPECT_EQ(translateKey(key.scanCode, capitalising, rightAlt), key.capital) << int(capitalising);
    }
}

TEST(TranslateKey, OtherShiftBitsNeitherCapitaliseNorBlock)
{
    // BCh is every bit except the three in 43h that capitalise.
    for (u8 other : {0x04, 0x08, 0x10, 0x20, 0x80, 0xBC})
        EXPECT_EQ(translateKey(0x26, other, rightAlt), code(U'ł')) << int(other);
    // Further extended bits may be set beside 08h, as in 0Dh.
    for (u8 extended : {0x08, 0x0D, 0xF8, 0xFF})
        EXPECT_EQ(translateKey(0x26, 0x00, extended), code(U'ł')) << int(extended);
}

TEST(TranslateKey, NothingWithoutRightAlt)
{
    // F7h is every extended bit but 08h.
    for (u8 extended : {0x00, 0x02, 0x01, 0x04, 0xF7})
        for (unsigned scan = 0; scan < 0x100; ++scan)
            for (u8 shift : {0x00, 0x08, 0x43, 0xFF})
                ASSERT_EQ(translateKey(u8(scan), shift, extended), 0)
                    << "scan " << scan << " shift " << int(shift) << " extended " << int(extended);
}

TEST(TranslateKey, OnlyTheNineMakeCodesTranslate)
{
    // The counter is wider than u8, which would wrap before reaching 100h. The sweep includes key
    // releases, such as 9Eh for 1Eh.
    for (unsigned scan = 0; scan < 0x100; ++scan) {
        bool isPolishKey = false;
        for (const Letter& key : polishLetters)
            isPolishKey |= key.scanCode == scan;
        if (isPolishKey)
            continue;
        for (u8 shift : {0x00, 0x43})
            EXPECT_EQ(translateKey(u8(scan), shift, rightAlt), 0) << "scan " << scan;
    }
}

}  // namespace
