// What every end-to-end suite shares: the emulator harness's view of our
// programs (tools/emulator/programs.js), which backends to run on, a boot
// with the programs on drive C:, and typing in a PROBE KEYS session.
"use strict";

const emulator = require("../../tools/emulator");
const programs = require("../../tools/emulator/programs");

// CTest runs each backend as a test of its own; by hand, all of them.
const backendsUnderTest = process.env.E2E_BACKEND ? [process.env.E2E_BACKEND] : emulator.backends;

function bootWithPrograms(backend, autoexec, files = {}, machine = undefined) {
    return emulator.boot({backend, autoexec, files: {...programs.builtPrograms(), ...files}, machine});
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

module.exports = {...programs, backendsUnderTest, bootWithPrograms, keystrokes, typedLetter, typeInProbe};
