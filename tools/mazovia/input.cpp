#include "input.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace mazovia {

namespace {

bool isStandardInput(const char* path) { return std::strcmp(path, "-") == 0; }

}  // namespace

Input::Input(const char* path)
    : name(isStandardInput(path) ? "(standard input)" : path),
      fd(isStandardInput(path) ? STDIN_FILENO : open(path, O_RDONLY | O_CLOEXEC))
{
}

Input::~Input()
{
    if (fd > STDIN_FILENO)
        close(fd);
}

ssize_t Input::read(unsigned char* buffer, std::size_t size)
{
    ssize_t done;
    do
        done = ::read(fd, buffer, size);
    while (done < 0 && errno == EINTR);
    return done;
}

}  // namespace mazovia
