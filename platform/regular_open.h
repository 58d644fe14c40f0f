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
// ENotRegularFile for a directory, a named pipe, a device or a socket.
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0666);

// Gives the file open as fd the owner, group and permission bits of model
// (the database it was made beside) where they differ and the process may.
// Every user that may open a database must be able to open its gate and
// journal: a site owner's root shell under umask 077 made them root's and
// 0600, and every later request of the web server's user failed on them.
// Root gives them the database's owner; another user can give only its
// groups and the bits of its own files, which it made as it makes the
// database. Failures are left: the file stays as made.
void MatchAccess(int fd, const struct stat& model);

}  // namespace tlvx
