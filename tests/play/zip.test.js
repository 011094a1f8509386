// The bundle's zip writer, read back by Debian's unzip: every file whole,
// its CRC right, its date the one DIR will show.
"use strict";

const assert = require("node:assert/strict");
const {execFileSync} = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const {test, before, after} = require("node:test");
const {zip} = require("../../play/zip");

// Bytes that deflate cannot shrink: the stored size then exceeds the size.
function noise(length) {
    const bytes = new Uint8Array(length);
    for (let i = 0, x = 12345; i < length; ++i) {
        x = (x * 1103515245 + 12345) >>> 0;
        bytes[i] = x >>> 24;
    }
    return bytes;
}

const files = [
    {name: ".jsdos/dosbox.conf", contents: Buffer.from("[autoexec]\r\nKEYDRV\r\n"), date: new Date(2024, 2, 5, 14, 7, 8)},
    {name: "EMPTY.TXT", contents: new Uint8Array(0), date: new Date(1980, 0, 1, 0, 0, 0)},
    {name: "NOISE.BIN", contents: noise(70000), date: new Date(2107, 11, 31, 23, 59, 58)},
];

let dir, archive;
before(() => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), "zip-test-"));
    archive = path.join(dir, "test.zip");
    fs.writeFileSync(archive, zip(files));
});
after(() => fs.rmSync(dir, {recursive: true, force: true}));

const unzip = (...args) => execFileSync("unzip", [...args], {maxBuffer: 1 << 20});

test("unzip finds every CRC right", () => {
    assert.match(unzip("-t", archive).toString(), /No errors detected/);
});

test("every file comes back as it went in", () => {
    for (const {name, contents} of files)
        assert.deepEqual(new Uint8Array(unzip("-p", archive, name)), Uint8Array.from(contents), name);
});

test("every file keeps its date and time, to the two seconds DOS counts", () => {
    // zipinfo -T: one line a file, its time as yyyymmdd.hhmmss.
    const listing = unzip("-Z", "-T", archive).toString();
    for (const {name, date} of files) {
        const pad = (n) => String(n).padStart(2, "0");
        const stamp = `${date.getFullYear()}${pad(date.getMonth() + 1)}${pad(date.getDate())}.` +
                      `${pad(date.getHours())}${pad(date.getMinutes())}${pad(date.getSeconds())}`;
        assert.match(listing, new RegExp(`${stamp} ${name.replace(/\./g, "\\.")}\\n`), name);
    }
});
