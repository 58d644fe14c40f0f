// A storage file whose changes reach the disk all at once or not at all.
//
// Writes and size changes are kept in memory, page by page, until Sync. Sync
// is the commit, with a sidecar rollback journal ("<database>-journal"):
//   1. the journal gets the original bytes of every region that will be
//      overwritten or cut off, the original size, and a hash of every page
//      as the commit leaves it with the final size; it is synced (and, when
//      this session has just created it, its directory too);
//   2. the database is written and synced: the commit is durable;
//   3. the journal is marked idle, without a sync.
// Before step 1 and again before step 3 the commit checks that the
// database's path still names the file it writes (platform/share_lock.h,
// step 3); a file replaced on disk fails the commit with EFileReplaced, so
// that the request says its changes are lost rather than counting them as
// stored in a file no name leads to. Closing commits what is still pending. The database format is unchanged.
// The store keeps its structures consistent through this commit alone: a
// table appended and the chain summary that lists it (store/chain_summary.h)
// are written by the same commit, so a crash leaves both or neither.
//
// The journal file stays beside the database once made, so that a hit's
// commit costs two syncs and neither a creation nor a removal. Between
// commits it is idle: exactly 16 bytes, "TLVX-JOURNAL-0" padded with zeros.
// An idle journal means that no commit is under way, that the database holds
// every commit made through it, and that its directory entry is on disk (it
// is only ever written by a commit that synced that entry, or after one). A
// session that finds it idle reuses it as it is; one that finds no journal,
// or an empty one, makes it anew (with the database's owner, group and
// permission bits, platform/regular_open.h) and syncs the directory with
// its first commit. A commit journal has a magic of its own ("TLVX-JOURNAL-2", earlier
// "-1") and is dealt with as below. Programs from before idle journals read
// an idle journal as an incomplete one and remove it.
//
// Commit journal: header of magic, u64 original size, u64 final size, u32
// record count, u32 check count, u32 CRC of the header bytes before it.
// Records: u64 position, u32 length, original bytes, u32 CRC. Checks: u64
// position, u32 length, u64 hash of the final bytes, u32 CRC. The CRCs of
// records and checks start from the header's CRC, so that bytes left over
// from another journal never pass for this one's.
//
// The journal names the database it was written for: after the checks, a
// block of tag "TLVX-DB", u64 inode of the database at the commit, u32 CRC
// (from the header's CRC), and nothing after it. Programs before it stop
// reading after the checks; their journals end there, and still repair the
// file their path names. A database replaced on disk during a commit (a
// backup renamed over it) would otherwise have been "repaired" with the
// replaced file's bytes. Where inode numbers do not last (FUSE, SMB/CIFS:
// TFileIdentity::lasting) the block is left out, and the journal is applied
// to the file its path names. A block that is there but torn (short, failing
// its CRC, or followed by more bytes) makes the journal incomplete.
//
// Recovery. A journal found beside the database that is not idle is dealt
// with before the database is read, under the database's share lock, on
// each road that opens it (platform/share_lock.h, step 5): a writer's open
// (the constructor below; the counter's install run on an existing database
// is one), and a reader, which reads the database as the repair would leave
// it (store/repaired_view.h) or, where it may write, steps back and repairs
// it under the exclusive lock (RecoverDatabase). One function decides for
// every road (JudgeJournal), by this rule:
//   - a journal that names another file than the database: it is left as it
//     is, with a line on standard error (the next commit here replaces it);
//   - a complete journal whose commit the file does not hold in full: the
//     saved bytes and the original size are put back;
//   - a complete journal whose commit the file holds (every committed range
//     matches its hash, and the size is the final one): the commit stands.
//     So a journal that outlives its commit (step 3 not on disk at a crash)
//     does no harm, and step 3 costs no sync;
//   - an incomplete or empty journal: its commit never touched the file
//     (the journal is synced whole before the database is written).
// Then, whatever the case, the database is synced, and only then is the
// journal removed (and the removal synced with its directory). A writer killed
// in step 2, after its writes and before its sync, leaves a commit that looks
// complete only through the page cache: a journal removed before the
// database's sync would leave a power loss free to tear that commit with
// nothing left to undo it, and the next commit would save never-synced bytes
// as the original ones. A journal is only ever removed when the database it
// describes is on disk. (The remains of a counter database whose creation
// never finished are removed whole, journal and all: model/counter2_open.cpp.)
//
// platform/testing/crash_matrix.h proves the commit and these roads: a
// process killed at each of its writes and syncs, then the next process, then
// a power loss at each of that one's writes and syncs. It runs over a hit and its successors
// in counter/hit_fault_matrix_test.cpp, over a store commit in
// store/orv_base_crash_test.cpp; a change to the commit must pass both.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/lock_wait.h"
#include "store/clean_pages.h"

namespace tlvx {

std::string JournalPathOf(const std::string& databasePath);

struct TJournal;

// A range of the database as it was before a commit.
struct TJournalRecord {
    uint64_t position;
    std::vector<uint8_t> bytes;
};

// What the journal beside a database asks for, by the recovery rule above.
struct TJournalVerdict {
    // A journal that is not idle: the database is synced, then the journal
    // removed. False for no journal and for an idle one: nothing to do.
    bool leftover = false;
    // Its commit is not complete in the file: the originals are written
    // back in their order, then the file is cut or grown to originalSize.
    bool rollBack = false;
    uint64_t originalSize = 0;
    std::vector<TJournalRecord> originals;
};

// Reads the journal at journalPath and judges it against the database as
// it is now. Changes nothing (a journal of another file is named on
// standard error); the caller holds a share lock of the database, so that
// no commit of it is under way.
TJournalVerdict JudgeJournal(IFile& database, const std::string& journalPath);

// Deals with a leftover journal as JudgeJournal says: restores the database
// when asked to, syncs it, then removes the journal. The database must be
// open for writing under its exclusive lock. Returns true when bytes were
// restored.
bool RollBackJournal(IFile& database, const std::string& journalPath);

// A reader's repair of the database at path, once it saw a dead writer's
// journal under its share lock: takes the exclusive lock through the gate,
// on the request's wait, judges the journal again and deals with it. Does
// nothing when this process may not write the database (EACCES, EPERM,
// EROFS): the repair is then left to the next writer, and the reader reads
// through the journal (store/repaired_view.h). A journal it may not remove
// once the database is repaired and synced (a folder it may not write)
// stays, with a line on standard error naming the removal; the repaired
// database is read.
void RecoverDatabase(const std::string& path, TRequestWait& wait);

class TJournaledFile : public IFile {
public:
    // Rolls back a journal left by an earlier crash (inner must be writable).
    TJournaledFile(std::unique_ptr<IFile> inner, std::string journalPath);
    // Commits what is pending; failures leave the journal for the next open.
    ~TJournaledFile() override;

    size_t ReadAt(void* buffer, size_t count, uint64_t position) override;
    void WriteAt(const void* buffer, size_t count, uint64_t position) override;
    void SetSize(uint64_t size) override;
    uint64_t Size() override { return size_; }
    // The commit.
    void Sync() override;
    // Forgets every change since the last commit and commits nothing more,
    // closing included.
    void Discard();
    const std::string& Path() const override { return inner_->Path(); }

    // File and directory syncs done so far.
    uint64_t SyncCount() const { return syncs_; }
    // Whether the open put back the bytes of an interrupted commit.
    bool RestoredAtOpen() const { return restoredAtOpen_; }
    TFileIdentity Identity() override { return inner_->Identity(); }
    TPathNames PathNames() override { return inner_->PathNames(); }

private:
    static constexpr uint64_t kPage = 4096;
    // Reads up to this size go through the clean-page cache.
    static constexpr uint64_t kSmallRead = 2 * kPage;
    static_assert(kPage == TCleanPages::kPageSize);
    // The commit's stages, in order.
    void ZeroRegrownPages();
    TJournal BuildJournal();
    std::vector<TJournalRecord> ChangedOriginals();
    void ReadOriginal(uint8_t* out, size_t count, uint64_t position);
    void WriteJournal(const TJournal& journal);
    void OpenJournal();
    void WriteDatabase();
    void MarkJournalIdle();
    bool StillNamed();

    std::vector<uint8_t>& Page(uint64_t index);
    // The page as it is on disk (cached for a while).
    const uint8_t* CleanPage(uint64_t index);
    void ReadBase(uint8_t* out, uint64_t count, uint64_t position);
    void Reset();

    std::unique_ptr<IFile> inner_;
    std::string journal_;
    std::map<uint64_t, std::vector<uint8_t>> pages_;  // changed pages
    // Unchanged pages read lately, as the disk holds them: the session holds
    // the exclusive lock, so nobody else changes them.
    TCleanPages clean_;
    uint64_t baseSize_ = 0;  // size on disk
    uint64_t size_ = 0;      // size as written
    uint64_t minSize_ = 0;   // smallest size since the last commit
    bool dirty_ = false;
    // The journal, from the first commit of the session to its end; idle
    // between commits.
    std::unique_ptr<IFile> journalFile_;
    bool journalListed_ = false;  // its directory entry is on disk
    // A commit failed after it started to change the file: its journal must
    // stay for the next open, and nothing more is committed.
    bool failed_ = false;
    uint64_t syncs_ = 0;
    bool restoredAtOpen_ = false;
};

}  // namespace tlvx
