#include "store/snapshot_file.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tlvx {
namespace {

// Room for the copy in huge pages where the system has them: a fresh 4 KB
// page costs a fault, and under a hypervisor the 4,800 faults of a 19 MB
// copy took 70-130 ms against 4-35 ms in 2 MB pages (the copy is taken
// under the lock).
constexpr size_t kHugePage = size_t(2) << 20;

}  // namespace

TSnapshotFile::TSnapshotFile(std::unique_ptr<IFile> inner)
    : inner_(std::move(inner)), path_(inner_->Path()), identity_(inner_->Identity()) {}

TSnapshotFile::~TSnapshotFile() {
    if (copy_) ::munmap(copy_, mapped_);
}

void TSnapshotFile::AllowCopy(uint64_t maxBytes) {
    maxCopy_ = maxBytes;
    readInPlace_ = 0;
}

void TSnapshotFile::TakeCopy() {
    const uint64_t size = inner_->Size();
    if (size > maxCopy_ || size == 0) {
        maxCopy_ = 0;  // read in place to the end
        return;
    }
    const size_t mapped = (size_t(size) + kHugePage - 1) / kHugePage * kHugePage;
    void* room = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) {
        maxCopy_ = 0;
        return;
    }
    (void)::madvise(room, mapped, MADV_HUGEPAGE);  // a hint only
    auto* bytes = static_cast<uint8_t*>(room);
    try {
        copySize_ = inner_->ReadAt(bytes, size_t(size), 0);
    } catch (...) {
        ::munmap(room, mapped);
        throw;
    }
    copy_ = bytes;
    mapped_ = mapped;
    inner_.reset();
}

size_t TSnapshotFile::ReadAt(void* buffer, size_t count, uint64_t position) {
    if (inner_) {
        const size_t n = inner_->ReadAt(buffer, count, position);
        readInPlace_ += n;
        if (maxCopy_ > 0 && readInPlace_ >= kCopyAfterBytes) TakeCopy();
        return n;
    }
    if (position >= copySize_) return 0;
    const size_t n = size_t(std::min<uint64_t>(count, copySize_ - position));
    std::memcpy(buffer, copy_ + position, n);
    return n;
}

void TSnapshotFile::WriteAt(const void* buffer, size_t count, uint64_t position) {
    if (inner_) return inner_->WriteAt(buffer, count, position);
    throw EPlatformError("Error writing \"" + path_ + "\"", EBADF, path_);
}

void TSnapshotFile::SetSize(uint64_t size) {
    if (inner_) return inner_->SetSize(size);
    throw EPlatformError("Error resizing \"" + path_ + "\"", EBADF, path_);
}

void TSnapshotFile::Sync() {
    if (inner_) inner_->Sync();
}

uint64_t TSnapshotFile::Size() { return inner_ ? inner_->Size() : copySize_; }

}  // namespace tlvx
