// The Polish letters of the Mazovia code page and the keys that type them
// with right Alt; every other code means what it means in code page 437.
"use strict";

const polishKeys = [
    // key, its set-1 scan code, small letter and code, capital and code
    {key: "A", scanCode: 0x1E, small: ["ą", 0x86], capital: ["Ą", 0x8F]},
    {key: "C", scanCode: 0x2E, small: ["ć", 0x8D], capital: ["Ć", 0x95]},
    {key: "E", scanCode: 0x12, small: ["ę", 0x91], capital: ["Ę", 0x90]},
    {key: "L", scanCode: 0x26, small: ["ł", 0x92], capital: ["Ł", 0x9C]},
    {key: "N", scanCode: 0x31, small: ["ń", 0xA4], capital: ["Ń", 0xA5]},
    {key: "O", scanCode: 0x18, small: ["ó", 0xA2], capital: ["Ó", 0xA3]},
    {key: "S", scanCode: 0x1F, small: ["ś", 0x9E], capital: ["Ś", 0x98]},
    {key: "X", scanCode: 0x2D, small: ["ź", 0xA6], capital: ["Ź", 0xA0]},
    {key: "Z", scanCode: 0x2C, small: ["ż", 0xA7], capital: ["Ż", 0xA1]},
];

const codeOfLetter = new Map();
const letterOfCode = new Map();
for (const {small, capital} of polishKeys) {
    for (const [letter, code] of [small, capital]) {
        codeOfLetter.set(letter, code);
        letterOfCode.set(code, letter);
    }
}

// Printable ASCII and the Polish letters; anything else is refused, since
// the rest of the upper half is not Polish.
function encodeMazovia(text) {
    return Uint8Array.from(Array.from(text, (ch) => {
        const code = codeOfLetter.get(ch) ?? ch.charCodeAt(0);
        if (!codeOfLetter.has(ch) && (code < 0x20 || code > 0x7E))
            throw new Error(`${JSON.stringify(ch)} has no Mazovia code here`);
        return code;
    }));
}

function decodeMazovia(bytes) {
    return Array.from(bytes, (code) =>
        letterOfCode.get(code) ?? (code >= 0x20 && code <= 0x7E ? String.fromCharCode(code) : "\uFFFD")).join("");
}

module.exports = {polishKeys, encodeMazovia, decodeMazovia};
