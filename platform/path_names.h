// Whether a path still names the file an open holds. Asked by step 3 of the
// locking protocol (platform/share_lock.h), by a commit before it writes and
// after (store/journaled_file.h), and by a waiter that watches the line of
// the file served now (platform/lock_wait.h), all by the one rule below.
#pragma once

#include <string>

#include "platform/file.h"

namespace tlvx {

// What path names now, against the file open as fd (the same device and
// inode is the same file): Nothing when no file is there (ENOENT, ENOTDIR).
//
// Any other failure of fstat(2) or stat(2) (a folder on the way made
// unsearchable, an I/O error) raises EPlatformError naming path: a check
// that cannot be made is said, never taken for an answer. Taken for "this
// file", a commit into a database renamed over meanwhile would count as
// stored in a file no name leads to, and its hit would be lost without a
// line; taken for "another file", the request would let go of its file
// and report it replaced when it was not. Raised, the request goes without
// its database, and its line gives the real reason.
TPathNames PathNamesOf(int fd, const std::string& path);

}  // namespace tlvx
