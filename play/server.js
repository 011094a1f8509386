// make play: serves, on 127.0.0.1 only, a page that runs KEYDRV.COM and
// FONTLOAD.COM in DOSBox-X in the browser. The DOS player and its
// WebAssembly emulators are served from the repository's own copy of the
// js-dos package, so the page fetches nothing from anywhere else.
//
//   node play/server.js [--port N] [--build DIR]
//
// Port 0, the default, takes a free port; the address is printed. Runs
// until Ctrl+C.
"use strict";

const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const {parseArgs} = require("node:util");
const {zip} = require("./zip");

const repository = path.join(__dirname, "..");
const pageDir = path.join(__dirname, "page");
const playerDir = path.join(repository, "node_modules", "js-dos", "dist");

// Drive C: of the bundle, and what the AUTOEXEC does with it. DOSBox-X
// has the keyboard BIOS the driver needs (INT 15h function 4Fh from the
// keyboard interrupt, INT 16h functions 05h and 12h). The welcome banner
// stays on the screen: a CLS (or MODE) this early trapped the WebAssembly
// DOSBox-X ("RuntimeError: unreachable") in about one boot in seven here,
// and with the programs first it never did. The speed is fixed: at the
// fastest setting, DOSBox-X crashed as some program runs ended.
const programs = ["FONTLOAD.COM", "KEYDRV.COM"];
const dosboxConf = `[sdl]
autolock=false

[dosbox]
machine=svga_s3

[cpu]
cycles=fixed 30000

[autoexec]
@echo off
mount c . > nul
c:
FONTLOAD
KEYDRV
echo.
echo Right Alt + A C E L N O S X Z: a Polish letter; add Shift for a capital.
echo Type KEYDRV to remove the driver, and again to install it.
`;

// The bundle is made afresh for every request, so that the page picks up
// programs rebuilt while the server runs.
function bundle(buildDir) {
    const dosFile = (name) => path.join(buildDir, "dos", name);
    return zip([
        {name: ".jsdos/dosbox.conf", contents: Buffer.from(dosboxConf.replace(/\n/g, "\r\n"), "latin1")},
        {name: ".jsdos/jsdos.json", contents: Buffer.from(JSON.stringify({version: "8"}))},
        ...programs.map((name) => ({name, contents: fs.readFileSync(dosFile(name)),
                                    date: fs.statSync(dosFile(name)).mtime})),
    ]);
}

const contentTypes = {
    ".html": "text/html; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".json": "application/json",
    ".wasm": "application/wasm",  // streaming compilation insists on it
    ".png": "image/png",
    ".woff": "font/woff",
    ".jsdos": "application/zip",
};

// Everything the page may load comes from this server; the emulator's
// workers are blob: URLs and its code needs WebAssembly compilation.
const contentSecurityPolicy = [
    "default-src 'self'",
    "script-src 'self' 'unsafe-eval' blob:",
    "worker-src 'self' blob:",
    "connect-src 'self' blob: data:",
    "img-src 'self' blob: data:",
    "style-src 'self' 'unsafe-inline'",
    "font-src 'self' data:",
].join("; ");

// The file under `root` that the URL path names, or null when it names
// nothing there (a path that climbs out of `root` included).
function fileUnder(root, urlPath) {
    let file;
    try {
        file = path.join(root, decodeURIComponent(urlPath));
    } catch {
        return null;  // not a well-formed path
    }
    if (!file.startsWith(root + path.sep))
        return null;
    return fs.statSync(file, {throwIfNoEntry: false})?.isFile() ? file : null;
}

function route(urlPath, buildDir) {
    if (urlPath === "/")
        urlPath = "/index.html";
    if (urlPath === "/bundle.jsdos")
        return {type: contentTypes[".jsdos"], body: bundle(buildDir)};
    const player = urlPath.match(/^\/js-dos(\/.*)$/);
    const file = player ? fileUnder(playerDir, player[1]) : fileUnder(pageDir, urlPath);
    if (!file)
        return null;
    return {type: contentTypes[path.extname(file)] || "application/octet-stream", body: fs.readFileSync(file)};
}

function serve({port, buildDir}) {
    const server = http.createServer((request, response) => {
        let answer;
        try {
            const urlPath = new URL(request.url, "http://127.0.0.1").pathname;
            answer = request.method === "GET" || request.method === "HEAD" ? route(urlPath, buildDir) : null;
        } catch (error) {
            response.writeHead(500, {"Content-Type": "text/plain; charset=utf-8"});
            response.end(`${error.message}\n`);
            return;
        }
        if (!answer) {
            response.writeHead(404, {"Content-Type": "text/plain; charset=utf-8"});
            response.end("Not found\n");
            return;
        }
        response.writeHead(200, {
            "Content-Type": answer.type,
            "Content-Length": answer.body.length,
            "Content-Security-Policy": contentSecurityPolicy,
            "Cache-Control": "no-cache",
        });
        response.end(request.method === "HEAD" ? undefined : answer.body);
    });
    return new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(port, "127.0.0.1", () => resolve(server));
    });
}

async function main() {
    const {values} = parseArgs({options: {
        port: {type: "string", default: "0"},
        build: {type: "string", default: path.join(repository, "build")},
    }});
    const port = Number(values.port);
    if (!Number.isInteger(port) || port < 0 || port > 65535)
        throw new Error(`--port ${values.port}: not a port number`);
    const buildDir = path.resolve(values.build);
    bundle(buildDir);  // fails now, not in the browser, when a program is not built

    const server = await serve({port, buildDir});
    const url = `http://127.0.0.1:${server.address().port}/`;
    console.log(`KEYDRV.COM and FONTLOAD.COM in DOSBox-X: open ${url} in your browser (Ctrl+C stops the server)`);
    for (const signal of ["SIGINT", "SIGTERM"])
        process.once(signal, () => server.close(() => process.exit(0)).closeAllConnections());
}

main().catch((error) => {
    console.error(`play: ${error.message}`);
    process.exit(1);
});
