// What every end-to-end suite shares: where the built DOS programs are, which
// backends to run on, and a boot with the programs on drive C:.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const emulator = require("../../tools/emulator");

const {buildDir} = emulator;

// CTest runs each backend as a test of its own; by hand, all of them.
const backendsUnderTest = process.env.E2E_BACKEND ? [process.env.E2E_BACKEND] : emulator.backends;

function builtFile(relativePath) {
    return fs.readFileSync(path.join(buildDir, relativePath));
}

const programs = () => ({
    "FONTLOAD.COM": builtFile("dos/FONTLOAD.COM"),
    "KEYDRV.COM": builtFile("dos/KEYDRV.COM"),
    "PROBE.COM": builtFile("dos/PROBE.COM"),
    "HOOK15.COM": builtFile("dos/HOOK15.COM"),
});

// The glyph table of FONTLOAD.COM's font for cells `height` lines tall: 16, 14 or 8.
const glyphTable = (height = 16) =>
    new Uint8Array(builtFile(`font/MAZOVIA.F${String(height).padStart(2, "0")}`));

function bootWithPrograms(backend, autoexec, files = {}, machine = undefined) {
    return emulator.boot({backend, autoexec, files: {...programs(), ...files}, machine});
}

// The keystrokes of a whole PROBE KEYS file, Esc left out, as "char scan" hex.
const keystrokes = (bytes) => emulator.keystrokesOf(bytes).map((pair) => emulator.hex(pair));

// The keystroke KEYDRV stores for a Polish letter, as `keystrokes` writes it:
// the letter's code and scan-code byte 00h.
const typedLetter = (letter) => emulator.hex([emulator.encodeMazovia(letter)[0], 0x00]);

// Presses each of `strokes` ([key, ...held]) in the PROBE KEYS session that
// writes `file`, ends the session with Esc, and gives back what it read.
async function typeInProbe(dos, file, strokes = [[emulator.Key.L, emulator.Key.rightAlt]]) {
    await dos.waitForFile(file);
    for (const stroke of strokes)
        await dos.press(...stroke);
    await dos.press(emulator.Key.escape);
    return keystrokes(await dos.waitForFile(file, {until: emulator.isWholeKeystrokeFile}));
}

// FONTLOAD.COM's banner and KEYDRV.COM's messages as they reach a file:
// each LF written as CR LF.
const fontloadBanner =
    "\r\nMazovia font loader\r\n8x16, 8x14 and 8x8 EGA/VGA screen fonts with Polish letters, version 1.0\r\n";
const installMessage = /^\r\nKeyboard driver .+\r\nKeyb installed\r\n$/;
const removalMessage = "\r\nKeyb uninstalled\r\n";

const text = (bytes) => Buffer.from(bytes).toString("latin1");

module.exports = {buildDir, backendsUnderTest, builtFile, glyphTable, bootWithPrograms, keystrokes, typedLetter,
                  typeInProbe, fontloadBanner, installMessage, removalMessage, text};
