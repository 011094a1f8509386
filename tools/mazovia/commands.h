// The commands, each run over one input file: read through a buffer at a
// time, written to the run's one output. False, once the failure has been
// reported, when the file could not be read, converted or written.
#pragma once

#include "convert.h"
#include "input.h"
#include "output.h"

namespace mazovia {

bool decodeFile(Input& input, Decoder& decoder, Output& output);
bool encodeFile(Input& input, Encoder& encoder, Output& output);

}  // namespace mazovia
