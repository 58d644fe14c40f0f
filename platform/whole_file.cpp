#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"

namespace tlvx {
namespace {

std::string TooLarge(size_t maxBytes) { return "larger than " + std::to_string(maxBytes) + " bytes"; }

// The bytes of the open regular file fd; nothing when reading fails or the
// file grew past maxBytes.
std::optional<std::string> ReadOpenFile(int fd, size_t maxBytes, std::string& why) {
    std::string data;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = EPlatformError("", errno).SystemText();
            return std::nullopt;
        }
        if (n == 0) return data;
        data.append(buffer, size_t(n));
        // A file that grew while being read is as unusable as a large one.
        if (data.size() > maxBytes) {
            why = TooLarge(maxBytes);
            return std::nullopt;
        }
    }
}

}  // namespace

std::optional<std::string> ReadRegularFile(const std::string& path, size_t maxBytes, std::string* why) {
    std::string reason;
    std::string& out = why ? *why : reason;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer; the stat below turns it away before any read.
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        out = EPlatformError("", errno).SystemText();
        return std::nullopt;
    }
    std::optional<std::string> bytes;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        out = EPlatformError("", errno).SystemText();
    else if (!S_ISREG(st.st_mode))
        out = ENotRegularFile(path, st.st_mode).SystemText();
    else if (uint64_t(st.st_size) > maxBytes)
        out = TooLarge(maxBytes);
    else
        bytes = ReadOpenFile(fd, maxBytes, out);
    ::close(fd);
    return bytes;
}

}  // namespace tlvx
