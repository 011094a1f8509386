/*
 * Fills closed standard descriptors and turns stdout write errors into a failing exit status.
 */
#include "standard_files.h"

#include "messages.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace mazovia {

bool occupyClosedStandardFiles()
{
    // Ascending order matters: open returns the lowest free number, so with 0 open and 1 closed it
    // yields 1.
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) != fd)
            return false;
    return true;
}

namespace {

void flushStandardOutput()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        complain(std::string("write error: ") + std::strerror(errno));
        // Calling exit again inside an atexit handler is undefined; _exit still sets the status.
        _exit(failure);
    }
}

}  // namespace

void checkStandardOutputAtExit() { std::atexit(flushStandardOutput); }

}  // namespace mazovia
