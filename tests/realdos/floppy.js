// A boot floppy of these tests, copied to a folder of the test's own and
// filled with mtools: the emulator boots the copy, and its files are read
// straight from the image while DOS runs, since both emulators write every
// sector to the image file as DOS writes it.
"use strict";

const {execFileSync} = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const {sleep} = require("./process");

// The boot floppies, each with its note beside it.
const images = {
    freedos: path.join(__dirname, "freedos", "FREEDOS.IMG"),
    msdos4: path.join(__dirname, "msdos4", "MSDOS4.IMG"),
};

const pollMs = 100;

class Floppy {
    // A copy of the boot floppy of `dos` (a name of `images`) in `dir` with
    // `files` ({"BIN\\KEYDRV.COM": bytes, ...}) added or put in place of the
    // image's own.
    constructor(dir, files, {dos = "freedos"} = {}) {
        if (!images[dos])
            throw new Error(`no boot floppy for ${dos}; known: ${Object.keys(images).join(", ")}`);
        this.image = path.join(dir, "FLOPPY.IMG");
        fs.copyFileSync(images[dos], this.image);
        const staging = fs.mkdtempSync(path.join(dir, "files-"));
        for (const [name, contents] of Object.entries(files)) {
            const parts = name.split("\\");
            for (let depth = 1; depth < parts.length; ++depth) {
                const folder = parts.slice(0, depth).join("/");
                if (!this.has(folder))
                    this.mtools("mmd", `::${folder}`);
            }
            const file = path.join(staging, parts.at(-1));
            fs.writeFileSync(file, contents);
            this.mtools("mcopy", "-o", file, `::${parts.join("/")}`);
        }
        fs.rmSync(staging, {recursive: true});
    }

    mtools(command, ...args) {
        return execFileSync(command, ["-i", this.image, ...args], {stdio: ["ignore", "pipe", "pipe"]});
    }

    has(name) {
        try {
            this.mtools("mdir", "-b", `::${name}`);
            return true;
        } catch {
            return false;
        }
    }

    // The file's bytes, or null while it does not exist (or DOS is half way
    // through writing the directory that names it).
    readFile(name) {
        try {
            return this.mtools("mcopy", "-n", `::${name.split("\\").join("/")}`, "-");
        } catch {
            return null;
        }
    }

    // Waits until the file exists and `until(contents)` holds; `alive()`
    // throws when the emulator has gone.
    async waitForFile(name, {until = () => true, timeoutMs, alive = () => {}}) {
        const deadline = Date.now() + timeoutMs;
        for (;;) {
            alive();
            const contents = this.readFile(name);
            if (contents && until(contents))
                return contents;
            if (Date.now() > deadline)
                throw new Error(`${name} ${contents ? `holds ${contents.length} bytes` : "did not appear"} in ${timeoutMs} ms`);
            await sleep(pollMs);
        }
    }
}

module.exports = {Floppy, images};
