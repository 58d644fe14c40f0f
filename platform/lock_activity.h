// What shows, without writing a byte, that the requests for a file are being
// served: the marks of the opens that hold its share lock now, and its size
// and modification time: step 4 of platform/share_lock.h and what its
// waiters watch.
//
// Every open that gets the share lock marks itself with an OFD record lock:
// a read lock on one byte far beyond any end of file, at a position drawn at
// random, so that each holder's mark is its own. A record lock is no write
// (a reader that may not write the file takes it too), it belongs to the
// open file description as the flock does, and the kernel drops it with the
// last close, so a holder that finished or died takes its mark along. flock
// and record locks do not see each other, so the marks change nothing in
// who may have the file. (NFS makes an flock a record lock of the same open
// over the whole file: there a writer's mark turns that one byte of its
// lock into a read lock, and the bytes of the file stay its own.)
//
// A waiter lists the marks by asking the kernel which lock would stand in
// the way of a write lock over the marks' range (F_OFD_GETLK), then over the
// ranges either side of the answer. That asks about this one file only: the
// cost does not grow with the locks held elsewhere on the machine (the
// kernel's table of all locks, /proc/locks, which this code once read, cost
// 40 ms of kernel time per reading with 19,500 locks on the machine), and it
// needs no /proc, no device numbers (which the table gives differently from
// stat on btrfs subvolumes) and no process numbers (which another process
// namespace sees differently). A request that waits and gives up never held
// the lock and leaves no mark, so its leaving is no sign that the line
// moved.
//
// A waiter compares two readings taken a while apart: a holder that
// finished, a reader's too, and the next one in line both change the marks,
// and every commit changes the size or the modification time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tlvx {

struct TLockActivity {
    // The positions of the holders' marks, in ascending order; at most
    // kMaxMarksRead of them.
    std::vector<int64_t> marks;
    int64_t size = -1;
    int64_t modifiedNs = -1;

    bool operator==(const TLockActivity&) const = default;
};

// Enough to tell one line from the next: a file shared by more readers than
// this is read as its first ones, which still change as readers come and go.
inline constexpr size_t kMaxMarksRead = 32;

// Marks the open fd as a holder of its file's share lock. A file system that
// takes no record locks leaves it unmarked: its holders are then seen only
// through the commits.
void MarkLockHolder(int fd);

// The file of the open descriptor fd as it stands now; fields that cannot be
// read stay at their defaults.
TLockActivity ReadLockActivity(int fd);

}  // namespace tlvx
