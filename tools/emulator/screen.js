// Reading the text screen back out of a frame: which pixels of each
// character cell are lit, and which code of a glyph table draws them. A
// glyph table holds 256 glyphs of one height, a byte a row (16 for the
// 25-line VGA modes, 14 for an EGA's and the VGA's 28 lines, 8 for 43 and 50
// lines); the cells of a frame are as tall as the table's glyphs.
"use strict";

const {encodeMazovia} = require("./mazovia");

const columns = 80, rows = 25, glyphBytes = 16;

const glyphHeight = (glyphTable) => glyphTable.length / 256;

// Cell size of an 80-column text frame of glyphs `height` lines tall: 8
// wide in DOSBox (640x400) and in an EGA's 640x350, 9 in DOSBox-X and QEMU
// (720x400), which draw the VGA's nine-dot characters. The rows are those
// that fit: 43 rows of 8 lines leave 6 of an EGA's 350 below them.
function cellSize(frame, height = glyphBytes) {
    const width = frame.width / columns, textRows = Math.floor(frame.height / height);
    if (!Number.isInteger(width) || textRows < 1)
        throw new Error(`${frame.width}x${frame.height} is not an 80-column text screen of ${height}-line glyphs`);
    return {width, height, rows: textRows};
}

// The lit pixels of one cell, a number a row with the leftmost pixel in the
// highest bit. A pixel is lit when its colour is not the background's.
function cellBitmap(frame, column, row, background = [0, 0, 0], height = glyphBytes) {
    const cell = cellSize(frame, height);
    const bitmap = [];
    for (let y = 0; y < cell.height; ++y) {
        let bits = 0;
        const line = (row * cell.height + y) * frame.width + column * cell.width;
        for (let x = 0; x < cell.width; ++x) {
            const p = (line + x) * 3;
            const lit = frame.rgb[p] !== background[0] || frame.rgb[p + 1] !== background[1] ||
                        frame.rgb[p + 2] !== background[2];
            bits = bits << 1 | (lit ? 1 : 0);
        }
        bitmap.push(bits);
    }
    return bitmap;
}

// The codes whose ninth column repeats the eighth in nine-dot cells, so
// that horizontal lines join: C0h-DFh on a VGA (and in DOSBox-X).
const vgaLineCodes = {first: 0xC0, last: 0xDF};

// How a VGA draws code `code` with its glyph rows in a cell `width` pixels
// wide: in nine-dot cells the ninth column is background but for the
// line-drawing codes.
function drawnGlyph(glyph, code, width, lineCodes = vgaLineCodes) {
    return Array.from(glyph, (bits) => {
        if (width === 8)
            return bits;
        const ninth = code >= lineCodes.first && code <= lineCodes.last ? bits & 1 : 0;
        return bits << 1 | ninth;
    });
}

function glyphOf(glyphTable, code) {
    const height = glyphHeight(glyphTable);
    return glyphTable.subarray(code * height, (code + 1) * height);
}

// The codes on the screen, row by row, found by matching every cell with
// the glyphs of `glyphTable`. A blank cell reads as 20h; a cell that no
// glyph draws exactly reads as null.
function decodeText(frame, glyphTable, background) {
    const height = glyphHeight(glyphTable);
    const cell = cellSize(frame, height);
    const byBitmap = new Map();
    for (let code = 255; code >= 0; --code)  // the lowest code wins a tie
        byBitmap.set(drawnGlyph(glyphOf(glyphTable, code), code, cell.width).join(","), code);
    byBitmap.set(new Array(height).fill(0).join(","), 0x20);
    const text = [];
    for (let row = 0; row < cell.rows; ++row) {
        const line = [];
        for (let column = 0; column < columns; ++column) {
            const code = byBitmap.get(cellBitmap(frame, column, row, background, height).join(","));
            line.push(code === undefined ? null : code);
        }
        text.push(line);
    }
    return text;
}

// The screen of the font tests, for PROBE SHOW: "Zażółć gęślą jaźń" on row
// 1, then all 256 codes in a 16 x 16 block with a blank column between
// neighbours, light grey on black.
const lightGrey = 0x07;
const pangramCells = Array.from(encodeMazovia("Zażółć gęślą jaźń"),
                                (code, i) => ({code, column: 2 + i, row: 1}));
const codeCells = Array.from({length: 256}, (_, code) => ({code, column: 2 + 2 * (code % 16), row: 4 + (code >> 4)}));

// Character and attribute bytes of a screen of `textRows` rows with `cells`
// on blanks.
function screenCells(cells, textRows = rows) {
    const screen = new Uint8Array(columns * textRows * 2);
    for (let i = 0; i < screen.length; i += 2)
        screen.set([0x20, lightGrey], i);
    for (const {code, column, row} of cells)
        screen.set([code, lightGrey], (row * columns + column) * 2);
    return screen;
}

const glyphSheet = screenCells([...pangramCells, ...codeCells]);

const blankCodes = new Set([0x00, 0x20, 0xFF]);

// Whether the frame is of `screen` (character and attribute bytes, 80
// columns) in cells `height` lines tall, in whatever font: ink in every cell
// of a code that has some, none elsewhere. A screen written by a program can
// reach the frame later than the program says it is written.
function showsLayout(frame, screen, height = glyphBytes) {
    const textRows = screen.length / (columns * 2);
    if (Math.floor(frame.height / height) !== textRows || frame.width % columns)
        return false;
    for (let row = 0; row < textRows; ++row) {
        for (let column = 0; column < columns; ++column) {
            const inked = cellBitmap(frame, column, row, undefined, height).some((bits) => bits);
            if (inked === blankCodes.has(screen[(row * columns + column) * 2]))
                return false;
        }
    }
    return true;
}

// A cell's rows as text, '#' lit, '.' not, for messages.
function showBitmap(bitmap, width) {
    return bitmap.map((bits) => bits.toString(2).padStart(width, "0").replace(/1/g, "#").replace(/0/g, ".")).join("\n");
}

// A cell as the frame draws it, and as code `cell.code` of `glyphTable`
// would (see drawnGlyph), each named with its code and place for the messages of a mismatch.
function describeCell({code, column, row}, bitmap, width) {
    return `${code.toString(16).padStart(2, "0")}h at ${column},${row}\n${showBitmap(bitmap, width)}`;
}

const drawnCell = (frame, cell, height = glyphBytes) =>
    describeCell(cell, cellBitmap(frame, cell.column, cell.row, undefined, height), cellSize(frame, height).width);

function glyphCell(frame, glyphTable, cell, lineCodes) {
    const width = cellSize(frame, glyphHeight(glyphTable)).width;
    return describeCell(cell, drawnGlyph(glyphOf(glyphTable, cell.code), cell.code, width, lineCodes), width);
}

module.exports = {columns, rows, glyphHeight, cellSize, cellBitmap, drawnGlyph, glyphOf, decodeText, showBitmap,
                  pangramCells, codeCells, screenCells, glyphSheet, showsLayout, drawnCell, glyphCell};
