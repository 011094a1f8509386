// FONTLOAD.COM: writes its banner, hands the Mazovia screen font to the
// video BIOS for codes 00h-FEh of character-generator block 0, and ends.
// Nothing stays in memory; what stays behind is the glyphs in the adapter.

#include "platform/services.h"

extern "C" const u8 glyphTable[256 * 16];  // glyph_table.S

static const char banner[] =
    "\nMazovia font loader\n"
    "8x16 EGA/VGA screen font with Polish letters, version 1.0\n";

int main()
{
    writeConsole(banner);
    loadUserFont(glyphTable);  // code FFh keeps the glyph the adapter had
    return 0;
}
