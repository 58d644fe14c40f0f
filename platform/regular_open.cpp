/*
 * Opens a path and keeps the descriptor only for a regular file, and copies a model file's owner,
 * group and rw bits onto a newly made file.
 */
#include "platform/regular_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"

namespace tlvx {

int OpenRegularFile(const std::string& path, int flags, mode_t mode) {
    int fd;
    // O_NONBLOCK keeps a named pipe's open from waiting for a writer; EINTR retries.
    do fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        struct stat link {};
        // Under O_NOFOLLOW, ELOOP may mean the last component is a link; lstat tells that from a
        // real loop.
        if (err == ELOOP && (flags & O_NOFOLLOW) && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            throw ENotRegularFile(path, link.st_mode);
        // lstat may overwrite errno; the caller reads the open's.
        errno = err;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw EPlatformError("Error opening file \"" + path + "\"", err, path);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw ENotRegularFile(path, st.st_mode);
    }
    if (!(flags & O_NONBLOCK)) {
        const int status = ::fcntl(fd, F_GETFL);
        if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
            const int err = errno;
            ::close(fd);
            throw EPlatformError("Error opening file \"" + path + "\"", err, path);
        }
    }
    return fd;
}

void MatchAccess(int fd, const struct stat& model) {
    struct stat made {};
    if (::fstat(fd, &made) != 0) return;
    const uid_t self = ::geteuid();
    // Only a singly linked regular file of the effective user is changed.
    if (!S_ISREG(made.st_mode) || made.st_nlink != 1 || made.st_uid != self) return;
    const bool root = self == 0;
    if ((root && made.st_uid != model.st_uid) || made.st_gid != model.st_gid)
        (void)::fchown(fd, root ? model.st_uid : uid_t(-1), model.st_gid);
    // After the owner, which may clear set-id bits.
    const mode_t bits = model.st_mode & 0666;
    // 07777 includes set-id and sticky bits, so any set one differs and is cleared.
    if ((made.st_mode & 07777) != bits) (void)::fchmod(fd, bits);
}

}  // namespace tlvx
