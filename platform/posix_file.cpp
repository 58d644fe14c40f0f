// The real file system: POSIX files with flock share locks.
//
// The share rule (readers beside readers, a writer alone) is an flock taken
// right after open(2) and before a byte is read or written, by the protocol
// of platform/share_lock.h. flock locks belong to the open file description,
// so two opens in one process conflict just as two processes do, and the
// kernel drops them when the holder dies. Classic POSIX fcntl record locks
// would do neither, and are never used here; a holder only marks itself with
// an OFD record lock, which belongs to the open file description too.
//
// Only regular files are opened (platform/regular_open.h): a named pipe in
// place of a database or a journal would otherwise block the process in
// open(2) or read(2) for ever.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <optional>

#include "platform/file.h"
#include "platform/lock_wait.h"
#include "platform/path_names.h"
#include "platform/regular_open.h"
#include "platform/share_lock.h"

namespace tlvx {
namespace {

// Whether the file system keeps a file's inode number for as long as the
// file exists (TFileIdentity::lasting). FUSE reports the numbers of the file
// system behind it, or numbers of its own that last only while the kernel
// keeps the file (sshfs, and most others, without use_ino); SMB/CIFS uses the
// server's numbers, or numbers of its own with noserverino or a server that
// has none. A journal that names its database by such a number could name
// another number by the next open after a crash, and a crashed commit would
// then be left unrepaired: there the journal names no file, and is applied
// to the file its path names, as journals were before they named one. A
// file system that cannot be asked is taken as one of those.
bool InodeNumbersLast(const struct statfs& where) {
    constexpr uint32_t kFuse = 0x65735546, kCifs = 0xFF534D42, kSmb2 = 0xFE534D42;
    const auto type = uint32_t(where.f_type);
    return type != kFuse && type != kCifs && type != kSmb2;
}

class TPosixFile : public IFile {
public:
    TPosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~TPosixFile() override { ::close(fd_); }  // also releases the flock
    TPosixFile(const TPosixFile&) = delete;
    TPosixFile& operator=(const TPosixFile&) = delete;

    size_t ReadAt(void* buffer, size_t count, uint64_t position) override {
        auto* p = static_cast<uint8_t*>(buffer);
        size_t done = 0;
        while (done < count) {
            ssize_t n = ::pread(fd_, p + done, count - done, Offset(position, done));
            if (n < 0) {
                if (errno == EINTR) continue;
                throw EPlatformError("Error reading \"" + path_ + "\"", errno, path_);
            }
            if (n == 0) break;
            done += static_cast<size_t>(n);
        }
        return done;
    }

    void WriteAt(const void* buffer, size_t count, uint64_t position) override {
        const auto* p = static_cast<const uint8_t*>(buffer);
        size_t done = 0;
        while (done < count) {
            ssize_t n = ::pwrite(fd_, p + done, count - done, Offset(position, done));
            if (n < 0) {
                if (errno == EINTR) continue;
                throw EPlatformError("Error writing \"" + path_ + "\"", errno, path_);
            }
            if (n == 0) throw EPlatformError("Error writing \"" + path_ + "\"", EIO, path_);
            done += static_cast<size_t>(n);
        }
    }

    void SetSize(uint64_t size) override {
        while (::ftruncate(fd_, Offset(size, 0)) != 0) {
            if (errno != EINTR) throw EPlatformError("Error resizing \"" + path_ + "\"", errno, path_);
        }
    }

    uint64_t Size() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) throw EPlatformError("Error sizing \"" + path_ + "\"", errno, path_);
        return static_cast<uint64_t>(st.st_size);
    }

    void Sync() override {
        while (::fdatasync(fd_) != 0) {
            if (errno != EINTR) throw EPlatformError("Error flushing \"" + path_ + "\"", errno, path_);
        }
    }

    const std::string& Path() const override { return path_; }

    TFileIdentity Identity() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return {};
        if (!lasting_) {
            struct statfs where {};
            lasting_ = ::fstatfs(fd_, &where) == 0 && InodeNumbersLast(where);
        }
        return {uint64_t(st.st_dev), uint64_t(st.st_ino), *lasting_};
    }

    TPathNames PathNames() override { return PathNamesOf(fd_, path_); }

private:
    off_t Offset(uint64_t position, size_t done) const {
        if (position > static_cast<uint64_t>(LLONG_MAX) - done)
            throw EPlatformError("Position out of range in \"" + path_ + "\"", EINVAL, path_);
        return static_cast<off_t>(position + done);
    }

    int fd_;
    std::string path_;
    std::optional<bool> lasting_;  // a file's file system stays what it is
};

// Closes the descriptor unless released: the open path has several exits.
class TFdHolder {
public:
    explicit TFdHolder(int fd) : fd_(fd) {}
    ~TFdHolder() { if (fd_ >= 0) ::close(fd_); }
    TFdHolder(const TFdHolder&) = delete;
    TFdHolder& operator=(const TFdHolder&) = delete;
    int get() const { return fd_; }
    int release() { int fd = fd_; fd_ = -1; return fd; }

private:
    int fd_;
};

int OpenDirectory(const std::string& path) {
    for (;;) {
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

// The open(2) flags of a disposition. Never O_TRUNC: CreateAlways
// truncates only once the exclusive lock is held, so a refused open cannot
// empty another holder's file.
int DispositionFlags(TDisposition disposition) {
    switch (disposition) {
        case TDisposition::CreateNew: return O_CREAT | O_EXCL;
        case TDisposition::OpenExisting: return 0;
        case TDisposition::OpenAlways:
        case TDisposition::CreateAlways: return O_CREAT;
    }
    return 0;
}

class TPosixFileSystem : public IFileSystem {
public:
    // A failed open never removes the file, even one this call created: once
    // it exists another process may have opened it (that is why our lock
    // failed) and may be filling it.
    std::unique_ptr<IFile> Open(const std::string& path, TFileAccess access,
                                TDisposition disposition, const TFileOptions& options) override {
        if (access == TFileAccess::Read && disposition == TDisposition::CreateAlways)
            throw EPlatformError("Cannot truncate \"" + path + "\" opened for reading", EINVAL, path);
        int flags = O_CLOEXEC | (access == TFileAccess::Read ? O_RDONLY : O_RDWR) | DispositionFlags(disposition);
        if (options.writeThrough) flags |= O_DSYNC;
        if (options.noFollow) flags |= O_NOFOLLOW;
        TRequestWait own({options.lockWaitMs, options.lockCeilingMs});
        TFdHolder fd(options.lock ? OpenUnderShareLock(path, flags, access == TFileAccess::Read, options.gate,
                                                       options.wait ? *options.wait : own)
                                  : OpenRegularFile(path, flags));
        if (fd.get() < 0) throw EPlatformError("Error opening file \"" + path + "\"", errno, path);
        if (!options.accessLike.empty()) {
            struct stat model {};
            if (::stat(options.accessLike.c_str(), &model) == 0) MatchAccess(fd.get(), model);
        }
        if (options.randomAccess) {
            // Only a hint: a file system that ignores it is no failure.
            (void)::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_RANDOM);
        }
        auto file = std::make_unique<TPosixFile>(fd.release(), path);
        if (disposition == TDisposition::CreateAlways) file->SetSize(0);
        return file;
    }

    // Only "no such file" (or a file where a directory should be) is "no":
    // a directory that may not be searched, or a loop of links, would
    // otherwise pass for a missing file, and the caller would go on as if
    // there were none.
    bool Exists(const std::string& path) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) return true;
        if (errno == ENOENT || errno == ENOTDIR) return false;
        throw EPlatformError("Error checking \"" + path + "\"", errno, path);
    }

    bool Remove(const std::string& path) override {
        if (::unlink(path.c_str()) == 0) return true;
        if (errno == ENOENT) return false;
        throw EPlatformError("Error removing \"" + path + "\"", errno, path);
    }

    TFileIdentity IdentityOf(const std::string& path) override {
        struct stat st {};
        struct statfs where {};
        if (::stat(path.c_str(), &st) != 0) return {};
        const bool lasting = ::statfs(path.c_str(), &where) == 0 && InodeNumbersLast(where);
        return {uint64_t(st.st_dev), uint64_t(st.st_ino), lasting};
    }

    // By the effective user and its groups, as open(2) decides.
    bool MayWrite(const std::string& path) override {
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return true;
        return errno != EACCES && errno != EPERM && errno != EROFS;
    }

    void SyncDirectoryOf(const std::string& path) override {
        std::string dir = std::filesystem::path(ExpandFileName(path)).parent_path().string();
        TFdHolder fd(OpenDirectory(dir));
        if (fd.get() < 0) throw EPlatformError("Error opening directory \"" + dir + "\"", errno, dir);
        while (::fsync(fd.get()) != 0) {
            if (errno != EINTR) throw EPlatformError("Error flushing directory \"" + dir + "\"", errno, dir);
        }
    }
};

}  // namespace

IFileSystem& RealFileSystem() {
    static TPosixFileSystem real;
    return real;
}

}  // namespace tlvx
