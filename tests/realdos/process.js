// Emulator processes that end by themselves: each runs under timeout(1),
// which kills it after `lifetimeSeconds` even when the test that started it
// is gone, and heads a process group of its own, so that stop() ends the
// emulator and its timer together by that one process id.
//
// Each gets an environment of ours, not the caller's: the system's commands,
// its working folder (one of the test's own) as its home, and `env`. What
// Bochs does can hang on what it allocated before (see bochs.js), and that
// hung on the caller's environment, locale and home folder.
"use strict";

const {spawn} = require("node:child_process");

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const environment = (home, env = {}) => ({PATH: "/usr/bin:/bin", HOME: home, ...env});

function start(command, args, {lifetimeSeconds, cwd, env, ...options}) {
    const child = spawn("timeout", ["-s", "KILL", String(lifetimeSeconds), command, ...args],
                        {detached: true, cwd, env: environment(cwd, env), ...options});
    child.ended = new Promise((resolve) => child.once("exit", resolve));
    child.output = "";
    for (const stream of [child.stdout, child.stderr])
        stream?.on("data", (text) => { child.output += text; });
    return child;
}

const running = (child) => child.exitCode === null && child.signalCode === null;

async function stop(child) {
    if (child && running(child)) {
        process.kill(-child.pid, "SIGKILL");
        await child.ended;
    }
}

// Throws once the process has ended, naming it and what it last said.
function checkRunning(child, name) {
    if (!running(child))
        throw new Error(`${name} ended (${child.exitCode ?? child.signalCode}); its output ended with:\n` +
                        child.output.slice(-2000));
}

module.exports = {sleep, environment, start, stop, checkRunning};
