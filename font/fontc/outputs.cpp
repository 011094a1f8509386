/*
 * Writes a set of files so that they appear together or not at all. writeOutputs has a Run write
 * each output to a temporary file and, only when all have succeeded, rename them into place; the
 * Run's destructor removes whatever an unfinished run left. The reason for a failure travels in
 * errno, so the steps in between take care to keep it.
 */
#include "outputs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fontc {
namespace {

// write() may take only part of the bytes or be interrupted by a signal, so it is repeated from
// where it stopped.
bool writeWhole(int fd, const std::string& bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t done = write(fd, bytes.data() + at, bytes.size() - at);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        at += std::size_t(done);
    }
    return true;
}

// Closes the file, keeping the errno of the first failure.
bool closeAfter(int fd, bool written)
{
    const int error = errno;
    // A close() can report a write error that came late, so its failure counts as well.
    const bool closed = close(fd) == 0;
    if (!written)
        errno = error;
    return written && closed;
}

bool writtenInPlace(const std::string& path)
{
    struct stat file;
    return stat(path.c_str(), &file) == 0 && (S_ISCHR(file.st_mode) || S_ISFIFO(file.st_mode));
}

// umask() can be read only by setting it, so the mask is put back at once. It belongs to the whole
// process and is 0 between the two calls.
mode_t creationMask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

class Run {
public:
    ~Run()  // a run that did not finish takes back what it wrote
    {
        for (const std::string& temporary : temporaries)
            if (!temporary.empty())
                unlink(temporary.c_str());
        for (const std::string& path : renamed)
            unlink(path.c_str());
    }

    bool write(const Output& output)
    {
        if (writtenInPlace(output.path)) {
            // The empty entry keeps temporaries in step with the outputs, as commit() pairs them
            // by index.
            temporaries.emplace_back();
            const int fd = open(output.path.c_str(), O_WRONLY | O_CLOEXEC);
            return fd >= 0 && closeAfter(fd, writeWhole(fd, output.bytes));
        }
        struct stat existing;
        // rename() would refuse a directory too, but only in commit(), when other outputs may
        // already be in place.
        if (stat(output.path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
            errno = EISDIR;
            return false;
        }
        std::string temporary = output.path + ".XXXXXX";
        // mkstemp() replaces the X's within the string. A name beside the target stays on its file
        // system, which rename() cannot leave.
        const int fd = mkstemp(temporary.data());
        if (fd < 0)
            return false;
        temporaries.push_back(temporary);
        // mkstemp() creates the file for its owner alone; with a mask of 022 this makes it 0644.
        fchmod(fd, 0666 & ~creationMask());  // as an open() would have made it
        return closeAfter(fd, writeWhole(fd, output.bytes));
    }

    // Puts every file in place; on failure `failed` is the one that was not.
    bool commit(const std::vector<Output>& outputs, std::size_t& failed)
    {
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            if (temporaries[i].empty())
                continue;
            if (rename(temporaries[i].c_str(), outputs[i].path.c_str()) != 0) {
                failed = i;
                return false;
            }
            temporaries[i].clear();
            renamed.push_back(outputs[i].path);
        }
        // Marks the run as finished: the destructor would otherwise delete the files just put in
        // place.
        renamed.clear();
        return true;
    }

private:
    std::vector<std::string> temporaries;  // by output; empty when written in place or renamed
    std::vector<std::string> renamed;
};

}  // namespace

std::string writeOutputs(const std::vector<Output>& outputs)
{
    Run run;
    std::size_t failed = 0;
    for (; failed < outputs.size(); ++failed)
        if (!run.write(outputs[failed]))
            break;
    if (failed == outputs.size() && run.commit(outputs, failed))
        return {};
    // The message is built before `run` is destroyed, whose unlink() calls could change errno.
    // `failed` is a valid index here, set by the loop or by commit().
    return outputs[failed].path + ": cannot write: " + std::strerror(errno);
}

}  // namespace fontc
