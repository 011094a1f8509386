// The files PROBE.COM KEYS writes: a pair of bytes a keystroke, character
// then scan code, as INT 16h AH=10h read them. The file is whole once it
// ends with the pair of Esc, which ends the session.
"use strict";

const isWholeKeystrokeFile = (bytes) =>
    bytes.length >= 2 && bytes[bytes.length - 2] === 0x1B && bytes[bytes.length - 1] === 0x01;

// [character, scan code] of every keystroke before Esc.
function keystrokesOf(bytes) {
    const keystrokes = [];
    for (let i = 0; i + 2 < bytes.length; i += 2)
        keystrokes.push([bytes[i], bytes[i + 1]]);
    return keystrokes;
}

module.exports = {isWholeKeystrokeFile, keystrokesOf};
