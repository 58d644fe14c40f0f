/*
 * Keeps each file as a shared inode in a map keyed by the expanded path, and gives every open a
 * shared pointer to that inode. Removing a name or replacing it with SetContents therefore
 * detaches only the name, while existing opens keep the old bytes and identity. Share locks are
 * counters on the inode: an open takes its lock when it is built and gives it back when it is
 * destroyed. Open checks for a conflict before it builds the open and before CreateAlways cuts the
 * bytes.
 */
#include "platform/testing/memory_file_system.h"

#include <cerrno>
#include <cstring>

namespace tlvx {

// A file apart from its name: its bytes and the share locks its opens hold.
struct TMemoryInode {
    // The whole content of the file, read and changed in place by every open of this inode.
    std::string bytes;
    // Number of live opens holding a shared lock; a writer is refused while this is above zero.
    int readers = 0;
    // True while an exclusive open lives; LockConflicts refuses every locking open then, so at
    // most one writer exists.
    bool writer = false;
};

namespace {

// Files bigger than this are refused, as a full disk would: a fuzz input
// must not make the store grow a file without bound unnoticed.
constexpr uint64_t kMaxMemoryFile = uint64_t(256) << 20;

enum class TShareLock { None, Shared, Exclusive };

// A file is the inode it lives in, as on disk: a file put in place of
// another (SetContents) is another file to the opens of the old one.
TFileIdentity IdentityOfInode(const TMemoryInode* inode) { return {1, uint64_t(uintptr_t(inode))}; }

class TMemoryFile : public IFile {
public:
    TMemoryFile(TMemoryFileSystem& fs, std::string path, std::shared_ptr<TMemoryInode> inode, bool writable,
                TShareLock lock)
        : fs_(fs), path_(std::move(path)), inode_(std::move(inode)), writable_(writable), lock_(lock) {
        // Open has already checked LockConflicts, so taking the lock here cannot fail; the
        // destructor undoes exactly what was taken here.
        if (lock_ == TShareLock::Shared) ++inode_->readers;
        if (lock_ == TShareLock::Exclusive) inode_->writer = true;
    }
    ~TMemoryFile() override {
        if (lock_ == TShareLock::Shared) --inode_->readers;
        if (lock_ == TShareLock::Exclusive) inode_->writer = false;
    }
    TMemoryFile(const TMemoryFile&) = delete;
    TMemoryFile& operator=(const TMemoryFile&) = delete;

    size_t ReadAt(void* buffer, size_t count, uint64_t position) override {
        const std::string& bytes = inode_->bytes;
        // Reading at or past the end gives 0 bytes. With a size of 10, position 8 and count 5, it
        // copies n = 2.
        if (position >= bytes.size()) return 0;
        size_t n = std::min<uint64_t>(count, bytes.size() - position);
        std::memcpy(buffer, bytes.data() + position, n);
        return n;
    }
    void WriteAt(const void* buffer, size_t count, uint64_t position) override {
        if (!writable_) throw EPlatformError("write " + path_, EBADF);
        // The second test catches a sum that wraps around uint64_t and would otherwise pass the
        // size limit.
        if (position + count > kMaxMemoryFile || position + count < position)
            throw EPlatformError("write " + path_, ENOSPC);
        std::string& bytes = inode_->bytes;
        // A write past the end fills the gap with zeros: with a size of 4 and 2 bytes written at
        // 10, the size becomes 12 and bytes 4 to 9 are zero.
        if (bytes.size() < position + count) bytes.resize(position + count, '\0');
        std::memcpy(bytes.data() + position, buffer, count);
    }
    void SetSize(uint64_t size) override {
        if (!writable_) throw EPlatformError("truncate " + path_, EBADF);
        if (size > kMaxMemoryFile) throw EPlatformError("truncate " + path_, ENOSPC);
        inode_->bytes.resize(size, '\0');
    }
    uint64_t Size() override { return inode_->bytes.size(); }
    void Sync() override {}
    const std::string& Path() const override { return path_; }
    TFileIdentity Identity() override { return IdentityOfInode(inode_.get()); }
    // Compares the inode now under the path with this open's inode. After Remove it gives Nothing,
    // and after SetContents it gives AnotherFile.
    TPathNames PathNames() override {
        const TFileIdentity named = fs_.IdentityOf(path_);
        if (!named.Known()) return TPathNames::Nothing;
        return named == Identity() ? TPathNames::ThisFile : TPathNames::AnotherFile;
    }

private:
    TMemoryFileSystem& fs_;
    std::string path_;
    std::shared_ptr<TMemoryInode> inode_;
    bool writable_;
    TShareLock lock_;
};

// An open without a lock never conflicts. A writer blocks every locking open, and readers block
// only an exclusive one.
bool LockConflicts(const TMemoryInode& inode, TShareLock wanted) {
    if (wanted == TShareLock::None) return false;
    return inode.writer || (wanted == TShareLock::Exclusive && inode.readers > 0);
}

}  // namespace

std::unique_ptr<IFile> TMemoryFileSystem::Open(const std::string& path, TFileAccess access,
                                               TDisposition disposition,
                                               const TFileOptions& options) {
    // Refused before any lookup, so no file gets created by this call.
    if (access == TFileAccess::Read && disposition == TDisposition::CreateAlways)
        throw EPlatformError("Cannot truncate \"" + path + "\" opened for reading", EINVAL);
    const std::string key = ExpandFileName(path);
    auto it = files_.find(key);
    const bool exists = it != files_.end();
    switch (disposition) {
    case TDisposition::CreateNew:
        if (exists) throw EPlatformError("Error opening file \"" + path + "\"", EEXIST);
        break;
    case TDisposition::OpenExisting:
        if (!exists) throw EPlatformError("Error opening file \"" + path + "\"", ENOENT);
        break;
    case TDisposition::OpenAlways:
    case TDisposition::CreateAlways:
        break;
    }
    // A missing file gets its name here even if the lock check below throws, but a new inode holds
    // no locks, so that check cannot fail for it.
    if (!exists) it = files_.emplace(key, std::make_shared<TMemoryInode>()).first;
    const TShareLock lock = !options.lock                ? TShareLock::None
                            : access == TFileAccess::Read ? TShareLock::Shared
                                                          : TShareLock::Exclusive;
    if (LockConflicts(*it->second, lock)) throw EFileLocked(path);
    // As on disk, CreateAlways cuts the file only once the lock is held.
    if (disposition == TDisposition::CreateAlways) it->second->bytes.clear();
    // Only ReadWrite opens may write or truncate; a Read open throws EBADF on both.
    return std::make_unique<TMemoryFile>(*this, path, it->second, access == TFileAccess::ReadWrite, lock);
}

bool TMemoryFileSystem::Exists(const std::string& path) {
    return files_.count(ExpandFileName(path)) != 0;
}

TFileIdentity TMemoryFileSystem::IdentityOf(const std::string& path) {
    auto it = files_.find(ExpandFileName(path));
    return it == files_.end() ? TFileIdentity{} : IdentityOfInode(it->second.get());
}

bool TMemoryFileSystem::Remove(const std::string& path) {
    // Drops only the map's reference: opens that still hold the inode keep reading and writing it.
    return files_.erase(ExpandFileName(path)) != 0;
}

std::string TMemoryFileSystem::Contents(const std::string& path) const {
    auto it = files_.find(ExpandFileName(path));
    return it == files_.end() ? std::string() : it->second->bytes;
}

void TMemoryFileSystem::SetContents(const std::string& path, const std::string& bytes) {
    auto inode = std::make_shared<TMemoryInode>();
    inode->bytes = bytes;
    files_[ExpandFileName(path)] = std::move(inode);
}

TMemoryFileSystemScope::TMemoryFileSystemScope() : previous_(&FileSystem()) {
    SetFileSystem(&fs_);
}

TMemoryFileSystemScope::~TMemoryFileSystemScope() {
    // The real file system is restored by passing nullptr rather than its address.
    SetFileSystem(previous_ == &RealFileSystem() ? nullptr : previous_);
}

}  // namespace tlvx
