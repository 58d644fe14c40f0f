/*
 * Fetches the open descriptor's status and then the path's (stat follows links), and calls them
 * the same file only when both device and inode numbers match.
 */
#include "platform/path_names.h"

#include <sys/stat.h>

#include <cerrno>

namespace tlvx {

TPathNames PathNamesOf(int fd, const std::string& path) {
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0) throw EPlatformError("Error checking the open file \"" + path + "\"", errno, path);
    if (::stat(path.c_str(), &named) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return TPathNames::Nothing;
        throw EPlatformError("Error checking which file \"" + path + "\" names", errno, path);
    }
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino ? TPathNames::ThisFile
                                                                      : TPathNames::AnotherFile;
}

}  // namespace tlvx
