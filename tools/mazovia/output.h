// Where the converted text goes: standard output, or a named file that is
// written under a temporary name beside it and renamed into place only when
// the whole conversion has succeeded. An existing file is thus never
// truncated, and a failed run leaves nothing behind.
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
    // Makes the output final: for a named file, flushed to disk and renamed
    // over `path`.
    bool commit();

    // Why the last operation failed, for the message.
    const std::string& error() const { return lastError; }

private:
    bool fail(const std::string& what);

    int fd = -1;
    std::string path;       // empty for standard output
    std::string temporary;  // the file being written
    std::string lastError;
};

}  // namespace mazovia
