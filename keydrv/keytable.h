// Which Polish letter, if any, a keystroke gives: right Alt with one of nine
// letter keys, the capital with either Shift key or Caps Lock.
#pragma once

#include "platform/keyboard.h"
#include "platform/types.h"

struct PolishKeyEntry {
    u8 scanCode;  // set-1 make code
    u8 lowerCaseCode;
    u8 capitalCode;
};

using PolishKeyTable = PolishKeyEntry[9];

// Keys by position; the legends are those of the US layout. Both codes are
// given: neither column follows from the other.
inline constexpr PolishKeyTable polishKeyTable = {
    {0x1E, 0x86, 0x8F},  // A  ą Ą
    {0x2E, 0x8D, 0x95},  // C  ć Ć
    {0x12, 0x91, 0x90},  // E  ę Ę
    {0x26, 0x92, 0x9C},  // L  ł Ł
    {0x31, 0xA4, 0xA5},  // N  ń Ń
    {0x18, 0xA2, 0xA3},  // O  ó Ó
    {0x1F, 0x9E, 0x98},  // S  ś Ś
    {0x2D, 0xA6, 0xA0},  // X  ź Ź
    {0x2C, 0xA7, 0xA1},  // Z  ż Ż
};

// The table indexed by scan code, made when building, so that the lookup on
// the path of every keystroke is one bounds test and one load. Scan codes
// without a Polish letter hold 00h, which is also the "no translation"
// result.
struct PolishLetters {
    u8 lowerCaseCode;
    u8 capitalCode;
};

enum : u8 { indexedScanCodes = 0x40 };  // every table key lies below

struct PolishLettersByScanCode {
    PolishLetters letters[indexedScanCodes];
};

constexpr bool isSoundKeyTable(const PolishKeyTable& table)
{
    for (const PolishKeyEntry& key : table) {
        if (key.scanCode >= indexedScanCodes || key.lowerCaseCode == 0 || key.capitalCode == 0)
            return false;
        for (const PolishKeyEntry& other : table)
            if (&other != &key && other.scanCode == key.scanCode)
                return false;
    }
    return true;
}

static_assert(isSoundKeyTable(polishKeyTable),
              "scan codes distinct and indexed, no code 00h");

constexpr PolishLettersByScanCode indexByScanCode(const PolishKeyTable& table)
{
    PolishLettersByScanCode index = {};
    for (const PolishKeyEntry& key : table)
        index.letters[key.scanCode] = {key.lowerCaseCode, key.capitalCode};
    return index;
}

inline constexpr PolishLettersByScanCode polishLettersByScanCode = indexByScanCode(polishKeyTable);

// The Mazovia code that the keystroke types, or 00h when it is left alone.
// Pure: it may run at interrupt time.
constexpr u8 translateKey(u8 scanCode, u8 shiftFlags, u8 extendedShiftFlags)
{
    if (!(extendedShiftFlags & rightAltHeld) || scanCode >= indexedScanCodes)
        return 0;
    const PolishLetters& key = polishLettersByScanCode.letters[scanCode];
    return shiftFlags & (rightShiftHeld | leftShiftHeld | capsLockOn) ? key.capitalCode : key.lowerCaseCode;
}
