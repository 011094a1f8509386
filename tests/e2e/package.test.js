// The package as a DOS user unpacks it: build/dist/MAZOVIA.ZIP laid out on
// drive C:, FONTLOAD and KEYDRV run from its BIN directory, and the driver
// types Polish letters.
"use strict";

const assert = require("node:assert/strict");
const {describe, test, before, after} = require("node:test");
const emulator = require("../../tools/emulator");
const {Key} = emulator;
const {backendsUnderTest, builtFile, packageFiles, typeInProbe, typedLetter, installMessage, text} = require("./support");

for (const backend of backendsUnderTest) {
    describe(`the unpacked package on ${backend}`, () => {
        let dos;
        before(async () => {
            const files = {...packageFiles(), "PROBE.COM": builtFile("dos/PROBE.COM")};
            assert.ok(files["BIN/KEYDRV.COM"] && files["BIN/FONTLOAD.COM"], Object.keys(files).join(", "));
            dos = await emulator.boot({
                backend, files,
                autoexec: ["BIN\\FONTLOAD > FONT.TXT", "BIN\\KEYDRV > KEYDRV.TXT", "PROBE KEYS KEYS.BIN"],
            });
        });
        after(() => dos?.exit());

        test("both programs start from BIN and say what they did", async () => {
            await dos.waitForFile("KEYS.BIN");
            assert.match(text(await dos.readFile("FONT.TXT")), /^\r\nMazovia font loader\r\n.+\r\n$/);
            assert.match(text(await dos.readFile("KEYDRV.TXT")), installMessage);
        });

        test("right Alt + L types ł, with Shift + Z types Ż", async () => {
            const typed = await typeInProbe(dos, "KEYS.BIN", [[Key.L, Key.rightAlt], [Key.Z, Key.leftShift, Key.rightAlt]]);
            assert.deepEqual(typed, [typedLetter("ł"), typedLetter("Ż")]);
        });
    });
}
