// Where the converted text goes: standard output, or a named file.
//
// A regular file (the target, when the name is a symbolic link) is written
// under a temporary name beside it and renamed into place only when the whole
// conversion has succeeded: an existing file is thus never truncated, and a
// failed run leaves nothing behind. A character device or a FIFO cannot be
// replaced, so it is written in place, as it goes, like standard output.
// Anything else (a directory, a block device, a socket) is refused. A name of
// one of the program's open descriptors (/dev/stdout, /dev/fd/N: see
// descriptor_names.h) is that descriptor, written in place as standard
// output is.
#pragma once

#include <string>

namespace mazovia {

class Output {
public:
    Output();  // standard output
    explicit Output(const std::string& path);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output();  // removes the temporary file unless committed

    bool isOpen() const { return fd >= 0; }
    bool write(const char* data, std::size_t size);
    // Makes the output final: a replaced file is flushed to disk and renamed
    // over its target.
    bool commit();

    // Why the last operation failed, for the message.
    const std::string& error() const { return lastError; }

private:
    bool fail(const std::string& what);
    void openInPlace();
    void openReplacement();

    int fd = -1;
    bool owned = false;     // opened here, so closed here
    std::string name;       // as given, for messages; empty for standard output
    std::string target;     // the file that a commit replaces
    std::string temporary;  // the file being written, while there is one
    std::string lastError;
};

}  // namespace mazovia
