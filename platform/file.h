// Files as the store and the hit log use them: positioned reads and writes
// with 64-bit positions, explicit creation dispositions, a share rule that
// lets readers in beside readers only, write-through, set end of file and
// flush. Every file operation goes through the process-wide IFileSystem so
// that tests can inject write failures and simulated crashes.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace tlvx {

enum class TFileAccess { Read, ReadWrite };

class TRequestWait;

// Which file an open holds or a name names: the same device and inode is the
// same file. Zero when the file system cannot tell.
struct TFileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    // The inode number stays the file's for as long as the file exists, so
    // that it may be kept on disk and compared by a later process. FUSE and
    // SMB/CIFS may number a file anew once their client lets it go (a FUSE
    // file system without inode numbers of its own, a share mounted with
    // noserverino): there it holds only while the file is open.
    bool lasting = true;

    bool Known() const { return inode != 0; }
    bool operator==(const TFileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
};

// What a file's path names now, against the file an open holds.
enum class TPathNames {
    ThisFile,
    AnotherFile,  // renamed over since the open
    Nothing,      // removed, or renamed away
};

enum class TDisposition {
    CreateNew,     // fails when the file exists
    OpenExisting,  // fails when it does not
    OpenAlways,    // opens, or creates an empty file
    CreateAlways,  // creates, or truncates an existing file to 0
};

struct TFileOptions {
    bool writeThrough = false;  // every write reaches the disk before it returns
    bool randomAccess = true;   // access pattern hint
    // Share rule: a Read open takes a shared lock, a ReadWrite open an
    // exclusive one, by the protocol of platform/share_lock.h. Behind a
    // conflicting lock the open waits in line, in the order of arrival, for
    // as long as the line moves: it fails with EFileLocked once no request
    // for the file has been served for lockWaitMs (0: one try), or after
    // lockCeilingMs in all.
    bool lock = true;
    int lockWaitMs = 3000;
    int lockCeilingMs = 30000;
    // The lock is taken through the file's gate (platform/share_gate.h), so
    // that a writer waiting for readers is served before the readers that
    // come after it.
    bool gate = false;
    // The wait of the request this open belongs to: its one stall clock and
    // ceiling go on across the request's opens (a repair, a reopen). Null:
    // a wait of the open's own, from lockWaitMs and lockCeilingMs. The
    // caller keeps it.
    TRequestWait* wait = nullptr;
    // The file opened gets the owner, group and permission bits of the file
    // named here (the database beside it), as far as the process may give
    // them ("": as the process makes it, and as it is).
    std::string accessLike{};
    // A symbolic link in place of the file is refused as no regular file
    // (ENotRegularFile). For the files made beside a database (its journal,
    // gate and install marker), which a root run opens, creates, truncates
    // and gives away: in a folder the web server's user may write, a link
    // planted there would hand root's writes to any file it points to.
    bool noFollow = false;
};

// A platform failure: what was being done, the errno and the system's text,
// and the file it concerns when there is one.
class EPlatformError : public std::runtime_error {
public:
    EPlatformError(const std::string& what, int err, std::string path = {});
    int Errno() const { return err_; }
    // The system's message text for err (strerror), or the reason given.
    const std::string& SystemText() const { return text_; }
    // The file the failure concerns as it was named; empty when unknown.
    const std::string& Path() const { return path_; }

protected:
    EPlatformError(const std::string& what, int err, std::string path, std::string reason);

private:
    int err_;
    std::string text_;
    std::string path_;
};

// The open failed because another open of the file holds a conflicting lock
// (and the bounded wait ran out). The reason (SystemText) says how the wait
// ended, in words for a site owner's error log.
class EFileLocked : public EPlatformError {
public:
    explicit EFileLocked(const std::string& path, std::string reason = "still locked by another open");
};

// The name no longer names the file an open holds: it was renamed over or
// removed while the open held it, and what the open would write now goes
// into a file no name leads to.
class EFileReplaced : public EPlatformError {
public:
    EFileReplaced(const std::string& path, const std::string& doing);
};

// The name was there but is no regular file (a directory, a named pipe, a
// device, a socket): nothing of ours. It is turned away before a byte is
// read, so that a named pipe never blocks the process.
class ENotRegularFile : public EPlatformError {
public:
    ENotRegularFile(const std::string& path, unsigned mode);
};

class IFile {
public:
    virtual ~IFile() = default;
    // Reads up to count bytes at position, looping over short reads; returns
    // fewer than count only at the end of the file.
    virtual size_t ReadAt(void* buffer, size_t count, uint64_t position) = 0;
    // Writes all count bytes at position (looping), or raises EPlatformError.
    virtual void WriteAt(const void* buffer, size_t count, uint64_t position) = 0;
    // Sets the end of the file (grows with zeros or shrinks).
    virtual void SetSize(uint64_t size) = 0;
    virtual uint64_t Size() = 0;
    // Flushes data to the disk (fdatasync).
    virtual void Sync() = 0;
    virtual const std::string& Path() const = 0;
    // The file this open holds, whatever its name names by now.
    virtual TFileIdentity Identity() { return {}; }
    // What Path() names now, by the rule of platform/path_names.h: raises
    // EPlatformError when that cannot be told. ThisFile where the file
    // system keeps no names apart from its files.
    virtual TPathNames PathNames() { return TPathNames::ThisFile; }
};

class IFileSystem {
public:
    virtual ~IFileSystem() = default;
    // Opens a regular file only: anything else raises ENotRegularFile.
    virtual std::unique_ptr<IFile> Open(const std::string& path, TFileAccess access,
                                        TDisposition disposition,
                                        const TFileOptions& options = {}) = 0;
    // Whether something is there under the name. A check that cannot tell
    // (a directory on the way that may not be searched, a loop of symbolic
    // links) raises EPlatformError rather than answer "no".
    virtual bool Exists(const std::string& path) = 0;
    // Removes a file; false when it did not exist.
    virtual bool Remove(const std::string& path) = 0;
    // Makes a directory entry durable (fsync of the directory holding path).
    virtual void SyncDirectoryOf(const std::string& path) = 0;
    // The file the name names now; unknown when there is none or the file
    // system cannot tell.
    virtual TFileIdentity IdentityOf(const std::string& /*path*/) { return {}; }
    // False when the process may not write the file at path (no write
    // permission for its effective user, a read-only mount); true when it
    // may, or when that cannot be told: the write itself then tells.
    virtual bool MayWrite(const std::string& /*path*/) { return true; }
};

// The process-wide file system (the real one unless a test installed another).
IFileSystem& FileSystem();
// Installs a file system (nullptr restores the real one); the caller keeps
// ownership.
void SetFileSystem(IFileSystem* fs);
// The real file system, for wrappers that pass operations through.
IFileSystem& RealFileSystem();

// The full path of a name: absolute and lexically normalised.
std::string ExpandFileName(const std::string& name);

}  // namespace tlvx
