// Both programs on Debian's own dosbox (0.74), headless. Its INT 16h AH=12h
// never reports right Alt (it answers the byte at 0040:0018h in AH), so no
// key translation can be seen here: this suite shows what can be, the
// messages, the exit codes, install and removal with the memory given back,
// and the font in the character generator.
"use strict";

const assert = require("node:assert/strict");
const {spawn} = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const {describe, test, before} = require("node:test");
const {glyphOf} = require("../../tools/emulator");
const {buildDir, builtFile, glyphTable, installMessage, removalMessage, text} = require("./support");

const workDir = path.join(buildDir, "e2e", "native-dosbox");
const driveC = path.join(workDir, "c");
const runTimeoutMs = 60000;

// Each program run is followed by a line of EXITS.TXT with its exit code;
// PROBE without arguments (exit code 1) shows that the lines tell codes apart.
const runs = [
    ["PROBE", null, 1],
    ["PROBE", "FONT ROM.FNT", 0],
    ["FONTLOAD", "> FONTLOAD.TXT", 0],
    ["PROBE", "FONT LOADED.FNT", 0],
    ["PROBE", "MEMORY BEFORE.MEM", 0],
    ["KEYDRV", "> FIRST.TXT", 0],
    ["PROBE", "MEMORY FIRST.MEM", 0],
    ["KEYDRV", "> SECOND.TXT", 0],
    ["PROBE", "MEMORY SECOND.MEM", 0],
    ["KEYDRV", "> THIRD.TXT", 0],
];

function batch() {
    const lines = ["@ECHO OFF"];
    for (const [program, args] of runs) {
        lines.push(args ? `${program} ${args}` : `${program} > NUL`,
                   `IF ERRORLEVEL 1 ECHO ${program} 1 >> EXITS.TXT`,
                   `IF NOT ERRORLEVEL 1 ECHO ${program} 0 >> EXITS.TXT`);
    }
    return lines.join("\r\n") + "\r\n";
}

// Runs dosbox on drive C: until it exits; kills it when it hangs.
function runDosbox() {
    fs.rmSync(workDir, {recursive: true, force: true});
    fs.mkdirSync(driveC, {recursive: true});
    for (const name of ["FONTLOAD.COM", "KEYDRV.COM", "PROBE.COM"])
        fs.writeFileSync(path.join(driveC, name), builtFile(path.join("dos", name)));
    fs.writeFileSync(path.join(driveC, "RUN.BAT"), batch());
    const conf = path.join(workDir, "dosbox.conf");
    fs.writeFileSync(conf, "[cpu]\ncycles=max\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[midi]\nmpu401=none\nmididevice=none\n");
    const env = {...process.env, SDL_VIDEODRIVER: "dummy", SDL_AUDIODRIVER: "dummy",
                 HOME: workDir};  // dosbox writes its own settings under HOME
    return new Promise((resolve, reject) => {
        const child = spawn("dosbox", ["-conf", conf, "-c", "mount c .", "-c", "c:", "-c", "CALL RUN", "-c", "exit"],
                            {cwd: driveC, env, stdio: ["ignore", "pipe", "pipe"]});
        let output = "";
        child.stdout.on("data", (chunk) => { output += chunk; });
        child.stderr.on("data", (chunk) => { output += chunk; });
        const timer = setTimeout(() => child.kill("SIGKILL"), runTimeoutMs);
        child.on("error", reject);
        child.on("exit", (code, signal) => {
            clearTimeout(timer);
            if (signal)
                reject(new Error(`dosbox killed by ${signal} after ${runTimeoutMs} ms:\n${output}`));
            else
                resolve(output);
        });
    });
}

const file = (name) => fs.readFileSync(path.join(driveC, name));
const paragraphs = (name) => file(name).readUInt16LE(0).toString(16);

describe("native dosbox", () => {
    before(runDosbox);

    test("every run ends with exit code 0", () => {
        const exits = text(file("EXITS.TXT")).trim().split(/\s*\r\n/);
        assert.deepEqual(exits, runs.map(([program, , code]) => `${program} ${code}`));
    });

    test("FONTLOAD prints its banner and loads codes 00h-FEh of our font; FFh keeps the adapter's", () => {
        assert.match(text(file("FONTLOAD.TXT")), /^\r\nMazovia font loader\r\n[^\r\n]+\r\n$/);
        const ours = glyphTable(), rom = file("ROM.FNT"), loaded = file("LOADED.FNT");
        assert.notDeepEqual(glyphOf(rom, 0x92), glyphOf(ours, 0x92), "the adapter had ł before");
        assert.deepEqual(loaded.subarray(0, 0xFF * 16), Buffer.from(ours.subarray(0, 0xFF * 16)));
        assert.deepEqual(glyphOf(loaded, 0xFF), glyphOf(rom, 0xFF));
    });

    test("KEYDRV installs, removes itself giving back all its memory, and installs again", () => {
        assert.match(text(file("FIRST.TXT")), installMessage);
        assert.equal(text(file("SECOND.TXT")), removalMessage);
        assert.match(text(file("THIRD.TXT")), installMessage);
        assert.notEqual(paragraphs("FIRST.MEM"), paragraphs("BEFORE.MEM"));
        assert.equal(paragraphs("SECOND.MEM"), paragraphs("BEFORE.MEM"));
    });
});
