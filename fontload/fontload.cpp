// FONTLOAD.COM: writes its banner, hands the Mazovia screen font to the
// video BIOS for codes 00h-FEh of character-generator block 0, and ends.
// Nothing stays in memory; what stays behind is the glyphs in the adapter.
// Where no EGA or VGA would take the font it says so and ends with exit
// code 1, having asked the video BIOS only questions that change nothing.

#include "platform/services.h"

extern "C" const u8 glyphTable[256 * 16];  // glyph_table.S

static const char banner[] =
    "\nMazovia font loader\n"
    "8x16 EGA/VGA screen font with Polish letters, version " MAZOVIA_VERSION "\n";
static const char noAdapterMessage[] = "Error EGA or VGA needed";  // as the start-up's refusals

enum DisplayCode : u8 {  // of the display combination
    noDisplay = 0x00,
    mdaDisplay = 0x01,
    cgaDisplay = 0x02,
    mcgaDigitalColour = 0x0A,
    mcgaMonochrome = 0x0B,
    mcgaColour = 0x0C,
};

enum : u16 { biosDataSegment = 0x0040, egaMiscellaneousByte = 0x0087 };
enum : u8 { egaInactive = 0x08 };  // of that byte: another display is the active one

// A BIOS that knows the display combination is a VGA's or an MCGA's; one
// that knows only the EGA information is an EGA's. Either way the active
// display decides: beside an active MDA or CGA the font would go into the
// adapter that nobody looks at. The MCGA's AX=1100h puts the glyphs into a
// font table in memory, which reaches its character generator only with
// AX=1103h: with the one request made here the screen would not change.
static bool hasEgaOrVga()
{
    const DisplayCombination display = readDisplayCombination();
    if (!display.known)
        return answersEgaInformation() &&
               !(readMemoryByte(biosDataSegment, egaMiscellaneousByte) & egaInactive);
    const u8 active = display.activeDisplay;
    return active > cgaDisplay && (active < mcgaDigitalColour || active > mcgaColour);
}

int main()
{
    if (!hasEgaOrVga()) {
        writeConsole(noAdapterMessage);
        return 1;
    }
    writeConsole(banner);
    loadUserFont(glyphTable);  // code FFh keeps the glyph the adapter had
    return 0;
}
