// A program that hooks INT 15h after KEYDRV and passes function 4Fh on
// (HOOK15.COM): the next run of KEYDRV refuses to remove the driver, which
// would cut that program out of INT 15h, and the keyboard goes on typing
// Polish letters through both.
"use strict";

const assert = require("node:assert/strict");
const {describe, test, before, after} = require("node:test");
const {backendsUnderTest, bootWithPrograms, typeInProbe, typedLetter, installMessage, hookedRefusal, text} =
    require("./support");

for (const backend of backendsUnderTest) {
    describe(`a program hooked after the driver on ${backend}`, () => {
        let dos;
        before(async () => {
            dos = await bootWithPrograms(backend, [
                "KEYDRV > FIRST.TXT", "HOOK15", "KEYDRV > SECOND.TXT", "PROBE KEYS KEYS.BIN"]);
        });
        after(() => dos?.exit());

        test("the second run leaves the driver installed and says why", async () => {
            await dos.waitForFile("KEYS.BIN");
            assert.match(text(await dos.readFile("FIRST.TXT")), installMessage);
            assert.equal(text(await dos.readFile("SECOND.TXT")), hookedRefusal);
        });

        test("right Alt + L still types ł", async () => {
            assert.deepEqual(await typeInProbe(dos, "KEYS.BIN"), [typedLetter("ł")]);
        });
    });
}
