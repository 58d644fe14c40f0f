// A file system for tests that may only read, as a process without write
// permission on a database and its folder: every open that could write and
// every removal fails with EACCES before it touches anything; reads pass
// through to the base. Or, as a process that may write the files there but
// not their folder, only the making and the removal of a file fail.
#pragma once

#include <cerrno>
#include <memory>
#include <string>

#include "platform/file.h"

namespace tlvx::test {

class TReadOnlyFileSystem : public IFileSystem {
public:
    enum class TScope { Files, FolderOnly };
    explicit TReadOnlyFileSystem(IFileSystem& base, TScope scope = TScope::Files) : base_(base), scope_(scope) {}

    std::unique_ptr<IFile> Open(const std::string& path, TFileAccess access, TDisposition disposition,
                                const TFileOptions& options = {}) override {
        const bool makes = disposition != TDisposition::OpenExisting && !base_.Exists(path);
        if (scope_ == TScope::Files ? access != TFileAccess::Read || disposition != TDisposition::OpenExisting
                                    : makes)
            Refuse("opening file", path);
        return base_.Open(path, access, disposition, options);
    }
    bool Exists(const std::string& path) override { return base_.Exists(path); }
    bool MayWrite(const std::string& path) override { return scope_ == TScope::FolderOnly && base_.MayWrite(path); }
    bool Remove(const std::string& path) override { Refuse("removing", path); }
    void SyncDirectoryOf(const std::string& path) override { base_.SyncDirectoryOf(path); }

    // Attempts to write that were refused.
    int Refused() const { return refused_; }

private:
    [[noreturn]] void Refuse(const std::string& what, const std::string& path) {
        ++refused_;
        throw EPlatformError("Error " + what + " \"" + path + "\"", EACCES, path);
    }

    IFileSystem& base_;
    TScope scope_;
    int refused_ = 0;
};

}  // namespace tlvx::test
