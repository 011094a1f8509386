// A zip archive written in memory, each file deflated: what the DOS player
// takes as its bundle. Small and plain: no zip64, no directories, no
// comments, names in ASCII.
"use strict";

const zlib = require("node:zlib");

const localHeader = 0x04034B50, centralHeader = 0x02014B50, endOfCentralDirectory = 0x06054B50;
const version = 20;  // 2.0: deflate
const deflated = 8;

// Date and time as the FAT file system keeps them, which is what DIR then
// shows; two-second steps.
function dosDateTime(date) {
    const time = date.getHours() << 11 | date.getMinutes() << 5 | date.getSeconds() >> 1;
    const day = (date.getFullYear() - 1980) << 9 | (date.getMonth() + 1) << 5 | date.getDate();
    return {time, day};
}

// The header fields that the local and the central header share, from
// "version needed" to the name's length.
function commonFields({crc, packed, size, name, when}) {
    const fields = Buffer.alloc(26);
    fields.writeUInt16LE(version, 0);
    fields.writeUInt16LE(0, 2);  // flags
    fields.writeUInt16LE(deflated, 4);
    fields.writeUInt16LE(when.time, 6);
    fields.writeUInt16LE(when.day, 8);
    fields.writeUInt32LE(crc, 10);
    fields.writeUInt32LE(packed.length, 14);
    fields.writeUInt32LE(size, 18);
    fields.writeUInt16LE(name.length, 22);
    fields.writeUInt16LE(0, 24);  // extra field length
    return fields;
}

function uint32(value) {
    const bytes = Buffer.alloc(4);
    bytes.writeUInt32LE(value);
    return bytes;
}

// files: [{name, contents: Buffer or Uint8Array, date: Date (default now)}].
function zip(files) {
    const local = [], central = [];
    let offset = 0;
    for (const {name, contents, date = new Date()} of files) {
        if (!/^[\x20-\x7E]+$/.test(name))
            throw new Error(`zip: ${JSON.stringify(name)} is not a plain ASCII name`);
        const entry = {
            crc: zlib.crc32(contents), packed: zlib.deflateRawSync(contents), size: contents.length,
            name: Buffer.from(name, "latin1"), when: dosDateTime(date),
        };
        const fields = commonFields(entry);
        const record = Buffer.concat([uint32(localHeader), fields, entry.name, entry.packed]);
        local.push(record);

        const tail = Buffer.alloc(14);  // comment length, disk, attributes: 0; then the offset
        tail.writeUInt32LE(offset, 10);
        central.push(Buffer.concat([uint32(centralHeader), Buffer.from([version, 0]), fields, tail, entry.name]));
        offset += record.length;
    }
    const directory = Buffer.concat(central);
    const end = Buffer.alloc(22);
    end.writeUInt32LE(endOfCentralDirectory, 0);
    end.writeUInt16LE(files.length, 8);   // entries on this disk
    end.writeUInt16LE(files.length, 10);  // entries in all
    end.writeUInt32LE(directory.length, 12);
    end.writeUInt32LE(offset, 16);
    return Buffer.concat([...local, directory, end]);
}

module.exports = {zip};
