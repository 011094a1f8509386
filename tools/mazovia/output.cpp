#include "output.h"

#include "descriptor_names.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mazovia {

namespace {

// The signals that end a run by default: those that come from outside, a
// message written to a closed pipe, and the limits that a run can reach
// itself (CPU time, file size).
constexpr int terminatingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1,
                                      SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ};

sigset_t terminatingSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : terminatingSignals)
        sigaddset(&set, signalNumber);
    return set;
}

// The temporary file of the run, for the signal handler: an interrupted run
// must not leave it behind either. There is at most one output a run.
char pendingTemporary[PATH_MAX];

void removeTemporaryAndDie(int signalNumber)
{
    if (pendingTemporary[0])
        unlink(pendingTemporary);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);  // delivered as the handler returns
}

// A signal that was ignored when the program started (nohup) stays ignored.
void catchTerminatingSignals(const std::string& temporary)
{
    if (temporary.size() >= sizeof pendingTemporary)
        return;  // such a path cannot be created anyway
    std::memcpy(pendingTemporary, temporary.c_str(), temporary.size() + 1);
    struct sigaction removing {};
    removing.sa_handler = removeTemporaryAndDie;
    removing.sa_mask = terminatingSet();
    for (int signalNumber : terminatingSignals) {
        struct sigaction before;
        if (sigaction(signalNumber, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(signalNumber, &removing, nullptr);
    }
}

void forgetTemporary() { pendingTemporary[0] = 0; }

// Holds off the signals that end a run while the temporary file and the name
// that the handler removes disagree: from before the file exists until the
// handler knows its name, and from its renaming until the handler forgets it.
class TerminatingSignalsBlocked {
public:
    TerminatingSignalsBlocked()
    {
        const sigset_t terminating = terminatingSet();
        sigprocmask(SIG_BLOCK, &terminating, &previous);
    }
    ~TerminatingSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous, nullptr); }

private:
    sigset_t previous;
};

std::string directoryOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }


// In a sticky folder that anyone may write (/tmp), a link or a file that
// belongs neither to us nor to the folder's owner was put there by someone
// else. As the kernel's protected_symlinks and protected_regular do, such a
// name is neither followed nor replaced: what we write must not be steered
// to another file, nor handed to that user.
bool plantedByAnother(const std::string& path)
{
    const std::string folderName = directoryOf(path);
    struct stat entry, folder;
    if (lstat(path.c_str(), &entry) != 0 || stat(folderName.empty() ? "." : folderName.c_str(), &folder) != 0)
        return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return shared && entry.st_uid != geteuid() && entry.st_uid != folder.st_uid;
}

// The file that `path` names, with the symbolic links at its end followed to
// the last one's target (which need not exist yet): a link stays, and what it
// points to is replaced. Empty, with errno set, when the links go round or a
// name on the way was planted by another user.
std::string followLinks(std::string path)
{
    for (int links = 0; links < 40; ++links) {
        if (plantedByAnother(path)) {
            errno = EACCES;
            return {};
        }
        char link[PATH_MAX];
        const ssize_t size = readlink(path.c_str(), link, sizeof link);
        if (size < 0)
            return path;  // not a link, or not there: the file itself tells
        if (size_t(size) == sizeof link) {
            errno = ENAMETOOLONG;
            return {};
        }
        const std::string to(link, size_t(size));
        path = to.front() == '/' ? to : directoryOf(path) + to;
    }
    errno = ELOOP;
    return {};
}

bool isStream(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode); }

const char notWritable[] = "not a regular file, character device or FIFO";

// A replaced file keeps its owner and group where the process may set them,
// and its permission bits, but never the set-user-ID and set-group-ID bits:
// they were granted to the old content, not to this. When the group cannot be
// kept, the group's rights are not handed to another group. A new file gets
// the mode that creat() would give it.
bool takeOwnerAndMode(int fd, const std::string& target)
{
    struct stat existing;
    if (stat(target.c_str(), &existing) != 0) {
        const mode_t mask = umask(0);
        umask(mask);
        return fchmod(fd, 0666 & ~mask) == 0;
    }
    const bool groupKept = fchown(fd, existing.st_uid, existing.st_gid) == 0 ||
                           fchown(fd, uid_t(-1), existing.st_gid) == 0;
    const mode_t mode = existing.st_mode & (groupKept ? 0777 : 0707);
    return fchmod(fd, mode) == 0;
}

}  // namespace

Output::Output() : fd(openFor(STDOUT_FILENO, O_WRONLY))
{
    if (fd < 0)
        fail("write error");
}

Output::Output(const std::string& path) : name(path)
{
    if (const std::optional<int> descriptor = descriptorNamed(path)) {
        fd = openFor(*descriptor, O_WRONLY);
        if (fd < 0)
            fail(name);
        return;
    }
    struct stat file;
    const bool exists = stat(path.c_str(), &file) == 0;
    if (!exists && errno != ENOENT) {  // among others, a link the kernel will not follow for us
        fail(name);
        return;
    }
    if (exists && !S_ISREG(file.st_mode)) {
        if (isStream(file.st_mode)) {
            openInPlace();
        } else if (S_ISDIR(file.st_mode)) {
            errno = EISDIR;
            fail(name);
        } else {
            lastError = name + ": " + notWritable;
        }
        return;
    }
    target = followLinks(path);
    if (target.empty())
        fail(name);
    else
        openReplacement();
}

void Output::openInPlace()
{
    fd = open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    owned = fd >= 0;
    if (fd < 0) {
        fail(name);
        return;
    }
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !isStream(opened.st_mode)) {  // swapped since it was looked at
        lastError = name + ": " + notWritable;
        close(fd);
        fd = -1;
    }
}

void Output::openReplacement()
{
    std::string pattern = directoryOf(target) + ".mazovia-XXXXXX";  // short: any name fits beside it
    {
        const TerminatingSignalsBlocked blocked;
        fd = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            fail(name);
            return;
        }
        owned = true;
        temporary = pattern;
        catchTerminatingSignals(temporary);
    }
    if (!takeOwnerAndMode(fd, target)) {
        fail(name);
        close(fd);
        fd = -1;
    }
}

Output::~Output()
{
    if (owned && fd >= 0)
        close(fd);
    if (!temporary.empty()) {
        unlink(temporary.c_str());
        forgetTemporary();
    }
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
            return fail(name.empty() ? "write error" : name);
        }
        data += done;
        size -= std::size_t(done);
    }
    return true;
}

bool Output::commit()
{
    if (temporary.empty())
        return true;  // written as it went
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
        return fail(name);
    }
    const TerminatingSignalsBlocked blocked;
    if (rename(temporary.c_str(), target.c_str()) != 0)
        return fail(name);
    temporary.clear();
    forgetTemporary();
    return true;
}

}  // namespace mazovia
