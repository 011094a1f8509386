// FONTLOAD on the display adapters that DOSBox-X emulates, each with its
// own video BIOS: EGA and VGA take the font, the glyphs of their cells'
// height (14 lines on the EGA, 16 on the VGA); MDA, CGA and MCGA get the
// refusal and exit code 1, which a batch file sees as ERRORLEVEL.
"use strict";

const assert = require("node:assert/strict");
const {describe, test} = require("node:test");
const {backendsUnderTest, bootWithPrograms, fontloadBanner, glyphTable, text} = require("./support");

const refusal = "Error EGA or VGA needed";

// the cell height of each adapter's text mode 03h; 0: refused
const adapters = [
    {machine: "mda", height: 0},
    {machine: "cga", height: 0},
    {machine: "mcga", height: 0},
    {machine: "ega", height: 14},
    {machine: "vgaonly", height: 16},
];

// Rows 0 to `height` - 1 of glyphs 00h-FEh, from a dump of 16 rows a glyph.
const loadedRows = (dump, height) =>
    Array.from({length: 0xFF}, (_, code) => Array.from(dump.subarray(code * 16, code * 16 + height)));
const tableRows = (table, height) =>
    Array.from({length: 0xFF}, (_, code) => Array.from(table.subarray(code * height, (code + 1) * height)));

for (const backend of backendsUnderTest.filter((name) => name === "dosbox-x")) {
    describe(`FONTLOAD on each adapter of ${backend}`, () => {
        for (const {machine, height} of adapters) {
            const loads = height > 0;
            test(`${machine}: ${loads ? `the font of ${height} lines is loaded` : "refused with exit code 1"}`, async () => {
                const dos = await bootWithPrograms(backend, [
                    "FONTLOAD > OUT.TXT",
                    // the shell creates the file even where the test fails
                    "IF ERRORLEVEL 1 ECHO 1 > LEVEL.TXT",
                    "PROBE FONT FONT.BIN"], {}, machine);
                try {
                    const font = await dos.waitForFile("FONT.BIN", {until: (bytes) => bytes.length === 4096});
                    assert.equal(text(await dos.readFile("OUT.TXT")), loads ? fontloadBanner : refusal);
                    const level = await dos.readFile("LEVEL.TXT");
                    assert.equal(text(level ?? []).trim(), loads ? "" : "1", "ERRORLEVEL 1 or above");
                    if (loads)  // codes 00h-FEh; FFh keeps the adapter's glyph
                        assert.deepEqual(loadedRows(font, height), tableRows(glyphTable(height), height));
                } finally {
                    await dos.exit();
                }
            });
        }
    });
}
