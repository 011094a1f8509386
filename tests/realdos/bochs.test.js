// Bochs as these tests run it, against what used to end it: with its heap
// full of garbage (glibc's MALLOC_PERTURB_, which some test runners set for
// every test), Bochs 2.7 playing sound through ALSA on a machine without a
// sound card ended every time with "*** buffer overflow detected ***" (see
// bochs.js). Without sound it boots DOS and runs a program.
"use strict";

const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const {test} = require("node:test");
const {builtFile} = require("../../tools/emulator");
const {Floppy} = require("./floppy");
const {Bochs} = require("./bochs");

test("Bochs boots DOS and runs a program with its heap full of garbage", async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "mazovia-bochs-"));
    try {
        const floppy = new Floppy(dir, {"PROBE.COM": builtFile("dos/PROBE.COM"),
                                        "AUTOEXEC.BAT": Buffer.from("PROBE KEYS KEYS.BIN\r\n")});
        const bochs = await Bochs.boot(floppy, dir, {lifetimeSeconds: 60, env: {MALLOC_PERTURB_: "165"}});
        try {
            await floppy.waitForFile("KEYS.BIN", {timeoutMs: 30000, alive: () => bochs.alive()});
        } finally {
            await bochs.stop();
        }
    } finally {
        fs.rmSync(dir, {recursive: true, force: true});
    }
});
