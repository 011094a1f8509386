// A PC with Bochs' own BIOS and the LGPL VGA BIOS: Bochs booting the floppy
// in its X window on a virtual X server (Xvfb) of its own. Keys go in as X
// key events (xdotool, through XTEST), which Bochs turns into scan codes of
// its emulated keyboard controller; the text screen comes out of video
// memory through Bochs' debugger (writemem, while the debugger holds the
// machine) and the picture out of Xvfb's frame buffer file.
"use strict";

const {execFileSync} = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const {sleep, environment, start, stop, checkRunning} = require("./process");

// X key names of the keys named as QEMU names them (see qemu.js).
const keysyms = {alt_r: "Alt_R", alt: "Alt_L", shift: "Shift_L", shift_r: "Shift_R",
                 caps_lock: "Caps_Lock", esc: "Escape", ret: "Return"};
const keysym = (name) => keysyms[name] ?? name;

const eventGapSeconds = 0.02;

// Bochs' X window: a border of 4 pixels around a tool bar, the emulated
// screen and a status bar of 18 pixels; text mode's screen is 400 pixels
// high. xdotool measures the window inside its border.
const border = 4, statusBarHeight = 18, textScreenHeight = 400;

// Bochs runs in the test's folder: every file it is given is named there,
// in a few letters, whatever the folder's own path.
//
// No sound output. Bochs 2.7 plays it through ALSA by default, and where
// ALSA finds no sound card it leaves the size of a sound packet unset: the
// mixer thread then clears that many bytes of its 19200-byte buffer, and
// where the heap held a larger number, glibc's check of memset ends Bochs
// ("*** buffer overflow detected ***") right after ALSA's messages. What
// lies there depends on what Bochs and ALSA allocated before, which follows
// the environment, the locale and ALSA's files in the home folder (with
// MALLOC_PERTURB_=1 it ended every time). The dummy driver starts no mixer.
//
// No X key repeat: a key held past the X server's repeat delay would reach
// the machine as several keystrokes.
function bochsrc(dir, floppy) {
    return [
        "megs: 16",
        "romimage: file=/usr/share/bochs/BIOS-bochs-latest",
        "vgaromimage: file=/usr/share/vgabios/vgabios.bin",
        `floppya: 1_44="${path.relative(dir, floppy.image)}", status=inserted`,
        "boot: floppy",
        "sound: driver=dummy",
        "display_library: x, options=\"nokeyrepeat\"",
        "mouse: enabled=0",
        "clock: sync=none",
        "log: bochs.log",
        "panic: action=fatal",
        "error: action=report",
        "info: action=ignore",
        "",
    ].join("\n");
}

class Bochs {
    // `env`: more environment variables for Bochs itself.
    static async boot(floppy, dir, {lifetimeSeconds, env = {}}) {
        const bochs = new Bochs(dir);
        try {
            await bochs.startDisplay(lifetimeSeconds);
            fs.writeFileSync(path.join(dir, "bochsrc"), bochsrc(dir, floppy));
            bochs.child = start("bochs-bin", ["-q", "-f", "bochsrc"], {
                lifetimeSeconds, cwd: dir, env: {...env, DISPLAY: bochs.display}, stdio: ["pipe", "pipe", "pipe"],
            });
            // The debugger holds the machine at its first instruction.
            await bochs.debuggerPrompt(1);
            bochs.child.stdin.write("c\n");
            await bochs.findWindow();
        } catch (error) {
            await bochs.stop();
            throw error;
        }
        return bochs;
    }

    constructor(dir) {
        this.name = "Bochs";
        this.lineCodes = {first: 0xC0, last: 0xDF};
        this.dir = dir;
    }

    // Xvfb picks a free display and names it on file descriptor 3.
    async startDisplay(lifetimeSeconds) {
        this.frameBuffers = fs.mkdtempSync(path.join(this.dir, "xvfb-"));
        this.xvfb = start("Xvfb", ["-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "800x600x24",
                                   "-fbdir", this.frameBuffers],
                          {lifetimeSeconds, cwd: this.dir, stdio: ["ignore", "pipe", "pipe", "pipe"]});
        let named = "";
        this.xvfb.stdio[3].on("data", (text) => { named += text; });
        for (let waited = 0; !named.includes("\n"); waited += 50) {
            checkRunning(this.xvfb, "Xvfb");
            if (waited > 10000)
                throw new Error("Xvfb named no display");
            await sleep(50);
        }
        this.display = `:${named.trim()}`;
    }

    xdotool(...args) {
        return execFileSync("xdotool", args, {env: environment(this.dir, {DISPLAY: this.display}), encoding: "utf8",
                                              timeout: 20000});
    }

    async findWindow() {
        this.window = this.xdotool("search", "--sync", "--name", "Bochs").split("\n")[0];
        this.xdotool("windowfocus", "--sync", this.window);
    }

    // Where the emulated screen is now: the window follows the video mode.
    screenArea() {
        const geometry = Object.fromEntries(this.xdotool("getwindowgeometry", "--shell", this.window)
            .trim().split("\n").map((line) => line.split("=")).map(([name, value]) => [name, Number(value)]));
        return {x: geometry.X + border, y: geometry.Y + border + geometry.HEIGHT - statusBarHeight - textScreenHeight,
                width: geometry.WIDTH, height: textScreenHeight};
    }

    alive() {
        checkRunning(this.child, this.name);
        checkRunning(this.xvfb, "Xvfb");
    }

    // Bochs itself, the one child of timeout(1), which would hand a signal
    // on to the whole process group.
    emulatorPid() {
        const pid = this.child.pid;
        return Number(fs.readFileSync(`/proc/${pid}/task/${pid}/children`, "latin1").trim());
    }

    // Waits until the debugger has shown its prompt `count` times.
    async debuggerPrompt(count) {
        for (let waited = 0; (this.child.output.match(/<bochs:\d+>/g) ?? []).length < count; waited += 20) {
            this.alive();
            if (waited > 10000)
                throw new Error(`${this.name}'s debugger did not answer`);
            await sleep(20);
        }
    }

    // Presses `key` with the `held` keys down, pressed in that order and let
    // go in the reverse one; names as in qemu.js. Right Alt goes before
    // Shift: after Shift, X's keymap makes it Meta_R, which Bochs ignores.
    async press(key, ...held) {
        const keys = [...held, key].map(keysym);
        const gap = ["sleep", String(eventGapSeconds)];
        this.xdotool(...keys.flatMap((name) => ["keydown", name, ...gap]),
                     ...keys.reverse().flatMap((name) => ["keyup", name, ...gap]));
        await sleep(eventGapSeconds * 1000);
    }

    // The 80x25 text screen: the debugger stops the machine (SIGINT, as its
    // Ctrl+C), writes video memory to a file and lets the machine go on.
    async textScreen() {
        this.alive();
        const name = "screen.bin", file = path.join(this.dir, name);
        fs.rmSync(file, {force: true});
        const prompts = this.child.output.match(/<bochs:\d+>/g).length;
        process.kill(this.emulatorPid(), "SIGINT");
        await this.debuggerPrompt(prompts + 1);
        this.child.stdin.write(`writemem "${name}" 0xb8000 4000\n`);
        await this.debuggerPrompt(prompts + 2);
        this.child.stdin.write("c\n");
        return fs.readFileSync(file);
    }

    // What the X window shows of the emulated screen: {width, height, rgb}.
    async picture() {
        const area = this.screenArea();
        return crop(readXwd(fs.readFileSync(path.join(this.frameBuffers, "Xvfb_screen0"))), area);
    }

    async stop() {
        await stop(this.child);
        await stop(this.xvfb);
    }
}

// Xvfb's frame buffer file: an X window dump (XWD, version 7) of its
// screen, 32 bits a pixel in the server's byte order, blue in the low byte.
function readXwd(bytes) {
    const field = (index) => bytes.readUInt32BE(index * 4);
    const headerSize = field(0), width = field(4), height = field(5), lsbFirst = field(7) === 0;
    const bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    if (field(1) !== 7 || bitsPerPixel !== 32 || !lsbFirst)
        throw new Error("Xvfb's frame buffer is not a 32-bit LSB-first X window dump");
    const pixels = headerSize + colours * 12;
    const rgb = new Uint8Array(width * height * 3);
    for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
            const p = pixels + y * bytesPerLine + x * 4;
            rgb.set([bytes[p + 2], bytes[p + 1], bytes[p]], (y * width + x) * 3);
        }
    }
    return {width, height, rgb};
}

function crop(picture, {x, y, width, height}) {
    const rgb = new Uint8Array(width * height * 3);
    for (let row = 0; row < height; ++row) {
        const from = ((y + row) * picture.width + x) * 3;
        rgb.set(picture.rgb.subarray(from, from + width * 3), row * width * 3);
    }
    return {width, height, rgb};
}

module.exports = {Bochs};
