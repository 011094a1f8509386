#include "output.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mazovia {

namespace {

// The temporary file of the run, for the signal handler: an interrupted run
// must not leave it behind either. There is at most one output a run.
char pendingTemporary[4096];

void removeTemporaryAndDie(int signalNumber)
{
    if (pendingTemporary[0])
        unlink(pendingTemporary);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void catchTerminatingSignals(const std::string& temporary)
{
    if (temporary.size() >= sizeof pendingTemporary)
        return;  // such a path cannot be created anyway
    std::memcpy(pendingTemporary, temporary.c_str(), temporary.size() + 1);
    for (int signalNumber : {SIGHUP, SIGINT, SIGTERM})
        signal(signalNumber, removeTemporaryAndDie);
}

void forgetTemporary() { pendingTemporary[0] = 0; }

// Holds off the signals that end a run, from before the temporary file exists
// until the handler knows its name.
class TerminatingSignalsBlocked {
public:
    TerminatingSignalsBlocked()
    {
        sigset_t terminating;
        sigemptyset(&terminating);
        for (int signalNumber : {SIGHUP, SIGINT, SIGTERM})
            sigaddset(&terminating, signalNumber);
        sigprocmask(SIG_BLOCK, &terminating, &previous);
    }
    ~TerminatingSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous, nullptr); }

private:
    sigset_t previous;
};

// A new file gets the mode that creat() would give it; a replaced file keeps
// its own.
mode_t modeFor(const std::string& path)
{
    struct stat existing;
    if (stat(path.c_str(), &existing) == 0)
        return existing.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

Output::Output() : fd(STDOUT_FILENO) {}

Output::Output(const std::string& path) : path(path)
{
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = directory + "." + name + ".XXXXXX";
    {
        const TerminatingSignalsBlocked blocked;
        fd = mkstemp(pattern.data());
        if (fd < 0) {
            fail(path);
            return;
        }
        temporary = pattern;
        catchTerminatingSignals(temporary);
    }
    if (fchmod(fd, modeFor(path)) != 0) {
        fail(path);
        close(fd);
        fd = -1;
    }
}

Output::~Output()
{
    if (temporary.empty())
        return;
    if (fd >= 0)
        close(fd);
    unlink(temporary.c_str());
    forgetTemporary();
}

bool Output::fail(const std::string& what)
{
    lastError = what + ": " + std::strerror(errno);
    return false;
}

bool Output::write(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return fail(path.empty() ? "write error" : path);
        }
        data += done;
        size -= std::size_t(done);
    }
    return true;
}

bool Output::commit()
{
    if (temporary.empty())
        return true;  // standard output: written as it went
    const int file = fd;
    fd = -1;
    bool flushed = fsync(file) == 0;
    int error = errno;
    if (close(file) != 0 && flushed) {
        flushed = false;
        error = errno;
    }
    if (!flushed) {
        errno = error;
        return fail(path);
    }
    if (rename(temporary.c_str(), path.c_str()) != 0)
        return fail(path);
    temporary.clear();
    forgetTemporary();
    return true;
}

}  // namespace mazovia
