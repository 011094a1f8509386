// What the KEYDRV.COM suites share: the test PC with the driver installed,
// the nine keys with their letters, the messages, and assertions on runs.
#pragma once

#include "keydrv_machine.h"
#include "rom.h"
#include "scan_codes.h"
#include "test_support.h"

#include "tools/charset/charset.h"

#include <ostream>
#include <string>

inline void PrintTo(const QueryWords& words, std::ostream* out)
{
    *out << std::hex << std::uppercase << words.bx << "h " << words.cx << "h " << words.dx << "h";
}

namespace machine {

struct PolishKey {
    const char* legend;
    u8 scanCode, small, capital;
};

// The code a Polish letter has in the code page, as the converter writes it.
inline u8 mazoviaCode(char32_t letter) { return *mazovia::fromUnicode(letter); }

// The nine keys and the codes of ą ć ę ł ń ó ś ź ż and of their capitals.
inline const PolishKey polishKeys[] = {
    {"A", 0x1E, mazoviaCode(U'ą'), mazoviaCode(U'Ą')}, {"C", 0x2E, mazoviaCode(U'ć'), mazoviaCode(U'Ć')},
    {"E", 0x12, mazoviaCode(U'ę'), mazoviaCode(U'Ę')}, {"L", 0x26, mazoviaCode(U'ł'), mazoviaCode(U'Ł')},
    {"N", 0x31, mazoviaCode(U'ń'), mazoviaCode(U'Ń')}, {"O", 0x18, mazoviaCode(U'ó'), mazoviaCode(U'Ó')},
    {"S", 0x1F, mazoviaCode(U'ś'), mazoviaCode(U'Ś')}, {"X", 0x2D, mazoviaCode(U'ź'), mazoviaCode(U'Ź')},
    {"Z", 0x2C, mazoviaCode(U'ż'), mazoviaCode(U'Ż')},
};

inline const std::string installMessage =
    "\r\nKeyboard driver Mazovia " MAZOVIA_VERSION ": right Alt + A C E L N O S X Z\r\nKeyb installed\r\n";
inline const std::string removalMessage = "\r\nKeyb uninstalled\r\n";
inline const std::string unrecognisedMessage = "\r\nKeyb not uninstalled: resident copy not recognised\r\n";
inline const std::string hookedAfterMessage =
    "\r\nKeyb not uninstalled: another program hooked INT 15h after it\r\n";

inline const FarPointer biosInterrupt15 = romEntry(romSystem);

// Everything a first run leaves behind: the message, the calls, the
// resident block, the vector and ResidentState.
void expectInstalled(const KeydrvMachine& m, const ProgramRun& run, FarPointer previousHandler);

class InstalledKeydrv : public testing::Test {
protected:
    void SetUp() override
    {
        const ProgramRun install = m.runKeydrv();
        ASSERT_TRUE(ended(install, ProgramEnd::keepResident));
        psp = install.psp;
        m.bios.systemCalls.clear();
        m.bios.keyboardCalls.clear();
    }

    testing::AssertionResult type(const scan::Codes& codes) { return reached(m.pc, m.type(codes)); }
    testing::AssertionResult raise15(Cpu& cpu) { return reached(m.pc, m.raise15(cpu)); }

    // INT 15h AX=4F00h with `words` in BX, CX and DX, as a later run
    // raises a query; the words of the reply.
    QueryWords query(QueryWords words)
    {
        Cpu cpu = m.idle();
        cpu.eax = 0x4F00;
        cpu.ebx = words.bx;
        cpu.ecx = words.cx;
        cpu.edx = words.dx;
        EXPECT_TRUE(raise15(cpu));
        return {cpu.bx(), cpu.cx(), cpu.dx()};
    }

    KeydrvMachine m;
    u16 psp = 0;
};

}  // namespace machine
