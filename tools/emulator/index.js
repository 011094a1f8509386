// Boots DOSBox or DOSBox-X (the WebAssembly builds of the `emulators`
// package) headless under Node, with the given files on drive C: and the
// given AUTOEXEC lines, and drives it the way a person would: key events
// in, frames of the real screen out.
//
//   const dos = await boot({backend: "dosbox-x", files: {"KEYDRV.COM": bytes},
//                           autoexec: ["KEYDRV > KEYDRV.TXT", "PROBE KEYS K.BIN"]});
//   await dos.waitForFile("K.BIN");
//   await dos.press(Key.L, Key.rightAlt);
//   const frame = await dos.waitForFrame((frame) => ...);
//   await dos.exit();
"use strict";

const path = require("node:path");
const {dosboxConf} = require("./dosbox");

const backends = {
    "dosbox": "dosboxNode",
    "dosbox-x": "dosboxXNode",
};

// GLFW key codes, which sendKeyEvent takes.
const Key = {
    space: 32,
    escape: 256,
    enter: 257,
    backspace: 259,
    capsLock: 280,
    leftShift: 340,
    leftAlt: 342,
    rightShift: 344,
    rightAlt: 346,
};
for (let code = 65; code <= 90; ++code)
    Key[String.fromCharCode(code)] = code;

// Time between two key events. The emulator stamps each event with the time
// it was sent and takes it in step with its own clock; 15 ms kept every
// keystroke apart in every run here, three emulators on one core included.
const keyEventGapMs = 15;
const pollMs = 50;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A fault inside an emulator's WebAssembly is thrown from its own loop, not
// from any call of ours. It is watched for, not caught, so that every wait
// of a dead emulator ends at once and says why.
const running = new Set();
process.on("uncaughtExceptionMonitor", (error) => {
    if (error instanceof WebAssembly.RuntimeError) {
        for (const dos of running)
            dos.fault = error;
    }
});

let emulators;
function loadEmulators() {
    if (!emulators) {
        require("emulators");  // puts the API on globalThis
        emulators = globalThis.emulators;
        emulators.pathPrefix = path.dirname(require.resolve("emulators")) + "/";
    }
    return emulators;
}

// files: {NAME: Uint8Array or Buffer}; autoexec: lines run after C: is
// mounted and made current; machine: see dosbox.js.
async function boot({backend, files = {}, autoexec = [], machine}) {
    const api = loadEmulators();
    if (!backends[backend])
        throw new Error(`unknown backend ${backend}; known: ${Object.keys(backends).join(", ")}`);
    const init = [{dosboxConf: dosboxConf({autoexec, machine}), jsdosConf: {version: "8"}}];
    for (const [name, contents] of Object.entries(files)) {
        // A copy of its own: a Buffer may be a view on Node's shared pool,
        // and the emulator would take the whole pool as the file.
        init.push({path: name, contents: Uint8Array.from(contents)});
    }
    return new Dos(await api[backends[backend]](init), backend);
}

class Dos {
    constructor(ci, backend) {
        this.ci = ci;
        this.backend = backend;
        this.console = "";
        this.frameCount = 0;
        this.latest = null;
        this.frameWaiters = [];
        this.exited = false;
        this.fault = null;
        running.add(this);
        ci.events().onStdout((text) => { this.console += text; });
        ci.events().onFrame((rgb) => {
            if (!rgb)
                return;
            this.latest = rgb;
            ++this.frameCount;
            const waiters = this.frameWaiters;
            this.frameWaiters = [];
            for (const resolve of waiters)
                resolve();
        });
    }

    // The screen as the latest frame drew it: {width, height, rgb}, three
    // bytes a pixel, rows top first.
    frame() {
        if (!this.latest)
            return null;
        return {width: this.ci.width(), height: this.ci.height(), rgb: Uint8Array.from(this.latest)};
    }

    // The latest frame once `shows(frame)` holds for it. The emulator sends a
    // frame only when the screen changes, so a screen that already shows
    // the state is taken as it is.
    async waitForFrame(shows, {timeoutMs = 10000} = {}) {
        const deadline = Date.now() + timeoutMs;
        for (;;) {
            this.alive();
            const frame = this.frame();
            if (frame && shows(frame))
                return frame;
            const left = deadline - Date.now();
            if (left <= 0) {
                const seen = frame ? `the latest of ${this.frameCount} ${frame.width}x${frame.height}` : "none came";
                throw new Error(`${this.backend}: no frame showed what was awaited in ${timeoutMs} ms (frames: ${seen})`);
            }
            await Promise.race([new Promise((resolve) => this.frameWaiters.push(resolve)), sleep(Math.min(left, 250))]);
        }
    }

    alive() {
        if (this.fault)
            throw new Error(`${this.backend} crashed inside its WebAssembly: ${this.fault.message}`);
    }

    async keyEvent(code, pressed) {
        this.ci.sendKeyEvent(code, pressed);
        await sleep(keyEventGapMs);
    }

    // Presses `key` while the `held` keys are down, then lets all go, the
    // held ones last, as a hand does.
    async press(key, ...held) {
        for (const modifier of held)
            await this.keyEvent(modifier, true);
        await this.keyEvent(key, true);
        await this.keyEvent(key, false);
        for (const modifier of held.slice().reverse())
            await this.keyEvent(modifier, false);
    }

    // The file in the root of drive C:, or null while it does not exist.
    async readFile(name) {
        const tree = await withTimeout(this.ci.fsTree(), 10000, `${this.backend}: no answer about its files`);
        const wanted = name.toUpperCase();
        if (!(tree.nodes || []).some((node) => node.name.toUpperCase() === wanted))
            return null;
        return await this.ci.fsReadFile(name);
    }

    // Waits until the file exists and `until(contents)` holds.
    async waitForFile(name, {until = () => true, timeoutMs = 20000} = {}) {
        const deadline = Date.now() + timeoutMs;
        for (;;) {
            this.alive();
            const contents = await this.readFile(name);
            if (contents && until(contents))
                return contents;
            if (Date.now() > deadline) {
                const seen = contents ? `holds ${hex(contents)}` : "does not exist";
                throw new Error(`${this.backend}: ${name} ${seen} after ${timeoutMs} ms;` +
                                ` console so far:\n${this.console}`);
            }
            await sleep(pollMs);
        }
    }

    async exit() {
        if (this.exited)
            return;
        this.exited = true;
        running.delete(this);
        if (this.fault)
            return;  // nothing left to stop
        await withTimeout(this.ci.exit(), 10000, `${this.backend}: did not exit`);
    }
}

function withTimeout(promise, ms, message) {
    let timer;
    const timeout = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(message)), ms); });
    return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

function hex(bytes) {
    return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join(" ");
}

module.exports = {
    boot, backends: Object.keys(backends), Key, hex,
    ...require("./screen"), ...require("./png"), ...require("./mazovia"), ...require("./probe"), ...require("./programs"),
};
