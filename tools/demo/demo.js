// make demo: boots DOSBox-X headless with FONTLOAD.COM and KEYDRV.COM
// loaded, types the Polish pangram with real right-Alt key events into a DOS
// program that echoes it, and keeps what came out: the Mazovia bytes typed
// and a picture of the screen. Exits 0 only when the bytes are right.
//
//   node tools/demo/demo.js [build directory]
"use strict";

const fs = require("node:fs");
const path = require("node:path");

const buildDir = path.resolve(process.argv[2] || "build");
process.env.MAZOVIA_BUILD_DIR = buildDir;  // where the harness reads the code page
const {boot, Key, hex, polishKeys, encodeMazovia, decodeMazovia, decodeText, writePng,
       isWholeKeystrokeFile, keystrokesOf} = require("../emulator");

const pangram = "Zażółć gęślą jaźń";
const outputDir = path.join(buildDir, "demo");

// The keys a person presses for each character: right Alt for a Polish
// letter, Shift for a capital.
const keyOfLetter = new Map();
for (const row of polishKeys) {
    keyOfLetter.set(row.small[0], {key: Key[row.key], held: [Key.rightAlt]});
    keyOfLetter.set(row.capital[0], {key: Key[row.key], held: [Key.leftShift, Key.rightAlt]});
}

function keysFor(ch) {
    if (keyOfLetter.has(ch))
        return keyOfLetter.get(ch);
    if (ch === " ")
        return {key: Key.space, held: []};
    if (/^[a-z]$/.test(ch))
        return {key: Key[ch.toUpperCase()], held: []};
    if (/^[A-Z]$/.test(ch))
        return {key: Key[ch], held: [Key.leftShift]};
    throw new Error(`no keys for ${JSON.stringify(ch)}`);
}

const describeKeys = ({key, held}) =>
    [...held.map((k) => Object.keys(Key).find((name) => Key[name] === k)),
     Object.keys(Key).find((name) => Key[name] === key)].join("+");

async function main() {
    const read = (file) => fs.readFileSync(path.join(buildDir, file));
    const glyphTable = new Uint8Array(read("font/MAZOVIA.F16"));
    fs.mkdirSync(outputDir, {recursive: true});

    console.log("Booting DOSBox-X (npm emulators 8.4.2, WebAssembly, headless) with FONTLOAD.COM and KEYDRV.COM");
    const dos = await boot({
        backend: "dosbox-x",
        files: {"FONTLOAD.COM": read("dos/FONTLOAD.COM"), "KEYDRV.COM": read("dos/KEYDRV.COM"),
                "PROBE.COM": read("dos/PROBE.COM")},
        autoexec: ["@ECHO OFF", "PROBE CLEAR", "FONTLOAD", "KEYDRV", "ECHO.",
                   "ECHO Typed with right Alt, echoed by PROBE.COM:", "PROBE KEYS TYPED.BIN"],
    });
    try {
        await dos.waitForFile("TYPED.BIN");
        const strokes = Array.from(pangram, keysFor);
        console.log(`Typing "${pangram}" as key events: ${strokes.map(describeKeys).join(" ")}`);
        for (const {key, held} of strokes)
            await dos.press(key, ...held);

        // The picture is taken while PROBE.COM still waits for more, the
        // cursor after the last letter; Esc then ends the typing.
        const expected = encodeMazovia(pangram);
        const shown = (frame) => decodeText(frame, glyphTable).some((row) => includes(row, expected));
        const frame = await dos.waitForFrame(shown).catch(() => dos.frame());
        const screenFile = path.join(outputDir, "screen.png");
        writePng(screenFile, frame);
        await dos.press(Key.escape);

        const records = await dos.waitForFile("TYPED.BIN", {until: isWholeKeystrokeFile});
        const typed = Uint8Array.from(keystrokesOf(records), ([character]) => character);
        const typedFile = path.join(outputDir, "typed.txt");
        fs.writeFileSync(typedFile, typed);

        console.log(`Typed (Mazovia bytes): ${hex(typed)}`);
        console.log(`Typed, as UTF-8:       ${decodeMazovia(typed)}`);
        console.log(`Bytes in ${path.relative(process.cwd(), typedFile)}`);
        console.log(`Screen (${frame.width}x${frame.height}) in ${path.relative(process.cwd(), screenFile)}`);
        const bytesRight = hex(typed) === hex(expected);
        const screenRight = shown(frame);
        if (!bytesRight)
            console.log(`WRONG: expected ${hex(expected)}`);
        if (!screenRight)
            console.log("WRONG: the screen does not show the pangram in the Mazovia font");
        return bytesRight && screenRight ? 0 : 1;
    } finally {
        await dos.exit();
    }
}

function includes(row, sequence) {
    for (let start = 0; start + sequence.length <= row.length; ++start)
        if (sequence.every((code, i) => row[start + i] === code))
            return true;
    return false;
}

// A fault inside the emulator's WebAssembly surfaces outside any promise.
process.on("uncaughtException", (error) => {
    const inside = error instanceof WebAssembly.RuntimeError ? " (inside the DOSBox-X WebAssembly)" : "";
    console.error(`The demo stopped: ${error.message}${inside}`);
    process.exit(1);
});

main().then((code) => process.exit(code), (error) => {
    console.error(error);
    process.exit(1);
});
