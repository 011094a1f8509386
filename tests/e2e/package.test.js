// The package as a DOS user unpacks it: build/dist/MAZOVIA.ZIP laid out on
// drive C:, FONTLOAD and KEYDRV run from its BIN directory, and the driver
// types Polish letters.
"use strict";

const assert = require("node:assert/strict");
const {execFileSync} = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const {describe, test, before, after} = require("node:test");
const emulator = require("../../tools/emulator");
const {Key} = emulator;
const {buildDir, backendsUnderTest, builtFile, typeInProbe, typedLetter, text} = require("./support");

// Every file of the archive by its path in the archive, as unzip writes it.
function unpackedPackage() {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "mazovia-package-"));
    try {
        execFileSync("unzip", ["-q", path.join(buildDir, "dist", "MAZOVIA.ZIP"), "-d", dir]);
        const files = {};
        for (const name of fs.readdirSync(dir, {recursive: true})) {
            const file = path.join(dir, name);
            if (fs.statSync(file).isFile())
                files[name.split(path.sep).join("/")] = fs.readFileSync(file);
        }
        return files;
    } finally {
        fs.rmSync(dir, {recursive: true, force: true});
    }
}

for (const backend of backendsUnderTest) {
    describe(`the unpacked package on ${backend}`, () => {
        let dos;
        before(async () => {
            const files = {...unpackedPackage(), "PROBE.COM": builtFile("dos/PROBE.COM")};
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
            assert.match(text(await dos.readFile("KEYDRV.TXT")), /^\r\nKeyboard driver .+\r\nKeyb installed\r\n$/);
        });

        test("right Alt + L types ł, with Shift + Z types Ż", async () => {
            const typed = await typeInProbe(dos, "KEYS.BIN", [[Key.L, Key.rightAlt], [Key.Z, Key.leftShift, Key.rightAlt]]);
            assert.deepEqual(typed, [typedLetter("ł"), typedLetter("Ż")]);
        });
    });
}
