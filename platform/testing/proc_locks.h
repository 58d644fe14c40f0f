// What the kernel's table of file locks (/proc/locks) tells a test: who
// waits in line for a lock on a file. Tests of lock order wait for one
// process to be queued before they start the next. The programs never read
// the table (platform/lock_activity.h says why).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tlvx::test {

// The kernel's table of file locks, "" when it cannot be read.
std::string ReadLockTable();

// The locks on the file (device, inode) in the text of a lock table, each as
// "pid kind", granted ones and waiters apart, both sorted. A line reads
//   "1: FLOCK  ADVISORY  WRITE 2443 fd:01:131090 0 EOF"
// and a waiter's "1: -> FLOCK  ADVISORY  WRITE 2444 fd:01:131090 0 EOF".
struct TFileLocks {
    std::vector<std::string> holders;
    std::vector<std::string> waiters;

    bool operator==(const TFileLocks&) const = default;
};
TFileLocks LocksIn(std::string_view table, dev_t device, ino_t inode);

// The locks on the file (device, inode) once two readings of the table in a
// row agree on them. The kernel hands the table out a page at a time, each
// page found afresh by its position, so locks taken or let go elsewhere in
// between show an entry twice or hide one; a busy machine's table runs to
// many pages.
TFileLocks ReadLocksOf(dev_t device, ino_t inode);

// Conflicting lock requests that the kernel has queued behind a holder of
// path's lock; -1 when path is not there.
inline int QueuedWaiters(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return int(ReadLocksOf(st.st_dev, st.st_ino).waiters.size());
}

// Waits until at least n requests are queued for path's lock, for up to
// 10 s; false when they never were.
inline bool WaitUntilQueued(const std::string& path, int n) {
    for (int spin = 0; spin < 10000; ++spin) {
        if (QueuedWaiters(path) >= n) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Waits until process pid has (at least) the given number of requests
// queued for path's lock, for up to 10 s; false when it never had. Surer
// than a count of all waiters on a busy machine, where one reading can
// still show another process's request twice.
inline bool WaitUntilInLine(const std::string& path, pid_t pid, int requests = 1) {
    const std::string prefix = std::to_string(pid) + " ";
    for (int spin = 0; spin < 10000; ++spin) {
        struct stat st {};
        int queued = 0;
        if (::stat(path.c_str(), &st) == 0)
            for (const std::string& waiter : ReadLocksOf(st.st_dev, st.st_ino).waiters)
                queued += waiter.starts_with(prefix);
        if (queued >= requests) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace tlvx::test
