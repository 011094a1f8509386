// The font really reached the adapter: after FONTLOAD.COM, the emulator's
// own picture of the text screen draws the Polish pangram and every code
// with our glyphs, pixel for pixel.
"use strict";

const assert = require("node:assert/strict");
const {describe, test, before, after} = require("node:test");
const {columns, rows, cellSize, cellBitmap, drawnGlyph, glyphOf, showBitmap, encodeMazovia} =
    require("../../tools/emulator");
const {backendsUnderTest, bootWithPrograms, glyphTable} = require("./support");

const pangram = encodeMazovia("Zażółć gęślą jaźń");
const lightGrey = 0x07;

// Where each code stands: the pangram on row 1, then all 256 codes in a
// 16 x 16 block with a blank column between neighbours.
const pangramCells = Array.from(pangram, (code, i) => ({code, column: 2 + i, row: 1}));
const codeCells = Array.from({length: 256}, (_, code) => ({code, column: 2 + 2 * (code % 16), row: 4 + (code >> 4)}));

const blankCodes = new Set([0x00, 0x20, 0xFF]);

function screenCells(cells) {
    const screen = new Uint8Array(columns * rows * 2);
    for (let i = 0; i < screen.length; i += 2)
        screen.set([0x20, lightGrey], i);
    for (const {code, column, row} of cells)
        screen.set([code, lightGrey], (row * columns + column) * 2);
    return screen;
}

const shownScreen = screenCells([...pangramCells, ...codeCells]);

// Whether the frame is of the screen that PROBE SHOW wrote, in whatever
// font: ink in every cell of a code that has some, none elsewhere. The file
// that says the cells are written can come before the frame that shows them.
function showsLayout(frame, screen) {
    if (frame.height !== rows * 16)
        return false;
    for (let row = 0; row < rows; ++row) {
        for (let column = 0; column < columns; ++column) {
            const inked = cellBitmap(frame, column, row).some((bits) => bits);
            if (inked === blankCodes.has(screen[(row * columns + column) * 2]))
                return false;
        }
    }
    return true;
}

// A cell as drawn on the frame, and as our glyph draws it, named for the
// messages of a mismatch.
function picture({code, column, row}, bitmap, width) {
    return `${code.toString(16).padStart(2, "0")}h at ${column},${row}\n${showBitmap(bitmap, width)}`;
}

const drawn = (frame, cell) => picture(cell, cellBitmap(frame, cell.column, cell.row), cellSize(frame).width);

const ours = (frame, glyphs, cell) => {
    const width = cellSize(frame).width;
    return picture(cell, drawnGlyph(glyphOf(glyphs, cell.code), cell.code, width), width);
};

for (const backend of backendsUnderTest) {
    describe(`the screen on ${backend}`, () => {
        let dos, frame, glyphs;
        before(async () => {
            glyphs = glyphTable();
            dos = await bootWithPrograms(backend, ["FONTLOAD > NUL", "PROBE SHOW CELLS.BIN SHOWN.TXT"],
                                         {"CELLS.BIN": shownScreen});
            await dos.waitForFile("SHOWN.TXT");
            frame = await dos.waitForFrame((f) => showsLayout(f, shownScreen));
        });
        after(() => dos?.exit());

        test("the pangram is drawn with our glyphs", () => {
            assert.deepEqual(pangramCells.map((cell) => drawn(frame, cell)),
                             pangramCells.map((cell) => ours(frame, glyphs, cell)));
        });

        // Code FFh is left out: FONTLOAD.COM does not load it.
        test("codes 00h-FEh are drawn with our glyphs", () => {
            const loaded = codeCells.slice(0, 0xFF);
            assert.deepEqual(loaded.map((cell) => drawn(frame, cell)),
                             loaded.map((cell) => ours(frame, glyphs, cell)));
        });
    });
}
