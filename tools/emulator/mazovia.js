// The Mazovia code page, as the build writes it from the converter's own
// table (tools/charset, into <build>/charset/mazovia.json), and the keys
// that type its Polish letters with right Alt.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const {buildDir} = require("./programs");

// Each code's character as the PC draws it (00h is NUL: its glyph is blank).
const characterOf = JSON.parse(fs.readFileSync(path.join(buildDir, "charset", "mazovia.json"), "utf8"))
    .graphics.map((c) => String.fromCodePoint(c));
const codeOf = new Map(characterOf.map((ch, code) => [ch, code]));

const decodeMazovia = (bytes) => Array.from(bytes, (code) => characterOf[code]).join("");

function encodeMazovia(text) {
    return Uint8Array.from(Array.from(text, (ch) => {
        if (!codeOf.has(ch))
            throw new Error(`${JSON.stringify(ch)} has no Mazovia code`);
        return codeOf.get(ch);
    }));
}

// The nine keys by their US legends and set-1 scan codes, each with the
// small letter and the capital it types and their codes.
const polishKeys = [["A", 0x1E, "ąĄ"], ["C", 0x2E, "ćĆ"], ["E", 0x12, "ęĘ"], ["L", 0x26, "łŁ"], ["N", 0x31, "ńŃ"],
                    ["O", 0x18, "óÓ"], ["S", 0x1F, "śŚ"], ["X", 0x2D, "źŹ"], ["Z", 0x2C, "żŻ"]]
    .map(([key, scanCode, [small, capital]]) => ({
        key, scanCode, small: [small, codeOf.get(small)], capital: [capital, codeOf.get(capital)],
    }));

module.exports = {polishKeys, encodeMazovia, decodeMazovia};
