// The locking protocol of a database file, between processes. Every open of
// a database follows what is written here, and the files beside it are
// made and used as it says; the files named below hold the details and
// refer back. (store/read_write_lock.h is a lock between the threads of one
// process, apart from this.)
//
// Who holds what, in order, for one open:
//   1. gate    "<db>-gate", flock LOCK_EX: taken first (a writer makes the
//              file when missing), held only while waiting for 2, so that a
//              writer waiting for readers goes before later readers
//              (platform/share_gate.h). A gate that is not there, or that
//              this user may not open, is passed by.
//   2. share   the database's own flock, from the open to the close: LOCK_SH
//              for a reader, LOCK_EX for a writer. This is the share rule.
//              A report reader that has taken its copy of a small database
//              lets 2 and 4 go before its page is done (store/snapshot_file.h).
//   3. name    with 2 held, the path must still name the open file (device
//              and inode, platform/path_names.h): a database replaced on disk
//              meanwhile (a backup put back by rename, a deploy tool) is let
//              go, and the path is opened again from 2, the gate still held.
//   4. mark    with 2 held, an OFD read lock on one random byte far beyond
//              the end, till the close: what waiters watch
//              (platform/lock_activity.h). Then the gate is left.
//   5. journal "<db>-journal" (store/journaled_file.h): written only by the
//              holder of LOCK_EX, during its commit, which checks 3 again
//              before it writes and after. It names the file it was written
//              for (none on FUSE and SMB/CIFS, whose inode numbers do not
//              last). Under either lock no commit of this file is under way,
//              so a journal there that is not idle and names this file (or
//              none) is a dead writer's: a writer repairs it at its open; a
//              reader reads through it and, where it may write (asked before
//              it lets go), steps back and repairs it under LOCK_EX
//              (store/orv_base_open.cpp). A reader never takes LOCK_EX
//              otherwise. A journal naming another file is left.
// A waiter (at 1, 2, or the repair's 2) blocks in the kernel's line and
// watches, from a second thread, the marks of 4 and the database's size and
// modification time, of the file the path names now; it gives up when none
// of that changed for 3 s, or 30 s after the request's first wait, on one
// clock for all the request's waits (TRequestWait, platform/lock_wait.h).
// Where that thread cannot be had it tries the lock every 10 ms instead,
// under the same rules, without its place in line.
// A process dies with its locks: the kernel drops flocks and OFD locks with
// the last close, so a killed holder never leaves 1, 2 or 4 behind; its
// journal is what 5 deals with.
// The files made beside the database (gate, journal, install marker) are
// never opened through a symbolic link. A writer gives them the database's
// owner, group and permission bits, but only while they belong to its own
// user and have no other name (MatchAccess, platform/regular_open.h).
#pragma once

#include <string>

#include "platform/lock_wait.h"

namespace tlvx {

// Opens path with the open(2) flags given (the same flags again should the
// file be replaced), and takes its share lock by steps 1 to 4: LOCK_SH when
// shared, else LOCK_EX; through the gate when gate. Returns the descriptor.
// Raises EPlatformError when the open fails, EFileLocked when the wait gives
// up, ENotRegularFile for anything but a regular file.
int OpenUnderShareLock(const std::string& path, int flags, bool shared, bool gate, TRequestWait& wait);

}  // namespace tlvx
