#include "descriptor_names.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace mazovia {

namespace {

// The folder of the process's descriptors as realpath() gives it: /dev/fd
// and /proc/self/fd both lead there.
const std::string& ownDescriptorFolder()
{
    static const std::string folder = "/proc/" + std::to_string(getpid()) + "/fd";
    return folder;
}

std::optional<int> descriptorNumber(const std::string& name)
{
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::atoi(name.c_str());
}

}  // namespace

std::optional<int> descriptorNamed(std::string path)
{
    for (int links = 0; links < 40; ++links) {
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
        char resolved[PATH_MAX];
        if (realpath(folder.c_str(), resolved) && resolved == ownDescriptorFolder())
            return descriptorNumber(path.substr(slash + 1));
        char link[PATH_MAX];
        const ssize_t size = readlink(path.c_str(), link, sizeof link);
        if (size <= 0 || std::size_t(size) == sizeof link)
            return std::nullopt;  // not a link (or none that leads anywhere)
        const std::string to(link, std::size_t(size));
        path = to.front() == '/' ? to : folder + to;
    }
    return std::nullopt;
}

int openFor(int fd, int access)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && ((flags & O_ACCMODE) == access || (flags & O_ACCMODE) == O_RDWR))
        return fd;
    errno = EBADF;
    return -1;
}

}  // namespace mazovia
