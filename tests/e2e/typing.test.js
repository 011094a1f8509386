// Typing with the driver installed, real key events into a real emulator:
// right Alt with the nine keys gives the Mazovia codes, whichever way the
// capital is asked for, and every other keystroke is what it always was.
"use strict";

const assert = require("node:assert/strict");
const {describe, test, before, after} = require("node:test");
const {Key, hex, polishKeys, isWholeKeystrokeFile} = require("../../tools/emulator");
const {backendsUnderTest, bootWithPrograms, keystrokes} = require("./support");

const capitalBy = [
    // how the capital is asked for: keys held with right Alt, Caps Lock
    {name: "right Alt", held: [Key.rightAlt], capsLock: false, capital: false},
    {name: "left Shift + right Alt", held: [Key.leftShift, Key.rightAlt], capsLock: false, capital: true},
    {name: "right Shift + right Alt", held: [Key.rightShift, Key.rightAlt], capsLock: false, capital: true},
    {name: "right Alt, Caps Lock on", held: [Key.rightAlt], capsLock: true, capital: true},
    {name: "left Shift + right Alt, Caps Lock on", held: [Key.leftShift, Key.rightAlt], capsLock: true, capital: true},
];

const scanCode = Object.fromEntries(polishKeys.map(({key, scanCode}) => [key, scanCode]));
Object.assign(scanCode, {Q: 0x10, V: 0x2F});  // beside the table's keys
const letters = Object.keys(scanCode);
const ascii = (letter) => letter.charCodeAt(0);

const untouched = [
    // what the BIOS itself makes of keystrokes the driver must leave alone
    ...letters.map((k) => ({name: `${k}`, key: k, held: [], expect: [ascii(k.toLowerCase()), scanCode[k]]})),
    ...letters.map((k) => ({name: `left Shift + ${k}`, key: k, held: [Key.leftShift], expect: [ascii(k), scanCode[k]]})),
    ...letters.map((k) => ({name: `${k}, Caps Lock on`, key: k, held: [], capsLock: true, expect: [ascii(k), scanCode[k]]})),
    {name: "left Alt + L", key: "L", held: [Key.leftAlt], expect: [0x00, 0x26]},
    {name: "left Alt + A", key: "A", held: [Key.leftAlt], expect: [0x00, 0x1E]},
    {name: "right Alt + Q", key: "Q", held: [Key.rightAlt], expect: [0x00, 0x10]},
    {name: "right Alt + V", key: "V", held: [Key.rightAlt], expect: [0x00, 0x2F]},
];

const labelled = (names, records) => records.map((record, i) => `${names[i] ?? "(extra)"}: ${record}`);

// Types each case, with Caps Lock switched on around those that want it,
// ends the session with Esc and returns the keystrokes PROBE read.
async function typeSession(dos, file, cases) {
    await dos.waitForFile(file);
    for (const c of cases) {
        if (c.capsLock)
            await dos.press(Key.capsLock);
        await dos.press(c.key, ...c.held);
        if (c.capsLock)
            await dos.press(Key.capsLock);
    }
    await dos.press(Key.escape);
    return keystrokes(await dos.waitForFile(file, {until: isWholeKeystrokeFile}));
}

for (const backend of backendsUnderTest) {
    describe(`typing on ${backend}`, () => {
        let dos;
        before(async () => {
            dos = await bootWithPrograms(backend, [
                "FONTLOAD > NUL", "KEYDRV > NUL", "PROBE KEYS POLISH.BIN", "PROBE KEYS PLAIN.BIN"]);
        });
        after(() => dos?.exit());

        test("right Alt + the nine keys types the Mazovia codes, capitals with Shift or Caps Lock", async () => {
            const cases = capitalBy.flatMap((way) => polishKeys.map((row) => ({
                name: `${way.name} + ${row.key}`,
                key: Key[row.key], held: way.held, capsLock: way.capsLock,
                expect: [(way.capital ? row.capital : row.small)[1], 0x00],
            })));
            const names = cases.map((c) => c.name);
            const typed = await typeSession(dos, "POLISH.BIN", cases);
            assert.deepEqual(labelled(names, typed), labelled(names, cases.map((c) => hex(c.expect))));
        });

        test("every other keystroke comes through as the BIOS makes it", async () => {
            const cases = untouched.map((c) => ({...c, key: Key[c.key]}));
            const names = cases.map((c) => c.name);
            const typed = await typeSession(dos, "PLAIN.BIN", cases);
            assert.deepEqual(labelled(names, typed), labelled(names, cases.map((c) => hex(c.expect))));
        });
    });
}
