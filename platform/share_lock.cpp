#include "platform/share_lock.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"
#include "platform/lock_activity.h"
#include "platform/path_names.h"
#include "platform/regular_open.h"
#include "platform/share_gate.h"

namespace tlvx {
namespace {

int OpenFile(const std::string& path, int flags) {
    const int fd = OpenRegularFile(path, flags);
    if (fd < 0) throw EPlatformError("Error opening file \"" + path + "\"", errno, path);
    return fd;
}

}  // namespace

int OpenUnderShareLock(const std::string& path, int flags, bool shared, bool gate, TRequestWait& wait) {
    int fd = OpenFile(path, flags);
    try {
        TShareGatePass pass;
        if (gate) pass = EnterShareGate(path, !shared, wait, fd);
        for (;;) {
            RaiseUnlessHeld(WaitForShareLock(fd, shared ? LOCK_SH : LOCK_EX, wait, fd, path), wait.Patience(),
                            path, path);
            if (PathNamesOf(fd, path) == TPathNames::ThisFile) break;
            // Whatever this open would write or read now belongs to no
            // database: the one served is the file there now.
            ::close(fd);
            fd = -1;
            if (wait.PastCeiling()) RaiseUnlessHeld({TLockWaitEnd::Ceiling, 0}, wait.Patience(), path, path);
            fd = OpenFile(path, flags);
        }
        MarkLockHolder(fd);  // seen by the waiters behind, till the close
        return fd;           // the pass opens the gate for the next
    } catch (...) {
        if (fd >= 0) ::close(fd);
        throw;
    }
}

}  // namespace tlvx
