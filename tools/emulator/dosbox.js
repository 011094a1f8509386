// DOSBox-X's settings for every boot of ours: the tests, the demo and the
// browser page.
//
// A fixed speed of 30000 cycles a millisecond: with cycles=max, the
// WebAssembly DOSBox-X stopped with "RuntimeError: null function or function
// signature mismatch" as a DOS program ended (DOS_Terminate, in its own
// WebAssembly), ours or any other (a plain 8086 busy loop too), in 7 of 100
// boots that ran KEYDRV three times, and in none of 300 at this fixed speed.
// It still happens now and then, which tests/e2e/run.js deals with.
//
// DOSBox-X's welcome banner stays: "[dosbox] startbanner=false" has it clear
// the screen through its console device instead, which crashed it in some
// boots ("RuntimeError: unreachable" in device_CON::Write), as CLS does; in
// Chromium, in 8 of 120 boots of the page, and a CLS after our programs in 5
// of 120. The page pushes the banner off the screen with empty lines
// instead, which crashed none of 240.
//
// C: is mounted and made current without a word on the screen. `machine`
// names the emulated display adapter ("mda", "cga", "ega", "vgaonly",
// "mcga", "svga_s3"; DOSBox-X knows them all); the emulator's own otherwise.
// `sections` are further settings, in the file's own form.
"use strict";

function dosboxConf({autoexec = [], machine, sections = []} = {}) {
    return [...sections, ...(machine ? ["[dosbox]", `machine=${machine}`] : []), "[cpu]", "cycles=fixed 30000",
            "[autoexec]", "@mount c . > NUL", "@c:", ...autoexec, ""].join("\n");
}

module.exports = {dosboxConf};
