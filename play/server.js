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
const {pipeline} = require("node:stream/promises");
const {parseArgs} = require("node:util");
const {zip} = require("./zip");
const {dosboxConf} = require("../tools/emulator/dosbox");

const repository = path.join(__dirname, "..");
const folders = {
    page: path.join(__dirname, "page"),
    player: path.join(repository, "node_modules", "js-dos", "dist"),
};

// Drive C: of the bundle, and what the AUTOEXEC does with it. DOSBox-X
// has the keyboard BIOS the driver needs (INT 15h function 4Fh from the
// keyboard interrupt, INT 16h functions 05h and 12h). A screenful of empty
// lines pushes DOSBox-X's welcome banner off the screen before our
// programs run (tools/emulator/dosbox.js says why it is not left out).
const programs = ["FONTLOAD.COM", "KEYDRV.COM"];
const bundleConf = dosboxConf({
    sections: ["[sdl]", "autolock=false"],
    machine: "svga_s3",
    autoexec: ["@echo off", ...Array(25).fill("echo."), "FONTLOAD", "KEYDRV", "echo.",
               "echo Right Alt + A C E L N O S X Z: a Polish letter; add Shift for a capital.",
               "echo Type KEYDRV to remove the driver, and again to install it."],
});

// The bundle is made afresh for every request, so that the page picks up
// programs rebuilt while the server runs.
function bundle(buildDir) {
    const dosFile = (name) => path.join(buildDir, "dos", name);
    return zip([
        {name: ".jsdos/dosbox.conf", contents: Buffer.from(bundleConf.replace(/\n/g, "\r\n"), "latin1")},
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
// workers are blob: URLs and its code needs WebAssembly compilation. No
// other page may frame it.
const contentSecurityPolicy = [
    "default-src 'self'",
    "script-src 'self' 'unsafe-eval' blob:",
    "worker-src 'self' blob:",
    "connect-src 'self' blob: data:",
    "img-src 'self' blob: data:",
    "style-src 'self' 'unsafe-inline'",
    "font-src 'self' data:",
    "frame-ancestors 'none'",
].join("; ");

const securityHeaders = {
    "Content-Security-Policy": contentSecurityPolicy,
    "X-Content-Type-Options": "nosniff",
};

const allowedMethods = "GET, HEAD";

// A browser opens a handful of connections to a page's server; far more
// are not a browser. A connection idle this long is closed, so that clients
// that stop reading do not hold theirs for ever.
const maxConnections = 32;
const idleTimeoutMs = 30000;

class Refusal extends Error {
    constructor(status, text, headers = {}) {
        super(text);
        this.status = status;
        this.headers = headers;
    }
}

const notFound = () => new Refusal(404, "Not found");

// The path of the URL, decoded; a path that does not decode or holds a NUL
// names no file anywhere.
function decodedPath(requestUrl) {
    let decoded;
    try {
        decoded = decodeURIComponent(new URL(requestUrl, "http://127.0.0.1").pathname);
    } catch {
        throw new Refusal(400, "Bad request");
    }
    if (decoded.includes("\0"))
        throw new Refusal(400, "Bad request");
    return decoded;
}

// The file under `root` that the path names, opened: its real path, links
// followed, must stay inside the real `root`.
// A missing `root` (npm ci not run) names no file either.
async function openUnder(root, relativePath) {
    let realRoot, file;
    try {
        realRoot = await fs.promises.realpath(root);
        file = await fs.promises.realpath(path.join(realRoot, relativePath));
    } catch {
        throw notFound();
    }
    if (!file.startsWith(realRoot + path.sep))
        throw notFound();
    const handle = await fs.promises.open(file, "r").catch(() => { throw notFound(); });
    const stat = await handle.stat();
    if (!stat.isFile()) {
        await handle.close();
        throw notFound();
    }
    return {handle, size: stat.size, type: contentTypes[path.extname(file)] || "application/octet-stream"};
}

async function answer(request, response, {buildDir, roots}) {
    if (request.method !== "GET" && request.method !== "HEAD")
        throw new Refusal(405, "Method not allowed", {"Allow": allowedMethods});
    let urlPath = decodedPath(request.url);
    if (urlPath === "/")
        urlPath = "/index.html";
    const headers = {...securityHeaders, "Cache-Control": "no-cache"};

    if (urlPath === "/bundle.jsdos") {
        let body;
        try {
            body = bundle(buildDir);
        } catch (error) {
            console.error(`play: ${error.message}`);  // the terminal that runs the server says which
            throw notFound();
        }
        response.writeHead(200, {...headers, "Content-Type": contentTypes[".jsdos"], "Content-Length": body.length});
        response.end(request.method === "HEAD" ? undefined : body);
        return;
    }

    const player = urlPath.match(/^\/js-dos(\/.*)$/);
    const {handle, size, type} = player ? await openUnder(roots.player, player[1])
                                        : await openUnder(roots.page, urlPath);
    try {
        response.writeHead(200, {...headers, "Content-Type": type, "Content-Length": size});
        if (request.method === "HEAD")
            response.end();
        else  // streamed: a client that reads slowly holds a buffer's worth, not the file
            await pipeline(handle.createReadStream({autoClose: false}), response);
    } finally {
        await handle.close();
    }
}

// Only names of this machine: a page on another name that resolves to
// 127.0.0.1 (DNS rebinding) gets nothing.
function isOwnHost(host, port) {
    return host === `127.0.0.1:${port}` || host === `localhost:${port}`;
}

// Resolves to the listening server. `roots` names the folders served as
// the page and under /js-dos/.
function serve({port, buildDir, roots = folders}) {
    const server = http.createServer((request, response) => {
        const refuse = ({status, message, headers}) => {
            const body = `${message}\n`;
            response.writeHead(status, {...securityHeaders, ...headers, "Content-Type": "text/plain; charset=utf-8",
                                        "Content-Length": Buffer.byteLength(body)});
            response.end(request.method === "HEAD" ? undefined : body);
        };
        if (!isOwnHost(request.headers.host, server.address().port)) {
            refuse(new Refusal(421, "Misdirected request"));
            return;
        }
        answer(request, response, {buildDir, roots}).catch((error) => {
            if (response.headersSent) {
                response.destroy();  // half-way through a file: the client sees it cut short
            } else if (error instanceof Refusal) {
                refuse(error);
            } else {
                console.error(`play: ${request.url}: ${error.message}`);
                refuse(new Refusal(500, "Internal error"));
            }
        });
    });
    server.maxConnections = maxConnections;
    server.setTimeout(idleTimeoutMs, (socket) => socket.destroy());
    return new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(port, "127.0.0.1", () => resolve(server));
    });
}

// A TCP port in decimal, 0 for any free one.
function parsePort(text) {
    if (!/^[0-9]{1,5}$/.test(text) || Number(text) > 65535)
        throw new Error(`--port ${JSON.stringify(text)}: not a port number (0-65535, in decimal)`);
    return Number(text);
}

async function main() {
    const {values} = parseArgs({options: {
        port: {type: "string", default: "0"},
        build: {type: "string", default: path.join(repository, "build")},
    }});
    const port = parsePort(values.port);
    const buildDir = path.resolve(values.build);
    bundle(buildDir);  // fails now, not in the browser, when a program is not built

    const server = await serve({port, buildDir});
    const url = `http://127.0.0.1:${server.address().port}/`;
    console.log(`KEYDRV.COM and FONTLOAD.COM in DOSBox-X: open ${url} in your browser (Ctrl+C stops the server)`);
    for (const signal of ["SIGINT", "SIGTERM"])
        process.once(signal, () => server.close(() => process.exit(0)).closeAllConnections());
}

if (require.main === module) {
    main().catch((error) => {
        console.error(`play: ${error.message}`);
        process.exit(1);
    });
}

module.exports = {serve, maxConnections};
