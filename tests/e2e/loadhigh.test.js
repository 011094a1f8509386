// KEYDRV loaded high (LH), where DOS has upper memory: it installs there,
// types, and the next run, from conventional memory, frees every block of
// the copy, those in upper memory too, and leaves the upper memory link as
// DOS had it.
"use strict";

const assert = require("node:assert/strict");
const {describe, test, before, after} = require("node:test");
const {memoryBlocksOf} = require("../../tools/emulator");
const {backendsUnderTest, bootWithPrograms, typeInProbe, typedLetter, installMessage, removalMessage,
       text} = require("./support");

const upperMemory = 0xA000;
const hex = (n) => n.toString(16).padStart(4, "0") + "h";

// The allocated blocks but PROBE's own, as "MCB owner size" in hex.
function allocated({probePsp, blocks}) {
    return blocks.filter((b) => b.owner !== 0 && b.owner !== probePsp)
        .map((b) => `${hex(b.mcb)} ${hex(b.owner)} ${hex(b.size)}`);
}

for (const backend of backendsUnderTest) {
    describe(`loaded high on ${backend}`, () => {
        let dos;
        before(async () => {
            dos = await bootWithPrograms(backend, [
                "PROBE BLOCKS BEFORE.BLK",
                "LH KEYDRV > FIRST.TXT", "PROBE BLOCKS FIRST.BLK", "PROBE KEYS KEYS.BIN",
                "KEYDRV > SECOND.TXT", "PROBE BLOCKS SECOND.BLK"]);
        });
        after(() => dos?.exit());

        const blocks = async (file) => memoryBlocksOf(await dos.waitForFile(file));

        test("the driver installs into upper memory and types", async () => {
            await dos.waitForFile("KEYS.BIN");
            assert.match(text(await dos.readFile("FIRST.TXT")), installMessage);
            const before = await blocks("BEFORE.BLK"), installed = await blocks("FIRST.BLK");
            assert.notEqual(before.upperMemoryLink, null, "this DOS has no upper memory link");
            // The copy's blocks: those the install added, all of one owner.
            const copy = allocated(installed).filter((block) => !allocated(before).includes(block));
            const [mcbs, owners] = [0, 1].map((field) => copy.map((block) => parseInt(block.split(" ")[field], 16)));
            assert.equal(new Set(owners).size, 1, `the copy's blocks: ${copy}`);
            assert.ok(mcbs.some((mcb) => mcb >= upperMemory), `none in upper memory: ${copy}`);

            assert.deepEqual(await typeInProbe(dos, "KEYS.BIN"), [typedLetter("ł")]);
        });

        test("the next run frees every block of the copy and keeps the link as it was", async () => {
            assert.equal(text(await dos.waitForFile("SECOND.TXT", {until: (bytes) => bytes.length > 0})),
                         removalMessage);
            const before = await blocks("BEFORE.BLK"), removed = await blocks("SECOND.BLK");
            assert.deepEqual(allocated(removed), allocated(before));
            assert.equal(removed.upperMemoryLink, before.upperMemoryLink);
        });
    });
}
