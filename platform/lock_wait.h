// Waiting for a file's share lock: in arrival order, for as long as the
// line moves, on one clock per request. The protocol the waits serve is in
// platform/share_lock.h.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/lock_activity.h"

namespace tlvx {

// How long a wait may last. It gives up once no request has been served
// for stallMs (the holder is stuck, or slower than any page should be), and
// after ceilingMs in all however the line moves, so that waiting processes
// cannot pile up without end. stallMs <= 0: one try, no wait.
struct TLockPatience {
    int stallMs = 3000;
    int ceilingMs = 30000;
};

// How a wait ended.
enum class TLockWaitEnd { Held, OneTry, Stalled, Ceiling, Failed };

struct TLockWaitResult {
    TLockWaitEnd end = TLockWaitEnd::Failed;
    int error = 0;  // errno of flock(2) when Failed
};

// The wait of one request, from its start to the end of its wait: one stall
// clock and one ceiling for every step that waits (the gate, the share
// lock, a repair's exclusive lock, the reopen of a file replaced on disk).
// Each step that started a clock of its own let a request behind a stuck
// holder give up at 3 s at the gate and, once the one before it gave up
// too, 3 s later at the lock: 6 s, though nobody was served meanwhile.
// Used by one thread at a time: a wait's watching thread has it only while
// the waiting thread is blocked in the kernel.
class TRequestWait {
public:
    explicit TRequestWait(TLockPatience patience);

    const TLockPatience& Patience() const { return patience_; }
    bool PastCeiling() const { return std::chrono::steady_clock::now() >= ceiling_; }

    // Held while the wait may go on, Stalled or Ceiling once it has to give
    // up. Reads the line of the database the path names now (fd, an open of
    // it, while the path still names that file: a waiter that opened a file
    // since replaced on disk watches the one that is served now); a reading
    // that differs from the last one is the line moving.
    TLockWaitEnd Check(int fd, const std::string& path);

private:
    const TLockPatience patience_;
    const std::chrono::steady_clock::time_point ceiling_;
    std::chrono::steady_clock::time_point moved_;
    std::optional<TLockActivity> seen_;
};

// Takes the flock share lock of fd (LOCK_SH or LOCK_EX in op) on the clock
// of wait, watching the line of the database at path, open as fileFd (fd
// itself, or the database whose gate fd is).
//
// The wait blocks in the kernel, which queues conflicting flock waiters
// behind one another and wakes them in the order they asked for the lock.
// It wakes the next one but does not hand the lock over: a request that
// comes before the woken one runs finds the lock free and takes it, and
// the woken one queues again.
// A signal to the waiting thread would end its place in that line (the
// kernel drops an interrupted waiter, and a new call queues at the end), so
// the line is watched from a second thread, which interrupts the wait only
// to give up. Polling with LOCK_NB instead (as this code once did, every
// 2 ms) let each release go to whichever poller woke first: under 32
// parallel hits 84 % of waiters were overtaken by later arrivals, the
// slowest ran out of their time and their hits were lost, and the pollers
// took CPU from the holder.
// Where the user's limit of processes is near, or the thread cannot be
// made, the wait tries the lock every 10 ms instead, from the one thread,
// under the same rules: it still waits, only without its place in line.
TLockWaitResult WaitForShareLock(int fd, int op, TRequestWait& wait, int fileFd, const std::string& path);

// Nothing once the lock is held. Otherwise raises EFileLocked of path
// (the file whose lock was wanted) with how the wait ended, or
// EPlatformError of lockPath (the file locked: path or its gate) for a
// failure of flock itself.
void RaiseUnlessHeld(const TLockWaitResult& result, const TLockPatience& patience, const std::string& path,
                     const std::string& lockPath);

}  // namespace tlvx
