// A PC with SeaBIOS: QEMU (qemu-system-i386, plain TCG emulation) booting
// the floppy headless, driven through its QMP socket. Keys go in as PS/2
// key events of its emulated keyboard controller (send-key), the text
// screen comes out of video memory (pmemsave) and the picture out of the
// emulated VGA (screendump).
"use strict";

const fs = require("node:fs");
const net = require("node:net");
const path = require("node:path");
const {sleep, start, stop, checkRunning} = require("./process");

// QEMU queues the key events of a send-key and hands them to the keyboard
// controller in order, each its hold-time after the one before: a press of
// right Alt + L takes 4 of them. The keyboard interrupt keeps up easily; at
// 30 ms a press of two keys took 120 ms, 40 at 10 ms.
const eventMs = 10;

class Qemu {
    static async boot(floppy, dir, {lifetimeSeconds}) {
        const socket = path.join(dir, "qmp.sock");
        const child = start("qemu-system-i386", [
            "-accel", "tcg", "-m", "16", "-boot", "a", "-net", "none", "-vga", "std", "-display", "none",
            "-drive", `file=${floppy.image},if=floppy,format=raw`,
            "-qmp", `unix:${socket},server=on,wait=off`,
        ], {lifetimeSeconds, cwd: dir, stdio: ["ignore", "pipe", "pipe"]});
        const qemu = new Qemu(child, dir);
        try {
            await qemu.connect(socket);
        } catch (error) {
            await qemu.stop();
            throw error;
        }
        return qemu;
    }

    constructor(child, dir) {
        this.name = "QEMU";
        // Its VGA repeats the eighth column in the ninth from B0h on, where a
        // real one starts at C0h.
        this.lineCodes = {first: 0xB0, last: 0xDF};
        this.child = child;
        this.dir = dir;
    }

    alive() {
        checkRunning(this.child, this.name);
    }

    async connect(socket) {
        for (let tries = 0; !fs.existsSync(socket); ++tries) {
            this.alive();
            if (tries === 100)
                throw new Error(`${this.name} made no QMP socket`);
            await sleep(50);
        }
        this.socket = net.connect(socket);
        this.lines = [];
        this.lineWaiters = [];
        let pending = "";
        this.socket.on("data", (data) => {
            pending += data;
            let end;
            while ((end = pending.indexOf("\n")) >= 0) {
                this.lines.push(JSON.parse(pending.slice(0, end)));
                pending = pending.slice(end + 1);
            }
            for (const wake of this.lineWaiters.splice(0))
                wake();
        });
        await this.reply((message) => message.QMP);
        await this.execute("qmp_capabilities");
    }

    // The first message that `wanted` accepts; events in between are dropped.
    async reply(wanted) {
        const deadline = Date.now() + 10000;
        for (;;) {
            this.alive();
            const message = this.lines.shift();
            if (message && wanted(message))
                return message;
            if (!message) {
                if (Date.now() > deadline)
                    throw new Error(`${this.name} did not answer on QMP`);
                await Promise.race([new Promise((wake) => this.lineWaiters.push(wake)), sleep(250)]);
            }
        }
    }

    async execute(command, args) {
        this.socket.write(JSON.stringify({execute: command, arguments: args}) + "\n");
        const answer = await this.reply((message) => "return" in message || "error" in message);
        if (answer.error)
            throw new Error(`${this.name}: ${command}: ${answer.error.desc}`);
        return answer.return;
    }

    // Presses `key` with the `held` keys down, pressed in that order and let
    // go in the reverse one. Keys are named as QEMU's key codes: "l",
    // "alt_r", "shift", "shift_r", "caps_lock", "esc".
    async press(key, ...held) {
        const keys = [...held, key].map((name) => ({type: "qcode", data: name}));
        await this.execute("send-key", {keys, "hold-time": eventMs});
        await sleep(2 * keys.length * eventMs);
    }

    // The 80x25 text screen: character and attribute byte of every cell.
    async textScreen() {
        const file = path.join(this.dir, "screen.bin");
        await this.execute("pmemsave", {val: 0xB8000, size: 4000, filename: file});
        return fs.readFileSync(file);
    }

    // The picture the VGA shows: {width, height, rgb}.
    async picture() {
        const file = path.join(this.dir, "screen.ppm");
        await this.execute("screendump", {filename: file});
        return readPpm(fs.readFileSync(file));
    }

    async stop() {
        this.socket?.destroy();
        await stop(this.child);
    }
}

// A binary PPM (P6, 8-bit channels), as screendump writes it.
function readPpm(bytes) {
    const header = bytes.subarray(0, 64).toString("latin1").match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
    if (!header)
        throw new Error("screendump wrote no 8-bit P6 picture");
    const width = Number(header[1]), height = Number(header[2]);
    const start = header[0].length;
    return {width, height, rgb: Uint8Array.from(bytes.subarray(start, start + width * height * 3))};
}

module.exports = {Qemu};
