// The rollback journal under simulated crashes at every write, sync and
// truncate, with the changes applied, dropped or torn.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "platform/byte_codec.h"
#include "platform/testing/error_line_capture.h"
#include "platform/testing/fault_file_system.h"
#include "platform/testing/pass_through_file.h"
#include "platform/testing/temp_dir.h"
#include "store/crc32.h"
#include "store/journaled_file.h"
#include "store/testing/store_env.h"

namespace tlvx {
namespace {

std::vector<uint8_t> Contents(const std::string& path) {
    auto f = FileSystem().Open(path, TFileAccess::Read, TDisposition::OpenExisting);
    std::vector<uint8_t> b(size_t(f->Size()));
    b.resize(f->ReadAt(b.data(), b.size(), 0));
    return b;
}

// One session: random overwrites, appends and a shrink, then the commit.
void Session(IFile& f, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < 12; ++i) {
        const uint64_t size = f.Size();
        std::vector<uint8_t> bytes(1 + rng() % 5000, uint8_t(rng()));
        const uint64_t pos = rng() % (size + 3000);
        if (i == 6 && size > 3000) f.SetSize(size - 2500);
        else f.WriteAt(bytes.data(), bytes.size(), pos);
    }
    f.Sync();
}

// The database as FUSE or SMB/CIFS may show it: under an inode number of
// this open's own, which does not last.
struct TRenumbered : test::TPassThroughFile {
    TRenumbered(std::unique_ptr<IFile> inner, uint64_t n) : TPassThroughFile(std::move(inner)), n(n) {}
    TFileIdentity Identity() override { return {1, inner_->Identity().inode + n, false}; }
    uint64_t n;
};

// renumbered: seen as TRenumbered, with n.
std::unique_ptr<IFile> OpenJournaled(const std::string& path, uint64_t renumbered = 0) {
    auto file = FileSystem().Open(path, TFileAccess::ReadWrite, TDisposition::OpenAlways);
    if (renumbered) file = std::make_unique<TRenumbered>(std::move(file), renumbered);
    return std::make_unique<TJournaledFile>(std::move(file), JournalPathOf(path));
}

TEST(JournaledFile, ReadsSeeWritesAndShrinkThenGrowGivesZeros) {
    TTestTempDir dir;
    const std::string path = dir.File("db");
    auto f = OpenJournaled(path);
    f->WriteAt("abcdef", 6, 0);
    f->Sync();
    f->SetSize(2);
    f->WriteAt("z", 1, 5);
    char buf[6];
    ASSERT_EQ(f->ReadAt(buf, 6, 0), 6u);
    EXPECT_EQ(std::string(buf, 6), std::string("ab\0\0\0z", 6));
    f.reset();
    auto c = Contents(path);
    EXPECT_EQ(std::string(c.begin(), c.end()), std::string("ab\0\0\0z", 6));
}

const std::string kIdleJournal("TLVX-JOURNAL-0\0\0", 16);

std::string JournalText(const std::string& path) {
    auto bytes = Contents(JournalPathOf(path));
    return std::string(bytes.begin(), bytes.end());
}

// Small reads are served from cached pages, large ones from the file between
// changed pages: both must agree with a plain model of the bytes through
// writes, shrinks, regrowth and commits, and so must the file reopened.
TEST(JournaledFile, ReadsAgreeWithAModelThroughWritesShrinksAndCommits) {
    TTestTempDir dir;
    const std::string path = dir.File("db");
    std::vector<uint8_t> model;
    std::mt19937 rng(7);
    auto f = OpenJournaled(path);
    for (int step = 0; step < 3000; ++step) {
        const uint32_t op = rng() % 100;
        const size_t span = rng() % 3 == 0 ? 1 + rng() % 20000 : 1 + rng() % 300;
        const uint64_t pos = rng() % (model.size() + 5000);
        if (op < 40) {
            std::vector<uint8_t> bytes(span);
            for (auto& b : bytes) b = uint8_t(rng());
            f->WriteAt(bytes.data(), bytes.size(), pos);
            if (model.size() < pos + span) model.resize(pos + span, 0);
            std::copy(bytes.begin(), bytes.end(), model.begin() + std::ptrdiff_t(pos));
        } else if (op < 90) {
            std::vector<uint8_t> got(span, 0xEE);
            const size_t n = f->ReadAt(got.data(), span, pos);
            const size_t want = pos >= model.size() ? 0 : std::min<size_t>(span, model.size() - pos);
            ASSERT_EQ(want, n) << "step " << step;
            ASSERT_TRUE(std::equal(got.begin(), got.begin() + std::ptrdiff_t(n),
                                   model.begin() + std::ptrdiff_t(pos)))
                << "step " << step;
        } else if (op < 96) {
            const uint64_t size = op % 2 ? model.size() / 2 + rng() % 100 : model.size() + rng() % 9000;
            f->SetSize(size);
            model.resize(size, 0);
        } else {
            f->Sync();
        }
        ASSERT_EQ(model.size(), f->Size());
    }
    f.reset();
    EXPECT_EQ(model, Contents(path));
}

TEST(JournaledFile, CrashAtEveryPointLeavesBeforeOrAfter) {
    TTestTempDir dir;
    const std::string path = dir.File("db");
    TFaultFileSystem fs;
    SetFileSystem(&fs);
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        // The state before: an empty file, then the result of earlier sessions.
        std::vector<uint8_t> before, after;
        {
            auto f = OpenJournaled(path);
            f.reset();
            before = Contents(path);
            fs.Reset();
            auto g = OpenJournaled(path);
            Session(*g, seed);
            g.reset();
            after = Contents(path);
            // Back to the state before for the crash runs.
            auto h = FileSystem().Open(path, TFileAccess::ReadWrite, TDisposition::OpenAlways);
            h->WriteAt(before.data(), before.size(), 0);
            h->SetSize(before.size());
            h->Sync();
        }
        for (TFaultOp op : {TFaultOp::Write, TFaultOp::Sync, TFaultOp::Truncate,
                            TFaultOp::DirectorySync}) {
            fs.Reset();
            {
                auto g = OpenJournaled(path);
                Session(*g, seed);
            }
            const uint64_t points = fs.Count(op);
            {
                // Undo the clean run.
                fs.Reset();
                auto h = FileSystem().Open(path, TFileAccess::ReadWrite, TDisposition::OpenAlways);
                h->WriteAt(before.data(), before.size(), 0);
                h->SetSize(before.size());
                h->Sync();
            }
            for (uint64_t n = 1; n <= points; ++n) {
                for (TCrashMode mode : {TCrashMode::Apply, TCrashMode::Drop, TCrashMode::Tear}) {
                    fs.Reset();
                    fs.CrashAt(op, n, mode, uint32_t(n));
                    try {
                        auto g = OpenJournaled(path);
                        Session(*g, seed);
                    } catch (const ESimulatedCrash&) {
                    }
                    fs.Reset();
                    OpenJournaled(path).reset();  // recovery
                    const auto got = Contents(path);
                    ASSERT_TRUE(got == before || got == after)
                        << "seed " << seed << " op " << int(op) << " point " << n << " mode "
                        << int(mode);
                    // Put the state before back for the next point.
                    auto h = FileSystem().Open(path, TFileAccess::ReadWrite, TDisposition::OpenAlways);
                    h->WriteAt(before.data(), before.size(), 0);
                    h->SetSize(before.size());
                    h->Sync();
                }
            }
        }
        // The next seed starts from this seed's result.
        fs.Reset();
        auto h = FileSystem().Open(path, TFileAccess::ReadWrite, TDisposition::OpenAlways);
        h->WriteAt(after.data(), after.size(), 0);
        h->SetSize(after.size());
        h->Sync();
    }
    fs.Reset();
    SetFileSystem(nullptr);
}

TEST(JournaledFile, SyncsPerCommitAndTheJournalStaysIdleForTheNextSession) {
    TTestTempDir dir;
    const std::string path = dir.File("db");
    {
        std::vector<uint8_t> bytes(10000, 7);
        auto inner = FileSystem().Open(path, TFileAccess::ReadWrite, TDisposition::OpenAlways);
        inner->WriteAt(bytes.data(), bytes.size(), 0);
        inner->Sync();
    }
    auto session = [&] {
        return std::make_unique<TJournaledFile>(
            FileSystem().Open(path, TFileAccess::ReadWrite, TDisposition::OpenAlways), JournalPathOf(path));
    };
    {
        auto f = session();
        f->Sync();
        EXPECT_EQ(f->SyncCount(), 0u);  // nothing to commit
        std::vector<uint8_t> same(300, 7);
        f->WriteAt(same.data(), same.size(), 4000);
        f->Sync();
        EXPECT_EQ(f->SyncCount(), 0u);  // written back as it was
        EXPECT_FALSE(FileSystem().Exists(JournalPathOf(path)));
        f->WriteAt("one", 3, 5000);
        f->Sync();
        // Journal, its new directory entry, the file.
        EXPECT_EQ(f->SyncCount(), 3u);
        EXPECT_EQ(kIdleJournal, JournalText(path));
        f->WriteAt("two", 3, 100);
        f->Sync();
        // The journal of this session is listed already.
        EXPECT_EQ(f->SyncCount(), 5u);
    }
    EXPECT_EQ(kIdleJournal, JournalText(path));
    {
        // A later session takes the idle journal as it is: two syncs a commit.
        auto f = session();
        f->WriteAt("three", 5, 9000);
        f->Sync();
        EXPECT_EQ(f->SyncCount(), 2u);
    }
    EXPECT_EQ(kIdleJournal, JournalText(path));
    {
        // An empty journal (its maker died before writing it) may not be
        // listed yet: it is made anew, and its entry synced.
        FileSystem().Open(JournalPathOf(path), TFileAccess::ReadWrite, TDisposition::CreateAlways);
        auto f = session();
        f->WriteAt("four", 4, 9500);
        f->Sync();
        EXPECT_EQ(f->SyncCount(), 3u);
    }
    auto c = Contents(path);
    EXPECT_EQ(std::string(c.begin() + 5000, c.begin() + 5003), "one");
    EXPECT_EQ(std::string(c.begin() + 100, c.begin() + 103), "two");
    EXPECT_EQ(std::string(c.begin() + 9000, c.begin() + 9005), "three");
    EXPECT_EQ(std::string(c.begin() + 9500, c.begin() + 9504), "four");
    EXPECT_FALSE(test::HasLeftoverJournal(path));
}

// The state a crash can leave when the emptying of the journal did not reach
// the disk (or the file's sync failed after all its writes got through): a
// complete journal beside a file that holds the whole commit. The open must
// keep the commit; once any committed page differs, it must undo it.
TEST(JournaledFile, JournalOutlivingItsCommitKeepsTheCommit) {
    TTestTempDir dir;
    const std::string path = dir.File("db");
    const std::string journal = JournalPathOf(path);
    TFaultFileSystem fs;
    SetFileSystem(&fs);
    std::vector<uint8_t> before, after, leftJournal;
    {
        auto f = OpenJournaled(path);
        Session(*f, 5);
    }
    before = Contents(path);
    fs.Reset();
    {
        auto f = OpenJournaled(path);
        Session(*f, 6);
    }
    after = Contents(path);
    ASSERT_NE(before, after);
    for (int damage = 0; damage < 2; ++damage) {
        SCOPED_TRACE(damage);
        fs.Reset();
        {
            auto h = FileSystem().Open(path, TFileAccess::ReadWrite, TDisposition::OpenAlways);
            h->WriteAt(before.data(), before.size(), 0);
            h->SetSize(before.size());
            h->Sync();
        }
        fs.Reset();
        {
            // The journal's sync is the first, the file's the second.
            auto f = OpenJournaled(path);
            fs.FailAt(TFaultOp::Sync, 2);
            EXPECT_THROW(Session(*f, 6), EPlatformError);
            // A failed commit is not retried over a file it half changed.
            EXPECT_THROW(f->Sync(), EPlatformError);
        }
        fs.Reset();
        ASSERT_TRUE(FileSystem().Exists(journal));
        ASSERT_GT(Contents(journal).size(), 0u);
        ASSERT_EQ(Contents(path), after);
        if (damage) {
            auto h = FileSystem().Open(path, TFileAccess::ReadWrite, TDisposition::OpenExisting);
            std::vector<uint8_t> b = after;
            // Some byte the commit wrote.
            size_t at = 0;
            while (at < b.size() && (at >= before.size() || b[at] == before[at])) ++at;
            ASSERT_LT(at, b.size());
            uint8_t x = uint8_t(b[at] ^ 0x5A);
            h->WriteAt(&x, 1, at);
            h->Sync();
        }
        OpenJournaled(path).reset();  // recovery
        EXPECT_FALSE(FileSystem().Exists(journal));
        EXPECT_EQ(Contents(path), damage ? before : after);
    }
    fs.Reset();
    SetFileSystem(nullptr);
}

// A writer killed after writing its commit but before syncing it leaves a
// commit that looks complete, through the page cache only. Both roads that
// deal with its journal (a writer's open, a reader's repair) keep the commit
// and must sync the database before the journal goes: when that sync fails
// the journal stays, and a power loss after the repair finds the commit on
// disk.
TEST(JournaledFile, CompleteLookingCommitIsSyncedBeforeItsJournalGoes) {
    TTestTempDir dir;
    const std::string path = dir.File("db");
    const std::string journal = JournalPathOf(path);
    TFaultFileSystem fs;
    SetFileSystem(&fs);
    {
        auto f = OpenJournaled(path);
        Session(*f, 5);
    }
    const std::vector<uint8_t> before = Contents(path);
    const std::function<void()> roads[] = {[&] { OpenJournaled(path).reset(); },
                                           [&] {
                                               TRequestWait wait({0, 0});
                                               RecoverDatabase(path, wait);
                                           }};
    for (const auto& road : roads) {
        fs.Reset();
        {
            auto h = FileSystem().Open(path, TFileAccess::ReadWrite, TDisposition::OpenAlways);
            h->WriteAt(before.data(), before.size(), 0);
            h->SetSize(before.size());
        }
        fs.Reset();
        {
            // The journal's sync is the first, the database's the second.
            auto f = OpenJournaled(path);
            fs.CrashAt(TFaultOp::Sync, 2, TCrashMode::Kill);
            EXPECT_THROW(Session(*f, 6), ESimulatedCrash);
        }
        fs.Restart();
        const std::vector<uint8_t> after = Contents(path);
        ASSERT_NE(after, before);
        ASSERT_GT(Contents(journal).size(), 0u);

        fs.FailAt(TFaultOp::Sync, 1);
        EXPECT_THROW(road(), EPlatformError);
        EXPECT_TRUE(FileSystem().Exists(journal));

        road();
        EXPECT_FALSE(FileSystem().Exists(journal));
        fs.Crash(TCrashMode::Drop);
        fs.Reset();
        EXPECT_FALSE(FileSystem().Exists(journal));
        EXPECT_TRUE(Contents(path) == after);
    }
    fs.Reset();
    SetFileSystem(nullptr);
}

// Puts bytes in place of the file at path as a restore does: a new file,
// renamed over it. Opens of the old file keep the old one.
void ReplaceOnDisk(const std::string& path, const std::vector<uint8_t>& bytes) {
    {
        auto f = RealFileSystem().Open(path + ".new", TFileAccess::ReadWrite, TDisposition::CreateAlways);
        f->WriteAt(bytes.data(), bytes.size(), 0);
    }
    std::filesystem::rename(path + ".new", path);
}

// The journal names the file its commit was made in (a block after its
// checks: "TLVX-DB", the inode). Left by a writer killed in its commit, with
// the commit torn, it rolls that file back, also without the block, as
// programs before it wrote it; a database renamed over that file is left
// as it is, with a line. A commit into a file renamed over since its open
// writes nothing.
TEST(JournaledFile, AJournalRepairsOnlyTheFileItWasWrittenFor) {
    TTestTempDir dir;
    const std::string path = dir.File("db"), journal = JournalPathOf(path);
    TFaultFileSystem fs;
    SetFileSystem(&fs);
    {
        auto f = OpenJournaled(path);
        Session(*f, 5);
    }
    const std::vector<uint8_t> before = Contents(path);
    auto killMidCommit = [&] {
        fs.Reset();
        {
            auto f = OpenJournaled(path);
            fs.CrashAt(TFaultOp::Sync, 2, TCrashMode::Kill);  // the journal's sync is the first
            EXPECT_THROW(Session(*f, 6), ESimulatedCrash);
        }
        fs.Reset();
        std::vector<uint8_t> b = Contents(path);
        size_t at = 0;
        while (at < b.size() && at < before.size() && b[at] == before[at]) ++at;
        ASSERT_LT(at, b.size());
        const uint8_t x = uint8_t(b[at] ^ 0x5A);  // a byte of the commit lost: torn
        FileSystem().Open(path, TFileAccess::ReadWrite, TDisposition::OpenExisting)->WriteAt(&x, 1, at);
        fs.Reset();
    };
    killMidCommit();
    std::vector<uint8_t> hot = Contents(journal);
    ASSERT_GT(hot.size(), 20u);
    const std::vector<uint8_t> block(hot.end() - 20, hot.end());
    EXPECT_EQ(std::string(block.begin(), block.begin() + 8), std::string("TLVX-DB\0", 8));
    EXPECT_EQ(GetU64(&block[8]), FileSystem().IdentityOf(path).inode);
    {
        auto old = FileSystem().Open(journal, TFileAccess::ReadWrite, TDisposition::OpenExisting);
        old->SetSize(hot.size() - 20);
    }
    OpenJournaled(path).reset();
    EXPECT_EQ(Contents(path), before);

    killMidCommit();
    const std::vector<uint8_t> torn = Contents(path);
    hot = Contents(journal);
    SetFileSystem(nullptr);
    ReplaceOnDisk(path, torn);
    test::TErrorLineCapture lines;
    OpenJournaled(path).reset();
    EXPECT_EQ(Contents(path), torn);
    EXPECT_EQ(Contents(journal), hot);
    EXPECT_NE(lines.Text().find("was written for another file than the database"), std::string::npos)
        << lines.Text();

    auto held = OpenJournaled(path);
    held->WriteAt("new", 3, 0);
    ReplaceOnDisk(path, before);
    EXPECT_THROW(held->Sync(), EFileReplaced);
    held.reset();
    EXPECT_EQ(Contents(path), before);
    EXPECT_EQ(Contents(journal), hot);
}

// A journal as its bytes lie on disk: the commit of "abcd" over "ABCD" at
// the start of an 8-byte database, whose check the file does not pass
// (header, one record, one check), then its block naming inode.
std::vector<uint8_t> HandMadeJournal(uint64_t inode) {
    const std::string golden("TLVX-JOURNAL-2\0\0" "\x08\0\0\0\0\0\0\0" "\x08\0\0\0\0\0\0\0" "\x01\0\0\0" "\x01\0\0\0"
                             "\xDC\xC8\x55\xA1" "\0\0\0\0\0\0\0\0" "\x04\0\0\0" "ABCD" "\xCD\x52\x40\x6B"
                             "\0\0\0\0\0\0\0\0" "\x08\0\0\0" "\xEF\xCD\xAB\x89\x67\x45\x23\x01" "\x17\x6B\x09\xF7",
                             88);
    std::vector<uint8_t> j(golden.begin(), golden.end());
    j.resize(108);
    std::memcpy(&j[88], "TLVX-DB", 8);
    PutU64(&j[96], inode);
    uint32_t crc = GetU32(&j[40]);
    UpdateCrc32(crc, &j[88], 16);
    PutU32(&j[104], crc);
    return j;
}

// The block that names the database must be whole, and the journal's end,
// or the journal was never synced: its commit never reached the file, which
// stays as it is. Read as a journal from before the block, a torn one would
// roll back whatever file the path names.
TEST(JournaledFile, ATornBlockMakesAJournalIncomplete) {
    TTestTempDir dir;
    const std::string path = dir.File("db"), journal = JournalPathOf(path);
    const std::function<void(std::vector<uint8_t>&)> tears[] = {
        [](auto&) {},  // whole: the control, rolled back
        [](auto& j) { j.back() ^= 0x40; },
        [](auto& j) { j.resize(100); },
        [](auto& j) { j.push_back('x'); },
    };
    for (const auto& tear : tears) {
        SCOPED_TRACE(&tear - tears);
        FileSystem().Open(path, TFileAccess::ReadWrite, TDisposition::CreateAlways)->WriteAt("abcdEFGH", 8, 0);
        std::vector<uint8_t> bytes = HandMadeJournal(FileSystem().IdentityOf(path).inode);
        tear(bytes);
        FileSystem().Open(journal, TFileAccess::ReadWrite, TDisposition::CreateAlways)
            ->WriteAt(bytes.data(), bytes.size(), 0);
        OpenJournaled(path).reset();
        const std::vector<uint8_t> left = Contents(path);
        EXPECT_EQ(std::string(left.begin(), left.end()), &tear == tears ? "ABCDEFGH" : "abcdEFGH");
        EXPECT_FALSE(FileSystem().Exists(journal));
    }
}

// Where a file may come back under another inode number (FUSE, SMB/CIFS) a
// journal names no file: the next open judges a killed commit's journal
// against the file its path names, and keeps the complete commit.
TEST(JournaledFile, WhereInodeNumbersDoNotLastAJournalIsJudgedForTheFileItsPathNames) {
    TTestTempDir dir;
    const std::string path = dir.File("db"), journal = JournalPathOf(path);
    TFaultFileSystem fs;
    SetFileSystem(&fs);
    Session(*OpenJournaled(path, 1), 5);
    {
        auto f = OpenJournaled(path, 2);
        fs.CrashAt(TFaultOp::Sync, 2, TCrashMode::Kill);  // the journal's sync is the first
        EXPECT_THROW(Session(*f, 6), ESimulatedCrash);
    }
    fs.Reset();
    const std::vector<uint8_t> hot = Contents(journal);
    EXPECT_EQ(std::string(hot.end() - 20, hot.end()).find("TLVX-DB"), std::string::npos);
    OpenJournaled(path, 3).reset();
    EXPECT_FALSE(FileSystem().Exists(journal));
    fs.Reset();
    SetFileSystem(nullptr);
}

}  // namespace
}  // namespace tlvx
