// The platform's exception types (declared in platform/file.h).
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/file.h"

namespace tlvx {
namespace {

// strerror_r comes in two flavours (GNU returns the text, XSI fills the
// buffer); these overloads accept either.
[[maybe_unused]] const char* ErrorText(int result, const char* buffer) {
    // The XSI form returns 0 once it has filled the buffer; any other result leaves the buffer
    // unreliable, so a fixed text stands in.
    return result == 0 ? buffer : "Unknown error";
}
// The GNU form returns the text itself, which may point into the buffer or elsewhere, so it is
// passed on as it is.
[[maybe_unused]] const char* ErrorText(const char* result, const char*) { return result; }

// Overload resolution on strerror_r's return type picks whichever ErrorText fits the library in
// use.
std::string SystemMessage(int err) {
    char buffer[256] = {};
    return ErrorText(strerror_r(err, buffer, sizeof buffer), buffer);
}

std::string KindOf(unsigned mode) {
    switch (mode & S_IFMT) {
        case S_IFDIR: return "a directory";
        case S_IFIFO: return "a named pipe";
        case S_IFSOCK: return "a socket";
        case S_IFCHR: return "a character device";
        case S_IFBLK: return "a block device";
        case S_IFLNK: return "a symbolic link";
        default: return "of another kind";
    }
}

}  // namespace

EPlatformError::EPlatformError(const std::string& what, int err, std::string path)
    : EPlatformError(what, err, std::move(path), SystemMessage(err)) {}

// The message reads what, then ": ", then reason; the reason and the path are also kept apart in
// their own fields.
EPlatformError::EPlatformError(const std::string& what, int err, std::string path, std::string reason)
    : std::runtime_error(what + ": " + reason), err_(err), text_(std::move(reason)), path_(std::move(path)) {}

// Locked and replaced files carry EWOULDBLOCK or ESTALE as their code, with a reason of their own
// in place of the system's text.
EFileLocked::EFileLocked(const std::string& path, std::string reason)
    : EPlatformError("Error locking \"" + path + "\"", EWOULDBLOCK, path, std::move(reason)) {}

EFileReplaced::EFileReplaced(const std::string& path, const std::string& doing)
    : EPlatformError("Error " + doing + " \"" + path + "\"", ESTALE, path,
                     "the file was replaced or removed on disk while this run held it") {}

// A directory gets EISDIR and every other kind EINVAL, and the reason names the kind through
// KindOf.
ENotRegularFile::ENotRegularFile(const std::string& path, unsigned mode)
    : EPlatformError("Error opening file \"" + path + "\"", (mode & S_IFMT) == S_IFDIR ? EISDIR : EINVAL,
                     path, "not a regular file but " + KindOf(mode)) {}

}  // namespace tlvx
