#include "keydrv/keytable.h"

#include <gtest/gtest.h>

namespace {

constexpr u8 rightAlt = 0x08;

struct Letter {
    const char* name;
    u8 scanCode, small, capital;
};

// The Mazovia codes of the nine keys, written out from the code page itself.
const Letter polishLetters[] = {
    {"A", 0x1E, 0x86, 0x8F}, {"C", 0x2E, 0x8D, 0x95}, {"E", 0x12, 0x91, 0x90},
    {"L", 0x26, 0x92, 0x9C}, {"N", 0x31, 0xA4, 0xA5}, {"O", 0x18, 0xA2, 0xA3},
    {"S", 0x1F, 0x9E, 0x98}, {"X", 0x2D, 0xA6, 0xA0}, {"Z", 0x2C, 0xA7, 0xA1},
};

TEST(TranslateKey, RightAltGivesEachSmallLetterAndShiftOrCapsLockTheCapital)
{
    for (const Letter& key : polishLetters) {
        SCOPED_TRACE(key.name);
        EXPECT_EQ(translateKey(key.scanCode, 0x00, rightAlt), key.small);
        for (u8 capitalising : {0x01, 0x02, 0x40, 0x41, 0x42, 0x43})
            EXPECT_EQ(translateKey(key.scanCode, capitalising, rightAlt), key.capital) << int(capitalising);
    }
}

TEST(TranslateKey, OtherShiftBitsNeitherCapitaliseNorBlock)
{
    for (u8 other : {0x04, 0x08, 0x10, 0x20, 0x80, 0xBC})
        EXPECT_EQ(translateKey(0x26, other, rightAlt), 0x92) << int(other);
    for (u8 extended : {0x08, 0x0D, 0xF8, 0xFF})
        EXPECT_EQ(translateKey(0x26, 0x00, extended), 0x92) << int(extended);
}

TEST(TranslateKey, NothingWithoutRightAlt)
{
    for (u8 extended : {0x00, 0x02, 0x01, 0x04, 0xF7})
        for (unsigned scan = 0; scan < 0x100; ++scan)
            for (u8 shift : {0x00, 0x08, 0x43, 0xFF})
                ASSERT_EQ(translateKey(u8(scan), shift, extended), 0)
                    << "scan " << scan << " shift " << int(shift) << " extended " << int(extended);
}

TEST(TranslateKey, OnlyTheNineMakeCodesTranslate)
{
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
