// The files of one run of the font tool, written all or none: a run that
// fails leaves none of them behind, so that the build never takes up a
// table without its exports, or a file cut short.
#pragma once

#include <string>
#include <vector>

namespace fontc {

struct Output {
    std::string path, bytes;
};

// Each regular file is written under a temporary name beside it and renamed
// into place once every output has been written; a character device or a
// FIFO (/dev/null) is written in place. On failure, returns the message,
// "PATH: cannot write: REASON", having removed what this run wrote;
// otherwise an empty string.
std::string writeOutputs(const std::vector<Output>& outputs);

}  // namespace fontc
