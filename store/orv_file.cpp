/*
 * Opens a locked storage file and either writes a fresh header for a new file or checks the
 * existing one, then builds the space allocator and, if a factory is given, the atom manager over
 * it. All reads and writes go through the underlying file under lock_, and platform errors become
 * EQmzError. Header changes go through WriteHeader, which recomputes the CRC and marks the file
 * modified and unstamped; the modified time is written later by StampModified or the destructor. A
 * chain summary block holding the positions of hole and atom tables is read at open and rewritten
 * by UpdateChainSummary. Close disconnects the managers, then releases the file before freeing
 * them.
 */
#include "store/orv_file.h"

#include <algorithm>
#include <atomic>

#include "platform/clock.h"
#include "store/errors.h"
#include "store/crc32.h"
#include "store/space_manager.h"

namespace tlvx {
namespace {

// Process-wide alignment copied into each new header; atomic so it can be set and read from any
// thread. It starts at 1.
std::atomic<uint8_t> atomSizeAlign{1};

// Rounds up to a multiple of kPageSize, which the mask requires to be a power of two: with page
// size P, 1 becomes P, P+1 becomes 2P, and 0 stays 0.
uint64_t RoundToPage(uint64_t size) {
    return (size + TOrvFile::kPageSize - 1) & ~(TOrvFile::kPageSize - 1);
}

}  // namespace

// Zero is stored as 1, so the alignment is never zero.
void SetAtomSizeAlign(uint8_t align) { atomSizeAlign.store(align ? align : 1); }
uint8_t GetAtomSizeAlign() { return atomSizeAlign.load(); }

TOrvFile::TOrvFile(const std::string& fileName, bool writeThrough,
                   const std::vector<TGUID>& classes, TOpenMode mode, TOrvFileOptions options)
    : fileName_(fileName), writeThrough_(writeThrough) {
    try {
        fullPath_ = ExpandFileName(fileName);
        // A created header records a single data class, so creating with zero or several classes
        // fails before any file is opened. `mode >= omCreate` relies on the order of the enum.
        if ((mode == omOpenOrCreate || mode >= omCreate) && classes.size() != 1) RaiseOpen(ecUnmatchedClass);

        // These defaults hold for omCreate and every later mode, which fall to the default branch.
        TFileAccess access = TFileAccess::ReadWrite;
        TDisposition disposition = TDisposition::CreateNew;
        switch (mode) {
            case omReadOnly:
                readOnly_ = true;
                access = TFileAccess::Read;
                disposition = TDisposition::OpenExisting;
                break;
            case omOpen: disposition = TDisposition::OpenExisting; break;
            case omOpenOrCreate: disposition = TDisposition::OpenAlways; break;
            default: break;
        }
        TFileOptions fileOptions;
        fileOptions.writeThrough = writeThrough;
        fileOptions.randomAccess = true;
        fileOptions.lock = true;
        fileOptions.lockWaitMs = options.lockWaitMs;
        fileOptions.wait = options.wait;
        // Writers before later readers.
        fileOptions.gate = true;
        try {
            file_ = FileSystem().Open(fileName, access, disposition, fileOptions);
            // The wrapper sees the file already opened and locked. Its std exceptions become open
            // errors below, but anything not derived from std::exception passes through both
            // handlers unchanged.
            if (options.wrapFile) file_ = options.wrapFile(std::move(file_));
        } catch (const EPlatformError& e) {
            // A wait that gave up says how (EFileLocked's reason), not the
            // system's "Resource temporarily unavailable".
            throw EOrvOpenError(ecOpenFile, TQmzMessage::OpenFile,
                                {OpenErrorFileName(e.Path(), fileName), e.SystemText()});
        } catch (const std::exception& e) {
            // Here the name passed in is reported, not a path taken from the error.
            throw EOrvOpenError(ecOpenFile, TQmzMessage::OpenFile, {fileName, e.what()});
        }

        // omOpenOrCreate counts as new only when it finds an empty file. A non-empty file is
        // checked like omOpen.
        isNew_ = mode >= omCreate || (mode == omOpenOrCreate && file_->Size() == 0);
        if (isNew_) {
            header_ = TOrvHeader{};
            header_.signature = GetSignature().substr(0, 16);
            header_.storageId = NewGuid();
            header_.dataClass = classes.front();
            header_.created = header_.modified = StampFromDateTime(Clock().Now());
            header_.maxVersion = header_.minVersion = GetVersion();
            header_.atomSizeAlign = GetAtomSizeAlign();
            // The data starts right after the header, so the first allocation cannot overlap it.
            header_.logicalSize = kHeaderSize;
            WriteHeader();
        } else {
            uint8_t bytes[kHeaderSize] = {};
            size_t got = 0;
            try {
                // A short read is not an error here; CheckHeader rejects it through `got`.
                got = file_->ReadAt(bytes, kHeaderSize, 0);
            } catch (const EPlatformError&) {
                throw EQmzError(ecFileIO, TQmzMessage::FileRead);
            }
            CheckHeader(bytes, got, classes, mode);
            ReadChainSummary();
        }

        // After the journal restored the file at open, the chains are checked and the space
        // manager scans every slot instead of a window.
        const bool recovered = options.recovered && options.recovered();
        checkChains_ = options.checkChains || recovered;
        spaceAllocator_ = TSpaceManager::Create(
            *this, recovered ? TSpaceManager::kAllSlots : options.holeWindowSlots);
        if (options.atomManagerFactory) atomManager_ = options.atomManagerFactory(*this);
    } catch (...) {
        Close();
        throw;
    }
}

void TOrvFile::CheckHeader(const uint8_t* bytes, size_t got, const std::vector<TGUID>& classes,
                           TOpenMode mode) {
    // The order of the checks decides the error reported: a wrong signature gives ecInvalidFormat
    // even if the CRC is also wrong. header_ changes only once every check passes.
    if (got < kHeaderSize) RaiseOpen(ecInvalidFormat);
    TOrvHeader h = TOrvHeader::Decode(bytes);
    if (h.signature != GetSignature()) RaiseOpen(ecInvalidFormat);
    // An empty class list is accepted only by a read-only open. Otherwise the stored class must be
    // one of those given.
    if (classes.empty() ? mode != omReadOnly
                        : std::find(classes.begin(), classes.end(), h.dataClass) == classes.end())
        RaiseOpen(ecUnmatchedClass);
    if (GetVersion() < h.minVersion || GetVersion() > h.maxVersion)
        RaiseOpen(ecUnsupportedVersion);
    // The CRC covers the first 124 bytes of the header.
    if (Crc32(bytes, 124) != h.crc) RaiseOpen(ecHeaderCRC);
    // A logical size inside the header itself can only come from damage;
    // trusting it would let allocations overwrite the header.
    if (file_->Size() < h.logicalSize || h.logicalSize < kHeaderSize) RaiseOpen(ecFileDamaged);
    // A file flagged read-only can be opened only read-only.
    if ((h.flags & kFlagReadOnly) && !readOnly_) RaiseOpen(ecReadOnlyMarked);
    header_ = h;
}

// A summary that fails a check is ignored: the chains are walked as in a
// file without one, and the next commit writes a new block.
void TOrvFile::ReadChainSummary() {
    const uint64_t position = header_.summaryPos, size = header_.summarySize;
    if (position == 0) return;
    // At most a block's worth of positions of tables that fit in the file.
    if (position < kHeaderSize || position > header_.logicalSize || size < kChainSummaryHeaderBytes ||
        size > header_.logicalSize - position || size > (1u << 20))
        return;
    std::vector<uint8_t> bytes(size_t(size), 0);
    ReadAt(bytes.data(), uint32_t(size), position);
    // If decoding fails, stored_ stays empty. summaryValid_ records whether the block on disk may
    // be rewritten in place or freed.
    stored_ = DecodeChainSummary(bytes.data(), bytes.size());
    summaryValid_ = stored_.has_value();
}

void TOrvFile::AtomTablesAre(const std::vector<uint64_t>& positions) { atomTables_ = positions; }

// Hole tables are listed only when the allocator is a TSpaceManager. atomTables_ must already be
// set, which UpdateChainSummary checks.
TChainSummary TOrvFile::CurrentChains() const {
    TChainSummary chains;
    if (const auto* space = dynamic_cast<const TSpaceManager*>(spaceAllocator_.get()))
        for (const TSpaceManager::TTableInfo& t : space->Tables()) chains.holeTables.push_back(t.position);
    chains.atomTables = *atomTables_;
    return chains;
}

void TOrvFile::UpdateChainSummary() {
    if (readOnly_ || !atomTables_ || !spaceAllocator_) return;
    // Writing may allocate and free, and so append a hole table: again until
    // the summary holds what the chains are (a block has room to spare, so
    // the second time rewrites it in place).
    for (int pass = 0; pass < 4; ++pass) {
        const TChainSummary chains = CurrentChains();
        // If the head of either chain differs from the header, a summary would describe chains
        // other than those the file uses, so nothing is written.
        if (chains.holeTables.empty() ? header_.holeTablePos != 0
                                      : chains.holeTables.front() != header_.holeTablePos)
            return;
        if (chains.atomTables.empty() ? header_.atomTablePos != 0
                                      : chains.atomTables.front() != header_.atomTablePos)
            return;
        // Stops when the stored summary already matches. With no stored summary, fewer than
        // kChainSummaryMinTables tables are not worth a block.
        if (stored_ ? *stored_ == chains : chains.TableCount() < kChainSummaryMinTables) return;
        WriteChainSummary(chains);
    }
}

void TOrvFile::WriteChainSummary(const TChainSummary& chains) {
    const uint32_t needed = uint32_t(chains.TableCount());
    // Capacity counts 8-byte positions: a block of header bytes plus 256 gives 32.
    const uint32_t capacity =
        summaryValid_ ? uint32_t((header_.summarySize - kChainSummaryHeaderBytes) / 8) : 0;
    if (summaryValid_ && capacity >= needed) {
        const std::vector<uint8_t> block = EncodeChainSummary(chains, capacity);
        WriteAt(block.data(), uint32_t(block.size()), header_.summaryPos);
        stored_ = chains;
        return;
    }
    // Room for a few more tables, so that the next ones cost no new block.
    const uint32_t grown = (needed + 16) & ~15u;
    const uint64_t bytes = ChainSummaryBytes(grown);
    const uint64_t position = spaceAllocator_->Alloc(uint32_t(bytes));
    const std::vector<uint8_t> block = EncodeChainSummary(chains, grown);
    WriteAt(block.data(), uint32_t(block.size()), position);
    // The new block is written and the header points to it before the old block is freed, so the
    // header never names freed space.
    const uint64_t oldPosition = header_.summaryPos;
    const uint32_t oldSize = header_.summarySize;
    const bool oldValid = summaryValid_;
    header_.summaryPos = position;
    header_.summarySize = uint32_t(bytes);
    WriteHeader();
    stored_ = chains;
    summaryValid_ = true;
    // A block that failed its checks is left where it is: it may lie on
    // anything.
    if (oldValid) spaceAllocator_->Free(oldSize, oldPosition);
}

// Always throws. Codes without their own message, such as ecFileDamaged, report FileDamaged.
void TOrvFile::RaiseOpen(int32_t code) const {
    TQmzMessage id = TQmzMessage::FileDamaged;
    switch (code) {
        case ecInvalidFormat: id = TQmzMessage::InvalidFormat; break;
        case ecUnmatchedClass: id = TQmzMessage::UnmatchedClass; break;
        case ecUnsupportedVersion: id = TQmzMessage::UnsupportedVersion; break;
        case ecReadOnlyMarked: id = TQmzMessage::ReadOnlyMarked; break;
        case ecHeaderCRC: id = TQmzMessage::HeaderCRC; break;
        default: break;
    }
    throw EOrvOpenError(code, id, {fileName_});
}

TOrvFile::~TOrvFile() {
    // A writable file with changes since its last stamp gets its modified time written on close.
    if (file_ && !readOnly_ && unstamped_) {
        try {
            StampModified();
        } catch (...) {
            // Closing must not throw; the stamp is the only thing lost.
        }
    }
    Close();
}

void TOrvFile::StampModified() {
    // WriteHeader sets unstamped_ again, so the flag is cleared only after it.
    if (readOnly_ || !unstamped_) return;
    header_.modified = StampFromDateTime(Clock().Now());
    WriteHeader();
    unstamped_ = false;
}

// Also runs on a partly built object from the constructor's catch, so null managers are skipped.
// The managers are disconnected before anything is released.
void TOrvFile::Close() noexcept {
    for (Ref<IDisconnectInternalObject> manager :
         {atomManager_, Ref<IDisconnectInternalObject>(
                            dynamic_cast<IDisconnectInternalObject*>(spaceAllocator_.get()))}) {
        if (manager) manager->Disconnect();
    }
    // The file (and its lock) before the managers' memory.
    file_.reset();
    atomManager_.reset();
    spaceAllocator_.reset();
}

void TOrvFile::WriteHeader() {
    modified_ = unstamped_ = true;
    auto bytes = header_.Encode();
    header_.crc = Crc32(bytes.data(), 124);
    TCriticalSectionGuard guard(lock_);
    try {
        file_->WriteAt(bytes.data(), bytes.size(), 0);
    } catch (const EPlatformError&) {
        throw EQmzError(ecFileIO, TQmzMessage::FileWrite);
    }
}

// Unlike the underlying ReadAt, a short read is an error here.
void TOrvFile::ReadAt(void* buffer, uint32_t count, uint64_t position) {
    TCriticalSectionGuard guard(lock_);
    size_t got = 0;
    try {
        got = file_->ReadAt(buffer, count, position);
    } catch (const EPlatformError&) {
        throw EQmzError(ecFileIO, TQmzMessage::FileRead);
    }
    if (got < count) throw EQmzError(ecFileIO, TQmzMessage::FileRead);
}

void TOrvFile::WriteAt(const void* buffer, uint32_t count, uint64_t position) {
    CheckWritable();
    TCriticalSectionGuard guard(lock_);
    modified_ = unstamped_ = true;
    try {
        file_->WriteAt(buffer, count, position);
    } catch (const EPlatformError&) {
        throw EQmzError(ecFileIO, TQmzMessage::FileWrite);
    }
}

void TOrvFile::Fill(uint32_t count, uint8_t value, uint64_t position) {
    CheckWritable();
    TCriticalSectionGuard guard(lock_);
    modified_ = unstamped_ = true;
    // Writes in 1 KiB chunks: 2500 bytes go out as 1024, 1024 and 452.
    uint8_t buffer[1024];
    std::fill(std::begin(buffer), std::end(buffer), value);
    try {
        while (count > 0) {
            uint32_t n = std::min<uint32_t>(count, sizeof buffer);
            file_->WriteAt(buffer, n, position);
            position += n;
            count -= n;
        }
    } catch (const EPlatformError&) {
        throw EQmzError(ecFileIO, TQmzMessage::FileWrite);
    }
}

void TOrvFile::SetSize(uint64_t logicalSize) {
    // With an unchanged logical size, only the physical size is brought to the rounded value; no
    // header write happens.
    if (logicalSize == header_.logicalSize) {
        SetPhysicalSize(RoundToPage(logicalSize));
        return;
    }
    CheckWritable();
    const bool grows = logicalSize > header_.logicalSize;
    // When growing, the file is extended before the header claims the new size; when shrinking,
    // the header shrinks first. Either way the header never claims more than the file holds.
    if (grows) SetPhysicalSize(RoundToPage(logicalSize));
    const uint64_t old = header_.logicalSize;
    header_.logicalSize = logicalSize;
    try {
        WriteHeader();
    } catch (...) {
        // A failed header write restores the in-memory size, so the header and the file stay in
        // step.
        header_.logicalSize = old;
        throw;
    }
    if (!grows) SetPhysicalSize(RoundToPage(logicalSize));
}

void TOrvFile::SetPhysicalSize(uint64_t size) {
    // A physicalSize_ of zero means not yet set, so the first call always resizes.
    if (size == physicalSize_ && physicalSize_ != 0) return;
    CheckWritable();
    TCriticalSectionGuard guard(lock_);
    modified_ = unstamped_ = true;
    file_->SetSize(size);
    physicalSize_ = size;
}

// Asks the file each time rather than using physicalSize_.
uint64_t TOrvFile::PhysicalSize() {
    TCriticalSectionGuard guard(lock_);
    return file_->Size();
}

void TOrvFile::SetFlags(uint16_t flags) {
    // An unchanged value writes nothing and needs no write access; the two setters below work the
    // same way.
    if (flags == header_.flags) return;
    CheckWritable();
    header_.flags = flags;
    WriteHeader();
}

void TOrvFile::SetHoleTablePos(uint64_t position) {
    if (position == header_.holeTablePos) return;
    CheckWritable();
    header_.holeTablePos = position;
    WriteHeader();
}

void TOrvFile::SetAtomTablePos(uint64_t position) {
    if (position == header_.atomTablePos) return;
    CheckWritable();
    header_.atomTablePos = position;
    WriteHeader();
}

uint32_t TOrvFile::HeaderCRC() const { return header_.ComputeCrc(); }

void TOrvFile::CheckWritable() const {
    if (readOnly_) throw EQmzError(ecAccessDenied, TQmzMessage::AccessDenied);
}

// Sync errors are swallowed here. A store with a journal syncs through the journal instead, which
// reports failures.
void TOrvFile::Flush() {
    TCriticalSectionGuard guard(lock_);
    try {
        if (file_) file_->Sync();
    } catch (...) {
    }
}

// Converts the stored stamps to date-time values.
double TOrvFile::GetCreated() const { return StampToDateTime(header_.created); }
double TOrvFile::GetModified() const { return StampToDateTime(header_.modified); }

}  // namespace tlvx
