// open(2) for the files of ours that must be regular files: a database, its
// journal, gate and install marker, the hit log, the configuration and the
// access list.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace tlvx {

// Opens path with flags (O_CLOEXEC is added) and keeps the descriptor only
// when it names a regular file, which is then back in blocking mode. The
// open itself never blocks: opening a named pipe for reading waits for a
// writer, for ever, unless O_NONBLOCK is given, and the check comes only
// after the open. Returns -1 with errno set when open(2) fails; raises
// ENotRegularFile for a directory, a named pipe, a device or a socket, and
// with O_NOFOLLOW for a symbolic link.
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0666);

// The rule for the files a program makes beside a database (its journal,
// gate and install marker; platform/share_lock.h): every user that may open
// the database must be able to open them, and nobody may lead a program to
// change another file's owner or bits. A site owner's root shell under
// umask 077 made them root's and 0600, and every later request of the web
// server's user failed on them; so the file open as fd gets the owner,
// group and permission bits of model (the database it was made beside)
// where they differ, and only when it is a regular file named once
// (st_nlink 1) that belongs to the process's effective user: one this
// process made, or an earlier run as the same user. A file of another user,
// or one linked elsewhere too (a hard link to /etc/shadow planted by the
// owner of a writable data folder), is left as it is; symbolic links are
// refused at the open (TFileOptions::noFollow, O_NOFOLLOW). Root gives the
// database's owner and group, and so mends a gate an earlier root run left
// root-only; another user can give only its groups and its own file's bits.
// Failures are left: the file stays as made.
void MatchAccess(int fd, const struct stat& model);

}  // namespace tlvx
