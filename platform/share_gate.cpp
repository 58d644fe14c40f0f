#include "platform/share_gate.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"
#include "platform/lock_wait.h"
#include "platform/regular_open.h"

namespace tlvx {

std::string GatePathOf(const std::string& path) { return path + "-gate"; }

TShareGatePass& TShareGatePass::operator=(TShareGatePass&& other) noexcept {
    if (this != &other) {
        LeaveShareGate();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void TShareGatePass::LeaveShareGate() noexcept {
    if (fd_ >= 0) ::close(fd_);  // closing drops the flock
    fd_ = -1;
}

TShareGatePass EnterShareGate(const std::string& path, bool writer, TRequestWait& wait, int fileFd) {
    const std::string gate = GatePathOf(path);
    // Read-only either way: flock does not care, and the gate is never
    // written. Never through a symbolic link (MatchAccess below).
    int fd = OpenRegularFile(gate, O_RDONLY | O_NOFOLLOW | (writer ? O_CREAT : 0));
    if (fd < 0 && writer && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = OpenRegularFile(gate, O_RDONLY | O_NOFOLLOW);  // a folder we may not add to
    struct stat database {};
    if (fd >= 0 && writer && ::fstat(fileFd, &database) == 0) MatchAccess(fd, database);
    if (fd < 0) {
        // None there, or one this user may not open (made by another user
        // before gates took the database's access): the file's own lock
        // still keeps the share rule.
        if (errno == ENOENT || errno == EACCES || errno == EPERM) return {};
        throw EPlatformError("Error opening file \"" + gate + "\"", errno, gate);
    }
    TShareGatePass pass(fd);
    RaiseUnlessHeld(WaitForShareLock(fd, LOCK_EX, wait, fileFd, path), wait.Patience(), path, gate);
    return pass;
}

}  // namespace tlvx
