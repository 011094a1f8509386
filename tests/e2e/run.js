// Runs one end-to-end suite under node's test runner, and once more on a
// fresh boot when the emulator itself crashed. The WebAssembly DOSBox-X of
// the `emulators` package now and then traps inside its own code as a DOS
// program ends (tools/emulator/dosbox.js), even at the speed that keeps it
// rarest: once in 50 boots on two cores, more often under load, so a suite
// that boots five times meets it in about one run in ten. A crash shows either as our own "crashed inside its
// WebAssembly" or, where it escapes the emulator's callbacks, as an uncaught
// RuntimeError (only WebAssembly throws those). Any other failure stands,
// and so does a crash that comes back on every attempt.
//
//   node tests/e2e/run.js tests/e2e/typing.test.js
"use strict";

const {spawnSync} = require("node:child_process");

const attempts = 5;
const emulatorCrash = /crashed inside its WebAssembly|\bRuntimeError\b/;

const suite = process.argv[2];
let status = 1;
for (let attempt = 1; attempt <= attempts; ++attempt) {
    const run = spawnSync(process.execPath, ["--test", suite], {encoding: "utf8", maxBuffer: 64 << 20});
    process.stdout.write(run.stdout);
    process.stderr.write(run.stderr);
    status = run.status ?? 1;
    if (status === 0 || !emulatorCrash.test(run.stdout + run.stderr))
        break;
    if (attempt < attempts)
        console.log(`# the emulator crashed inside its WebAssembly: ${suite} again, attempt ${attempt + 1} of ${attempts}`);
}
process.exit(status);
