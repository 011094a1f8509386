// Every run of KEYDRV.COM toggles it: installed, removed with all its memory
// given back, installed again, and the keyboard follows each time.
"use strict";

const assert = require("node:assert/strict");
const {describe, test, before, after} = require("node:test");
const {backendsUnderTest, bootWithPrograms, typeInProbe, typedLetter, installMessage, removalMessage,
       text} = require("./support");

const paragraphs = (bytes) => bytes[0] | bytes[1] << 8;

for (const backend of backendsUnderTest) {
    describe(`toggling on ${backend}`, () => {
        let dos;
        before(async () => {
            dos = await bootWithPrograms(backend, [
                "PROBE MEMORY BEFORE.MEM",
                "KEYDRV > FIRST.TXT", "PROBE MEMORY FIRST.MEM", "PROBE KEYS FIRST.BIN",
                "KEYDRV > SECOND.TXT", "PROBE MEMORY SECOND.MEM", "PROBE KEYS SECOND.BIN",
                "KEYDRV > THIRD.TXT", "PROBE KEYS THIRD.BIN",
            ]);
        });
        after(() => dos?.exit());

        // Right Alt + L in the PROBE KEYS session `file`.
        const rightAltL = (file) => typeInProbe(dos, file);

        test("the first run installs the driver, which holds on to memory", async () => {
            assert.deepEqual(await rightAltL("FIRST.BIN"), [typedLetter("ł")]);
            assert.match(text(await dos.readFile("FIRST.TXT")), installMessage);
            const before = paragraphs(await dos.readFile("BEFORE.MEM"));
            const installed = paragraphs(await dos.readFile("FIRST.MEM"));
            assert.ok(before - installed > 0x200,
                      `free ${before.toString(16)}h paragraphs before, ${installed.toString(16)}h installed`);
        });

        test("the second run removes it, gives all its memory back, and right Alt + L is Alt + L again", async () => {
            // The BIOS's own right Alt + L: character 00h, scan code 26h.
            assert.deepEqual(await rightAltL("SECOND.BIN"), ["00 26"]);
            assert.equal(text(await dos.readFile("SECOND.TXT")), removalMessage);
            assert.equal(paragraphs(await dos.readFile("SECOND.MEM")).toString(16),
                         paragraphs(await dos.readFile("BEFORE.MEM")).toString(16));
        });

        test("the third run installs it again", async () => {
            assert.deepEqual(await rightAltL("THIRD.BIN"), [typedLetter("ł")]);
            assert.match(text(await dos.readFile("THIRD.TXT")), installMessage);
        });
    });
}
