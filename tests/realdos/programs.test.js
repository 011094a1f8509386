// Both programs on a real DOS kernel under a real PC BIOS: a boot floppy of
// FreeDOS (kernel build 2040, FreeCOM 0.82pl3) or of MS-DOS 4.00, booted by
// SeaBIOS in QEMU or by Bochs' own BIOS, with keys as real key events into
// the emulated keyboard controller. One boot runs every step from
// AUTOEXEC.BAT, twice: with the programs of the build, then with those of
// MAZOVIA.ZIP; then both runs of KEYDRV behind a later INT 15h hook, and
// the COMMAND.COM prompt.
//
//   REALDOS_EMULATOR=qemu REALDOS_DOS=msdos4 node --test tests/realdos/programs.test.js
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const {describe, test, before, after} = require("node:test");
const {polishKeys, hex, decodeMazovia, isWholeKeystrokeFile, keystrokesOf, memoryBlocksOf, columns, rows,
       pangramCells, codeCells, glyphSheet, showsLayout, drawnCell, glyphCell, builtPrograms, packageFiles,
       glyphTable, fontloadBanner, installMessage, removalMessage, hookedRefusal, text} = require("../../tools/emulator");
const {Floppy} = require("./floppy");
const {Qemu} = require("./qemu");
const {Bochs} = require("./bochs");
const {sleep} = require("./process");

const emulators = {qemu: Qemu, bochs: Bochs};
const emulatorName = process.env.REALDOS_EMULATOR || "qemu";

// After every removal of the driver DOS has to allocate memory again, which
// walks the memory control blocks: COMMAND.COM loading the next program
// does it on both, and MS-DOS has MEM, which reports what it found. A broken
// chain stops both: MS-DOS 4.00 with "Memory allocation error" and "Cannot
// load COMMAND, system halted", FreeDOS with "PANIC: MCB chain corrupted"
// and "System halted".
const doses = {
    freedos: {name: "FreeDOS", allocates: [], reports: null},
    msdos4: {name: "MS-DOS 4.00", allocates: ["MEM"], reports: /^ +\d+ bytes total memory$/m},
};
const dosName = process.env.REALDOS_DOS || "freedos";
const dos = doses[dosName];
if (!dos)
    throw new Error(`REALDOS_DOS=${dosName}: known are ${Object.keys(doses).join(", ")}`);
const dosErrors = /memory allocation error|MCB chain corrupted|system halted/i;

// Long enough for the slowest step on a busy machine; the emulator process
// itself is killed a little after the whole session's time.
const stepTimeoutMs = 60000;
const lifetimeSeconds = 240;

// Each pass leaves its files under its own first letter.
const passes = [
    {prefix: "A", name: "the build's programs", folder: ""},
    {prefix: "P", name: "MAZOVIA.ZIP's programs", folder: "BIN\\"},
];

// After each removal: a clear screen, what makes DOS allocate, and a pause
// (PROBE KEYS waits for Esc) in which the test reads what DOS said.
const allocating = (pause) => ["CLS", ...dos.allocates, `PROBE KEYS %1${pause}.BIN`];
const pauses = ["FREED1", "FREED2"];

// Each pass removes its driver twice and ends without it.
const steps = [
    "@ECHO OFF",
    "PROBE TEXTMODE",
    "PROBE SHOW CELLS.BIN %1ROM.TXT",
    "%2FONTLOAD > %1FONT.TXT",
    "PROBE SHOW CELLS.BIN %1OURS.TXT",
    "PROBE BLOCKS %1BEFORE.BLK",
    "PROBE INT15 %1BEFORE.VEC",
    "PROBE KEYS %1BARE.BIN",
    "%2KEYDRV",
    "PROBE KEYS %1KEYS.BIN",
    "PROBE BLOCKS %1DURING.BLK",
    "PROBE INT15 %1DURING.VEC",
    "%2KEYDRV > %1REMOVE.TXT",
    "PROBE BLOCKS %1AFTER.BLK",
    "PROBE INT15 %1AFTER.VEC",
    ...allocating(pauses[0]),
    "%2KEYDRV > %1LOG.TXT",
    "%2KEYDRV > %1REMOVE2.TXT",
    ...allocating(pauses[1]),
];

// Then the driver goes in once more, HOOK15 hooks INT 15h after it, and
// each pass's KEYDRV is refused; the driver stays for the COMMAND.COM prompt
// at the end, which comes on a blanked screen.
const autoexec = ["@ECHO OFF", "PROMPT $P$G",
                  ...passes.map((pass) => `CALL STEPS ${pass.prefix} ${pass.folder}`),
                  "KEYDRV > NUL", "HOOK15",
                  ...passes.map((pass) => `${pass.folder}KEYDRV > ${pass.prefix}REFUSE.TXT`),
                  "PROBE CLEAR"];

const dosText = (lines) => Buffer.from(lines.map((line) => line + "\r\n").join(""), "latin1");

// Keys are named as QEMU names them; the held ones are pressed in order,
// right Alt first.
const capitalBy = [
    {name: "right Alt", held: ["alt_r"], capsLock: false, capital: false},
    {name: "right Alt + left Shift", held: ["alt_r", "shift"], capsLock: false, capital: true},
    {name: "right Alt + right Shift", held: ["alt_r", "shift_r"], capsLock: false, capital: true},
    {name: "right Alt, Caps Lock on", held: ["alt_r"], capsLock: true, capital: true},
    {name: "right Alt + left Shift, Caps Lock on", held: ["alt_r", "shift"], capsLock: true, capital: true},
];

const polishCases = capitalBy.flatMap((way) => polishKeys.map((row) => ({
    name: `${way.name} + ${row.key}`, key: row.key.toLowerCase(), held: way.held, capsLock: way.capsLock,
    expect: hex([(way.capital ? row.capital : row.small)[1], 0x00]),
})));

// Keystrokes the driver leaves alone: what they give is what the same BIOS
// gives without the driver.
const untouchedCases = [
    {name: "L", key: "l", held: []},
    {name: "left Shift + L", key: "l", held: ["shift"]},
    {name: "L, Caps Lock on", key: "l", held: [], capsLock: true},
    {name: "left Alt + L", key: "l", held: ["alt"]},
    {name: "right Alt + Q", key: "q", held: ["alt_r"]},
];

const prompt = "A:\\>";

// The text screen as lines, trailing blanks cut.
function screenLines(screen) {
    return Array.from({length: rows}, (_, row) =>
        decodeMazovia(screen.subarray(row * columns * 2, (row + 1) * columns * 2).filter((_, i) => i % 2 === 0))
            .replace(/\s+$/, ""));
}

const showScreen = (screen) => screenLines(screen).join("\n").replace(/\n+$/, "");

// [character, scan] pairs of a PROBE KEYS file, named by the cases typed.
const labelled = (cases, pairs) => pairs.map((pair, i) => `${cases[i]?.name ?? "(extra)"}: ${pair}`);

const four = (word) => word.toString(16).toUpperCase().padStart(4, "0");

// The memory blocks (PROBE BLOCKS) and INT 15h (PROBE INT15) that the
// files `name`.BLK and `name`.VEC hold, each block a line.
function memoryState(floppy, name) {
    const {blocks} = memoryBlocksOf(floppy.readFile(`${name}.BLK`));
    const vector = floppy.readFile(`${name}.VEC`);
    const int15 = {offset: vector.readUInt16LE(0), segment: vector.readUInt16LE(2)};
    return {blocks, int15, shown: [`INT 15h -> ${four(int15.segment)}:${four(int15.offset)}`,
                                   ...blocks.map((b) => `MCB ${four(b.mcb)} owner ${four(b.owner)} size ${four(b.size)}`)]};
}

// The Polish letters of the glyph sheet, and all the codes FONTLOAD loads
// (00h-FEh; FFh keeps the adapter's glyph).
const polishCells = pangramCells.filter((cell) => cell.code >= 0x80);
const loadedCells = [...pangramCells, ...codeCells.slice(0, 0xFF)];

// Those of `cells` that the picture draws as code `cell.code` of `glyphs`.
const drawnAs = (glyphs, picture, cells, lineCodes) =>
    cells.filter((cell) => drawnCell(picture, cell) === glyphCell(picture, glyphs, cell, lineCodes));

// Both programs of MAZOVIA.ZIP by their DOS paths.
function packagedPrograms() {
    const files = packageFiles();
    return Object.fromEntries(["BIN/KEYDRV.COM", "BIN/FONTLOAD.COM"].map((name) =>
        [name.replace("/", "\\"), files[name]]));
}

// Drives the whole boot and gathers what each step showed; the tests below
// judge it. A step that does not come tells what the screen showed.
async function runSession(machine, floppy) {
    let step = "the boot";
    const screenNow = async () => showScreen(await machine.textScreen());
    const waitForFile = (name, until) =>
        floppy.waitForFile(name, {until, timeoutMs: stepTimeoutMs, alive: () => machine.alive()});

    // The picture of the PROBE SHOW screen once `settled` holds for it, or
    // the latest that shows the layout when it never does.
    async function showPicture(settled) {
        const deadline = Date.now() + stepTimeoutMs / 4;
        let latest = null;
        for (;;) {
            const picture = await machine.picture();
            if (showsLayout(picture, glyphSheet)) {
                if (settled(picture))
                    return picture;
                latest = picture;
            }
            if (Date.now() > deadline) {
                if (latest)
                    return latest;
                throw new Error("the picture never showed the cells PROBE SHOW wrote");
            }
            await sleep(100);
        }
    }

    async function typeKeys(file, cases) {
        await waitForFile(file);
        const screenBefore = await machine.textScreen();
        for (const c of cases) {
            if (c.capsLock)
                await machine.press("caps_lock");
            await machine.press(c.key, ...c.held);
            if (c.capsLock)
                await machine.press("caps_lock");
        }
        await machine.press("esc");
        const typed = keystrokesOf(await waitForFile(file, isWholeKeystrokeFile)).map(hex);
        return {typed, screenBefore, screenAfter: await screenNow()};
    }

    const glyphs = glyphTable();
    const drawnAsOurs = (picture, cells) => drawnAs(glyphs, picture, cells, machine.lineCodes);
    const record = {};
    try {
        for (const pass of passes) {
            const seen = record[pass.prefix] = {};
            const file = (name) => pass.prefix + name;
            step = `${pass.name}: the screen before FONTLOAD`;
            await waitForFile(file("ROM.TXT"));
            seen.romPicture = await showPicture((picture) => drawnAsOurs(picture, polishCells).length === 0);
            await machine.press("esc");
            step = `${pass.name}: the screen after FONTLOAD`;
            await waitForFile(file("OURS.TXT"));
            seen.fontPicture = await showPicture((picture) =>
                drawnAsOurs(picture, loadedCells).length === loadedCells.length);
            await machine.press("esc");
            step = `${pass.name}: keys without the driver`;
            seen.bare = await typeKeys(file("BARE.BIN"), untouchedCases);
            step = `${pass.name}: keys with the driver`;
            seen.keys = await typeKeys(file("KEYS.BIN"), [...polishCases, ...untouchedCases]);
            seen.freed = [];
            for (const pause of pauses) {
                step = `${pass.name}: DOS allocating after a removal (${pause})`;
                await waitForFile(file(`${pause}.BIN`));
                seen.freed.push(await screenNow());
                await machine.press("esc");
            }
        }
        step = "the COMMAND.COM prompt";
        const atPrompt = (screen) => screenLines(screen).includes(prompt);
        for (let waited = 0; !atPrompt(await machine.textScreen()); waited += 100) {
            if (waited > stepTimeoutMs)
                throw new Error("no prompt came");
            await sleep(100);
        }
        await machine.press("l", "alt_r");
        // The prompt's row once the typed character is on it.
        for (let waited = 0; ; waited += 100) {
            const screen = await machine.textScreen();
            const row = screenLines(screen).findIndex((line) => line.startsWith(prompt));
            record.promptRow = Array.from(screen.subarray(row * columns * 2, (row + 1) * columns * 2)
                .filter((_, i) => i % 2 === 0)).slice(0, prompt.length + 1);
            record.promptScreen = showScreen(screen);
            if (record.promptRow[prompt.length] !== 0x20 || waited > 5000)
                break;
            await sleep(100);
        }
    } catch (error) {
        let screen;
        try {
            screen = await screenNow();
        } catch (reason) {
            screen = `(not readable: ${reason.message})`;
        }
        error.message = `${machine.name}, ${step}: ${error.message}\nThe screen showed:\n${screen}`;
        throw error;
    }
    return record;
}

// Runs `check`; a failed assertion tells also what the screen showed.
function withScreen(screen, check) {
    try {
        check();
    } catch (error) {
        error.message += `\nThe screen showed:\n${screen}`;
        throw error;
    }
}

describe(`${dos.name} under ${emulatorName}`, () => {
    let dir, floppy, machine, record, glyphs;
    before(async () => {
        dir = fs.mkdtempSync(path.join(os.tmpdir(), "mazovia-realdos-"));
        glyphs = glyphTable();
        floppy = new Floppy(dir, {
            ...builtPrograms(),
            "CELLS.BIN": glyphSheet,
            "STEPS.BAT": dosText(steps),
            "AUTOEXEC.BAT": dosText(autoexec),
            ...packagedPrograms(),
        }, {dos: dosName});
        machine = await emulators[emulatorName].boot(floppy, dir, {lifetimeSeconds});
        try {
            record = await runSession(machine, floppy);
        } finally {
            await machine.stop();
        }
    });
    after(() => dir && fs.rmSync(dir, {recursive: true, force: true}));

    for (const pass of passes) {
        describe(pass.name, () => {
            const seen = () => record[pass.prefix];
            const file = (name) => floppy.readFile(pass.prefix + name);

            test("KEYDRV prints its install message, and redirected leaves it in the file", () => {
                const {screenBefore} = seen().keys;
                withScreen(showScreen(screenBefore), () =>
                    assert.match(screenLines(screenBefore).join("\n"), /\nKeyboard driver [^\n]+\nKeyb installed\n/));
                assert.match(text(file("LOG.TXT")), installMessage);
            });

            test("right Alt types all 18 letters: alone, with either Shift, with Caps Lock, Caps Lock with Shift", () => {
                const {typed, screenAfter} = seen().keys;
                const cases = polishCases;
                withScreen(screenAfter, () => assert.deepEqual(labelled(cases, typed.slice(0, cases.length)),
                                                               labelled(cases, cases.map((c) => c.expect))));
            });

            test("other keystrokes, left Alt + L and L among them, come through as the BIOS makes them", () => {
                const {typed, screenAfter} = seen().keys;
                const bare = seen().bare.typed;
                withScreen(screenAfter, () => {
                    assert.equal(bare.length, untouchedCases.length, `without the driver: ${bare.join(", ")}`);
                    assert.deepEqual(labelled(untouchedCases, typed.slice(polishCases.length)),
                                     labelled(untouchedCases, bare));
                });
            });

            test("removed, the memory blocks and INT 15h are as they were before it was installed", () => {
                const [before, during, after] = ["BEFORE", "DURING", "AFTER"].map((name) =>
                    memoryState(floppy, pass.prefix + name));
                assert.equal(text(file("REMOVE.TXT")), removalMessage);
                // While resident the driver shows: a program block of 200h
                // paragraphs with INT 15h inside.
                const resident = during.blocks.find((b) => b.owner === b.mcb + 1 && b.owner === during.int15.segment);
                assert.equal(resident?.size, 0x200, during.shown.join("\n"));
                assert.deepEqual(after.shown, before.shown);
            });

            test("after each removal DOS allocates memory again and reports no error", () => {
                assert.equal(text(file("REMOVE2.TXT")), removalMessage);
                for (const screen of seen().freed) {
                    withScreen(screen, () => {
                        assert.doesNotMatch(screen, dosErrors);
                        if (dos.reports)
                            assert.match(screen, dos.reports);
                    });
                }
            });

            test("behind a later INT 15h hook (HOOK15.COM) KEYDRV stays and says why", () => {
                assert.equal(text(file("REFUSE.TXT")), hookedRefusal);
            });

            test("FONTLOAD: the picture draws the Polish letters and codes 00h-FEh with our glyphs", () => {
                const {romPicture, fontPicture} = seen();
                assert.equal(text(file("FONT.TXT")), fontloadBanner);
                // Before it, the adapter's own font drew them otherwise.
                const unchanged = drawnAs(glyphs, romPicture, polishCells, machine.lineCodes);
                assert.deepEqual(unchanged.map((cell) => hex([cell.code])), []);
                assert.deepEqual(loadedCells.map((cell) => drawnCell(fontPicture, cell)),
                                 loadedCells.map((cell) => glyphCell(fontPicture, glyphs, cell, machine.lineCodes)));
            });
        });
    }

    test("at the COMMAND.COM prompt, behind HOOK15, right Alt + L puts 92h into the screen memory", () => {
        withScreen(record.promptScreen, () =>
            assert.equal(hex(record.promptRow), hex([...Buffer.from(prompt, "latin1"), 0x92])));
    });
});
