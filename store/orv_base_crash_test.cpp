// Commits of the atom store on real files under simulated crashes at every
// write, sync and truncate (changes applied, dropped or torn), and under
// SIGKILL of a child process: every reopen shows the state before or after
// the commit and passes a full consistency check.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "platform/testing/crash_matrix.h"
#include "platform/testing/fault_file_system.h"
#include "platform/testing/pass_through_file.h"
#include "platform/testing/read_only_file_system.h"
#include "platform/testing/temp_dir.h"
#include "store/errors.h"
#include "store/journaled_file.h"
#include "store/orv_base_open.h"
#include "store/testing/chain_walk.h"
#include "store/testing/store_env.h"

namespace tlvx {
namespace {

// The single class id that every open in these tests passes in its class list.
const TGUID kClass{0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

// Everything Check records of one atom; two snapshots compare equal only when each atom's bytes,
// links and both reference counts match.
struct AtomState {
    std::string data;
    std::vector<uint32_t> links;
    int32_t linkRefs = 0, extRefs = 0;
    bool operator==(const AtomState&) const = default;
};
using StoreState = std::map<uint32_t, AtomState>;

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void WriteBytes(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Reads the 8 bytes at at as a little-endian number: the loop starts from the highest byte, so
// b[at+7] ends in the top byte and b[at] in the bottom one.
uint64_t Get64(const std::vector<uint8_t>& b, uint64_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | b[at + i];
    return v;
}
// Takes the low 32 bits of an 8-byte read, so at+8 must still lie inside b.
uint32_t Get32(const std::vector<uint8_t>& b, uint64_t at) { return uint32_t(Get64(b, at)); }

// Reads every atom; checks that links resolve, counts match the links, and
// no byte of the file is both free and used (or used twice).
StoreState Check(const std::string& path, TOpenMode mode = omOpen) {
    StoreState s;
    {
        auto base = OpenOrvBase(path, false, {kClass}, mode);
        Ref<IEnumAtoms> en = base->EnumAtoms(0);
        // Walks the handles of transaction 0, the root, recording each atom's data, links and
        // counts as stored.
        for (uint32_t h; (h = en->Next()) != 0;) {
            Ref<TAtom> a = base->OpenAtom(0, h, 3);
            AtomState st;
            st.data.resize(a->GetDataSize());
            a->Read(0, st.data.data(), uint32_t(st.data.size()));
            for (uint32_t i = 0; i < a->GetLinkCount(); ++i) st.links.push_back(a->GetLink(i));
            st.linkRefs = a->GetLinkRefs();
            st.extRefs = a->GetExternalRefs();
            s[h] = st;
        }
        // in counts, for each handle, how many link slots across the store point to it; a zero
        // slot is an empty link and is skipped.
        std::map<uint32_t, int32_t> in;
        for (auto& [h, a] : s)
            for (uint32_t l : a.links)
                if (l) {
                    EXPECT_TRUE(s.count(l)) << "link " << h << " -> " << l;
                    ++in[l];
                }
        // Atoms 1 and 2 carry one extra link reference each, the pin the store's constructor gives
        // a new file, so for them the expected count is incoming links plus one.
        for (auto& [h, a] : s) EXPECT_EQ(a.linkRefs, in[h] + (h <= 2 ? 1 : 0)) << h;
        // Space: atom tables, bodies and holes never overlap.
        auto& m = base->Manager();
        std::vector<uint8_t> b = ReadBytes(path);
        // The 8 bytes at offset 88 bound every used range from above in add.
        const uint64_t logical = Get64(b, 88);
        std::map<uint64_t, uint64_t> used;
        // add records [pos, pos+len) in used, a map from start to end, after checking that it
        // starts at byte 128 or later, ends within logical and overlaps neither neighbour.
        // Example: with {200:300} held, add(250, 10) finds no later start, and the earlier range's
        // end 300 exceeds 250, so the check fails.
        auto add = [&](uint64_t pos, uint64_t len) {
            if (!len) return;
            EXPECT_GE(pos, 128u);
            EXPECT_LE(pos + len, logical);
            auto next = used.lower_bound(pos);
            if (next != used.end()) {
                EXPECT_LE(pos + len, next->first) << pos;
            }
            if (next != used.begin()) {
                EXPECT_LE(std::prev(next)->second, pos) << pos;
            }
            used[pos] = pos + len;
        };
        // The chain summary lists the chains as they are, and its block is
        // space in use.
        if (auto stored = test::StoredChainSummary(b)) {
            EXPECT_EQ(stored->chains, test::WalkedChains(b));
            add(stored->position, stored->size);
        } else {
            // Without a stored summary the 8 bytes at offset 96 must be zero.
            EXPECT_EQ(Get64(b, 96), 0u);
        }
        // Follows the chain whose first position is stored at offset 24; each table's first 8
        // bytes hold the next position, 0 ending it. Table k takes 16 bytes plus 32 per entry,
        // 256<<k entries with k capped at 7: table 0 is 16+32*256 = 8208 bytes, and each table
        // from the eighth on holds 32768 entries.
        uint32_t k = 0;
        for (uint64_t t = Get64(b, 24); t; t = Get64(b, t), ++k)
            add(t, 16 + 32ull * (256u << std::min<uint32_t>(k, 7)));
        // The chain from offset 16 has tables of 256*(k+1) 16-byte entries after a 16-byte header,
        // so the second holds 512; each entry with a nonzero position at its byte 4 adds a range
        // whose length is the 32-bit value at its byte 12.
        k = 0;
        for (uint64_t t = Get64(b, 16); t; t = Get64(b, t), ++k) {
            const uint32_t cap = 256 * (k + 1);
            add(t, 16 + 16ull * cap);
            for (uint32_t i = 0; i < cap; ++i) {
                const uint64_t e = t + 16 + 16ull * i;
                if (Get64(b, e + 4)) add(Get64(b, e + 4), Get32(b, e + 12));
            }
        }
        // Each handle that is not free adds its body: the position is the little-endian 8 bytes at
        // entry byte 24, the length what the manager reports as allocated.
        for (uint32_t h = 1; h <= m.TotalCapacity(); ++h) {
            TEntryBytes e;
            m.ReadEntry(h, e);
            if (EntryIsFree(e)) continue;
            uint64_t bp = 0;
            for (int i = 7; i >= 0; --i) bp = bp << 8 | e[24 + i];
            add(bp, m.BodyAllocation(e));
        }
    }
    return s;
}

// Creates an atom in tr holding size copies of one letter (size 37 gives 37 'l' bytes, since 37 %
// 26 is 11), links slot 0 to link when that is nonzero, and adds one external reference so the
// atom stays referenced after the Ref closes it; returns the new handle.
uint32_t Make(TOrvBase& b, uint32_t tr, size_t size, uint32_t link = 0) {
    Ref<TAtom> a = b.CreateAtom(tr, 15);
    std::string d(size, char('a' + size % 26));
    a->Write(0, d.data(), uint32_t(d.size()));
    if (link) a->SetLink(0, link);
    a->AddExternalRefs(1);
    return a->GetHandle();
}

using Scenario = std::function<void(const std::string& path)>;

// The scenario name for which the test driver runs FillTables before the scenario.
constexpr const char* kNewTable = "a table and the chain summary";

// Builds the shared starting store in one committed transaction: 30 atoms of size i*37%300 (i = 4
// gives 148 bytes), where each i not divisible by 3 links to the atom made just before, then a
// chain of 21 atoms under atom 1.
void Populate(const std::string& path) {
    auto b = OpenOrvBase(path, false, {kClass}, omOpenOrCreate);
    uint32_t tr = b->StartTransaction(0);
    uint32_t prev = 0;
    for (int i = 0; i < 30; ++i) prev = Make(*b, tr, size_t(i * 37 % 300), i % 3 ? prev : 0);
    // A chain hanging off atom 1, held by nothing else.
    Ref<TAtom> root = b->OpenAtom(tr, 1, 15);
    Ref<TAtom> link = b->CreateAtom(tr, 15);
    root->SetLink(0, link->GetHandle());
    // Each round writes the current chain atom and moves to a new one linked from it; reassigning
    // link closes the previous atom, so every chain atom is referenced only by the link before it,
    // and the last one keeps an empty body.
    for (int i = 0; i < 20; ++i) {
        link->Write(0, "chain-link-body-data", 20);
        Ref<TAtom> a = b->CreateAtom(tr, 15);
        link->SetLink(0, a->GetHandle());
        link = a;
    }
    // Commit throws while atoms are open in tr, so the last chain atom and atom 1 are closed
    // first.
    link.reset();
    root->Close();
    b->Commit(tr);
}

// Three full atom tables and a hole table: the next atom appends a fourth
// atom table, and with it the chains are long enough for a summary.
void FillTables(const std::string& path) {
    auto b = OpenOrvBase(path, false, {kClass}, omOpen);
    uint32_t tr = b->StartTransaction(0);
    std::vector<uint32_t> bodies;
    // Four 40-byte atoms, two of whose bodies are freed by the second transaction.
    for (int i = 0; i < 4; ++i) bodies.push_back(Make(*b, tr, 40));
    // Makes 5-byte atoms until a handle reaches 256+512+1024 = 1792, the entry counts of the
    // tables sized 256<<k for k from 0 to 2 that Check walks.
    while (Make(*b, tr, 5) < 256 + 512 + 1024) {
    }
    b->Commit(tr);
    tr = b->StartTransaction(0);
    // Dropping the only external reference of the first and third bodies leaves them unreferenced;
    // the temporary Ref closes at the end of the statement, and once the commit reaches the root
    // they become garbage, freeing space between bodies still in use.
    for (uint32_t h : {bodies[0], bodies[2]}) b->OpenAtom(tr, h, 0)->AddExternalRefs(-1);
    b->Commit(tr);
}

// Built on first call; each entry pairs a name with a scenario that opens the store itself and,
// after the first, commits one top-level transaction over the Populate state.
const std::vector<std::pair<const char*, Scenario>>& Scenarios() {
    static const std::vector<std::pair<const char*, Scenario>> all = {
        {"new file", [](const std::string& p) { OpenOrvBase(p, false, {kClass}, omOpenOrCreate); }},
        {"small change",
         [](const std::string& p) {
             auto b = OpenOrvBase(p, false, {kClass}, omOpen);
             uint32_t tr = b->StartTransaction(0);
             // Atom 5 exists from Populate; the atom made next links to it, so 5 also gains a link
             // reference.
             Ref<TAtom> a = b->OpenAtom(tr, 5, 15);
             a->Write(0, "changed", 7);
             a->Close();
             Make(*b, tr, 10, 5);
             b->Commit(tr);
         }},
        {"growth",
         [](const std::string& p) {
             auto b = OpenOrvBase(p, false, {kClass}, omOpen);
             uint32_t tr = b->StartTransaction(0);
             // 300 atoms of 3000 to 3299 bytes force the file to grow.
             for (int i = 0; i < 300; ++i) Make(*b, tr, 3000 + i);
             b->Commit(tr);
         }},
        {"shrink",
         [](const std::string& p) {
             auto b = OpenOrvBase(p, false, {kClass}, omOpen);
             uint32_t tr = b->StartTransaction(0);
             for (uint32_t h = 3; h < 40; ++h) {
                 // Emptying the data and links of each existing atom drops its outgoing links,
                 // which can cascade into deleting atoms only those links held.
                 if (!b->AtomExists(tr, h)) continue;
                 Ref<TAtom> a = b->OpenAtom(tr, h, 15);
                 a->SetDataSize(0);
                 a->SetLinkCount(0);
             }
             b->Commit(tr);
         }},
        {kNewTable,
         [](const std::string& p) {
             auto b = OpenOrvBase(p, false, {kClass}, omOpen);
             uint32_t tr = b->StartTransaction(0);
             // Three more atoms on top of the FillTables state.
             for (int i = 0; i < 3; ++i) Make(*b, tr, 30);
             b->Commit(tr);
         }},
        {"garbage cascade",
         [](const std::string& p) {
             auto b = OpenOrvBase(p, false, {kClass}, omOpen);
             uint32_t tr = b->StartTransaction(0);
             // Emptying atom 1's links drops the only reference to the chain Populate hung there,
             // so the commit deletes its atoms one after another.
             Ref<TAtom> root = b->OpenAtom(tr, 1, 15);
             root->SetLinkCount(0);
             root->Close();
             for (uint32_t h = 3; h < 12; ++h) {
                 if (!b->AtomExists(tr, h)) continue;
                 Ref<TAtom> a = b->OpenAtom(tr, h, 0);
                 // Atoms without an external reference are skipped, so no count is driven below
                 // zero.
                 if (a->GetExternalRefs() == 0) continue;
                 a->AddExternalRefs(-1);
             }
             b->Commit(tr);
         }},
    };
    return all;
}

TEST(OrvBaseCrash, EveryCrashPointGivesBeforeOrAfter) {
    TTestTempDir dir(CrashMatrixScratchBase());
    const std::string path = dir.File("c.orv");
    // The journal path lets restore remove a leftover journal between cases.
    const std::string journal = JournalPathOf(ExpandFileName(path));
    TFaultFileSystem fs;
    for (const auto& [name, scenario] : Scenarios()) {
        SCOPED_TRACE(name);
        std::filesystem::remove(path);
        if (std::string(name) != "new file") Populate(path);
        if (std::string(name) == kNewTable) FillTables(path);
        // For "new file" the path was removed, so there is no start state and restore removes the
        // file instead of rewriting it.
        const bool existed = std::filesystem::exists(path);
        const std::vector<uint8_t> start = existed ? ReadBytes(path) : std::vector<uint8_t>{};
        const StoreState before = existed ? Check(path) : StoreState{};
        auto restore = [&] {
            std::filesystem::remove(journal);
            if (existed) WriteBytes(path, start);
            else std::filesystem::remove(path);
        };
        SetFileSystem(&fs);
        fs.Reset();
        // A clean run under the counting file system gives how many operations of each kind the
        // scenario makes; each becomes a crash point below.
        scenario(path);
        uint64_t points[kFaultOpKinds];
        for (int op = 0; op < kFaultOpKinds; ++op) points[op] = fs.Count(TFaultOp(op));
        fs.Reset();
        SetFileSystem(nullptr);
        const StoreState after = Check(path);
        // A scenario that left the state unchanged could not tell before from after.
        ASSERT_NE(before, after);
        int crashes = 0;
        for (int op = 0; op < kFaultOpKinds; ++op) {
            // Every point n of every operation kind is crashed in all three modes, each from the
            // restored start, with n*7+op passed as the seed.
            for (uint64_t n = 1; n <= points[op]; ++n) {
                for (TCrashMode mode : {TCrashMode::Apply, TCrashMode::Drop, TCrashMode::Tear}) {
                    restore();
                    SetFileSystem(&fs);
                    fs.Reset();
                    fs.CrashAt(TFaultOp(op), n, mode, uint32_t(n * 7 + op));
                    try {
                        scenario(path);
                    } catch (const ESimulatedCrash&) {
                    } catch (const std::exception&) {
                        // A crashed file system fails later operations too.
                    }
                    crashes += fs.Crashed();
                    fs.Reset();
                    SetFileSystem(nullptr);
                    // A crash during creation may leave no file at all, which counts as the state
                    // before.
                    if (!existed && !std::filesystem::exists(path)) continue;
                    StoreState got;
                    if (!existed) {
                        // Rolled back to the empty file that the creation
                        // started with: the next open creates it afresh.
                        TRequestWait wait({0, 0});
                        RecoverDatabase(path, wait);
                        if (std::filesystem::file_size(path) == 0) continue;
                    }
                    got = Check(path);
                    // Check reports problems through gtest expectations, so any failure stops here
                    // and names the case.
                    ASSERT_FALSE(::testing::Test::HasFailure())
                        << "op " << op << " point " << n << " mode " << int(mode);
                    ASSERT_TRUE(got == after || got == before || (!existed && got == after))
                        << "op " << op << " point " << n << " mode " << int(mode);
                }
            }
        }
        // At least one case must actually have crashed, or the loops proved nothing.
        EXPECT_GT(crashes, 0);
    }
}

// A commit killed at each of its writes and syncs, then the next process on
// the same file (a writer that commits, a writer that changes nothing, a
// reader), then a power loss at each write and sync of that process: every
// reopen passes the full check and holds the state before or after the killed
// commit, or either with the next writer's change.
TEST(OrvBaseCrash, KilledCommitThenNextProcessThenPowerLoss) {
    TTestTempDir dir(CrashMatrixScratchBase());
    const std::string path = dir.File("m.orv");
    Populate(path);
    const std::vector<uint8_t> start = ReadBytes(path);
    auto restore = [&] {
        std::filesystem::remove(JournalPathOf(ExpandFileName(path)));
        WriteBytes(path, start);
    };
    auto killed = Scenarios()[1].second;  // a small change
    // The next writer changes atom 7 and commits, so its change can be told apart from the killed
    // small change.
    auto writer = [&] {
        auto b = OpenOrvBase(path, false, {kClass}, omOpen);
        uint32_t tr = b->StartTransaction(0);
        Ref<TAtom> a = b->OpenAtom(tr, 7, 15);
        a->Write(0, "next", 4);
        a->Close();
        b->Commit(tr);
    };
    auto reader = [&] {
        auto b = OpenOrvBase(path, false, {kClass}, omReadOnly);
        Ref<IEnumAtoms> en = b->EnumAtoms(0);
        while (en->Next() != 0) {
        }
    };
    // The four accepted states: before and after the killed commit, each with and without the
    // writer's change, the writer running once on each starting point.
    const StoreState before = Check(path);
    writer();
    const StoreState beforeNext = Check(path);
    restore();
    killed(path);
    const StoreState after = Check(path);
    writer();
    const StoreState afterNext = Check(path);

    TFaultFileSystem fs;
    TCrashMatrix matrix(fs);
    matrix.restore = restore;
    matrix.first = [&] { killed(path); };
    matrix.AddNext("a writer", writer);
    matrix.AddNext("an open without change", [&] { OpenOrvBase(path, false, {kClass}, omOpen); });
    matrix.AddNext("a reader", reader);
    matrix.check = [&](const TCrashCase& c) {
        SCOPED_TRACE(c.Describe());
        // The next process must succeed whatever crash came before it.
        EXPECT_EQ(c.nextError, "");
        const StoreState got = Check(path);
        const bool wrote = c.next == "a writer";
        // A state holding the writer's change is accepted only when the next process was the
        // writer.
        EXPECT_TRUE(got == before || got == after ||
                    (wrote && (got == beforeNext || got == afterNext)));
        return !::testing::Test::HasFailure();
    };
    const TCrashMatrix::TStats stats = matrix.Run();
    EXPECT_FALSE(stats.stopped);
    // Requiring more than three kill points shows the killed commit was interrupted at several
    // places.
    EXPECT_GT(stats.killPoints, 3u);
}

// A reader that may not write reads a torn commit through its journal, as
// the repair will leave it, and leaves the repair to the next writer.
TEST(OrvBaseCrash, ReaderThatMayNotWriteReadsThroughALeftoverJournal) {
    TTestTempDir dir(CrashMatrixScratchBase());
    const std::string path = dir.File("r.orv");
    const std::string journal = JournalPathOf(ExpandFileName(path));
    Populate(path);
    const std::vector<uint8_t> start = ReadBytes(path);
    const StoreState before = Check(path);
    auto change = [&] {
        auto b = OpenOrvBase(path, false, {kClass}, omOpen);
        uint32_t tr = b->StartTransaction(0);
        // 40 atoms of 500 to 539 bytes give the commit many writes to tear.
        for (int i = 0; i < 40; ++i) Make(*b, tr, 500 + i);
        b->Commit(tr);
    };
    TFaultFileSystem fs;
    SetFileSystem(&fs);
    change();
    const uint64_t writes = fs.Count(TFaultOp::Write);
    fs.Reset();
    SetFileSystem(nullptr);
    const StoreState after = Check(path);
    int leftovers = 0;
    // Each write of the commit is torn in turn; only cases that leave a journal behind go on to
    // test the reader.
    for (uint64_t n = 1; n <= writes; ++n) {
        std::filesystem::remove(journal);
        WriteBytes(path, start);
        SetFileSystem(&fs);
        fs.Reset();
        fs.CrashAt(TFaultOp::Write, n, TCrashMode::Tear, uint32_t(n));
        try {
            change();
        } catch (const ESimulatedCrash&) {
        } catch (const std::exception&) {
        }
        fs.Reset();
        SetFileSystem(nullptr);
        if (!test::HasLeftoverJournal(path)) continue;
        ++leftovers;
        // The reader opens read-only through a read-only file system and must see a whole state,
        // before or after, while the journal stays in place.
        test::TReadOnlyFileSystem readOnly(RealFileSystem());
        SetFileSystem(&readOnly);
        const StoreState got = Check(path, omReadOnly);
        SetFileSystem(nullptr);
        ASSERT_FALSE(::testing::Test::HasFailure()) << "write " << n;
        EXPECT_TRUE(got == before || got == after) << "write " << n;
        // The reader changed nothing; the next writer's repair finds what it read.
        EXPECT_TRUE(std::filesystem::exists(journal)) << "write " << n;
        // A normal open repairs: it must show the state the reader saw and remove the journal.
        EXPECT_TRUE(Check(path) == got) << "write " << n;
        EXPECT_FALSE(std::filesystem::exists(journal)) << "write " << n;
    }
    EXPECT_GT(leftovers, 0);
}

TEST(OrvBaseCrash, KilledChildLeavesACommittedState) {
    TTestTempDir dir;
    const std::string path = dir.File("k.orv");
    Populate(path);
    // A fixed seed gives the same kill delays on every run.
    std::mt19937 rng(42);
    for (int round = 0; round < 12; ++round) {
        int committed[2];
        ASSERT_EQ(pipe(committed), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child commits forever: each commit sets every counter atom
            // to the same new number, so a torn commit would show two values.
            // It tells the parent of its first commit: before that the atoms
            // still hold their different first values.
            close(committed[0]);
            try {
                auto b = OpenOrvBase(path, false, {kClass}, omOpen, 10000);
                for (uint32_t v = 1;; ++v) {
                    uint32_t tr = b->StartTransaction(0);
                    for (uint32_t h = 3; h < 13; ++h) {
                        Ref<TAtom> a = b->OpenAtom(tr, h, 15);
                        // Commit v writes 50+v%300 bytes of digit v%10 to every counter atom (v =
                        // 1 gives 51 '1' bytes), so atoms of one commit are equal and those of
                        // neighbouring commits differ.
                        std::string d(50 + v % 300, char('0' + v % 10));
                        a->SetDataSize(0);
                        a->Write(0, d.data(), uint32_t(d.size()));
                    }
                    b->Commit(tr);
                    // Only the first commit signals; a failed pipe write ends the child with
                    // status 2.
                    if (v == 1 && write(committed[1], "c", 1) != 1) _exit(2);
                }
            } catch (...) {
            }
            // _exit skips the destructors and exit handlers the forked copy inherited from the
            // test process.
            _exit(1);
        }
        close(committed[1]);
        char c = 0;
        // Blocks until the first commit, or until the child exits and closes the pipe, in which
        // case read returns 0 and began is false.
        const bool began = read(committed[0], &c, 1) == 1;
        close(committed[0]);
        // A random wait of up to 80 ms lands the kill at varying points of later commits.
        if (began) usleep(rng() % 80000);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(began) << "the child ended before its first commit, status " << status;
        StoreState s = Check(path);
        ASSERT_FALSE(::testing::Test::HasFailure()) << "round " << round;
        std::string first;
        // Every counter atom must equal atom 3; a mixture would mean a commit was only partly
        // applied.
        for (uint32_t h = 3; h < 13; ++h) {
            const std::string& d = s[h].data;
            if (h == 3) first = d;
            ASSERT_EQ(d, first) << "round " << round << " atom " << h;
        }
    }
}

// A report that comes while a hit's commit is under way (its journal written,
// its database's sync slow) waits for that commit in line, once, shared: it
// never opens the database for writing, and reads the commit.
TEST(OrvBaseCrash, AReaderDuringACommitWaitsOnceAndNeverWrites) {
    TTestTempDir dir;
    const std::string path = dir.File("c.orv");
    const std::string journal = JournalPathOf(ExpandFileName(path));
    Populate(path);
    const StoreState before = Check(path);
    // Every open passes to the disk; the database's syncs take a while, and
    // the opens of it are listed.
    struct TWatched : IFileSystem {
        std::string path;
        int syncDelayMs = 0;
        std::vector<TFileAccess> opens;
        std::unique_ptr<IFile> Open(const std::string& p, TFileAccess access, TDisposition d,
                                    const TFileOptions& options) override {
            auto file = RealFileSystem().Open(p, access, d, options);
            // Only the database file is listed and slowed; the journal and other files pass
            // straight through.
            if (p != path) return file;
            opens.push_back(access);
            struct TSlow : test::TPassThroughFile {
                TSlow(std::unique_ptr<IFile> inner, int ms) : TPassThroughFile(std::move(inner)), ms(ms) {}
                void Sync() override {
                    usleep(useconds_t(ms) * 1000);
                    inner_->Sync();
                }
                int ms;
            };
            return std::make_unique<TSlow>(std::move(file), syncDelayMs);
        }
        bool Exists(const std::string& p) override { return RealFileSystem().Exists(p); }
        bool Remove(const std::string& p) override { return RealFileSystem().Remove(p); }
        void SyncDirectoryOf(const std::string& p) override { RealFileSystem().SyncDirectoryOf(p); }
        TFileIdentity IdentityOf(const std::string& p) override { return RealFileSystem().IdentityOf(p); }
    } watched;
    watched.path = path;
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // Set in the forked child only, so the parent's own opens of the database sync without
        // delay.
        watched.syncDelayMs = 1500;
        SetFileSystem(&watched);
        try {
            auto b = OpenOrvBase(path, false, {kClass}, omOpen);
            const uint32_t tr = b->StartTransaction(0);
            for (int i = 0; i < 20; ++i) Make(*b, tr, 700 + i);
            b->Commit(tr);
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    // The commit is under way once its journal is more than an idle one.
    for (int i = 0; i < 2000 && !(std::filesystem::exists(journal) && std::filesystem::file_size(journal) > 16);
         ++i)
        usleep(5000);
    // The loop above polls every 5 ms for at most 2000 rounds, 10 s in all; the reader then opens
    // the database through watched.
    SetFileSystem(&watched);
    const StoreState read = Check(path, omReadOnly);
    SetFileSystem(nullptr);
    int status = 0;
    waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // watched.opens lists only the parent's opens, since the child's entries stay in its own copy
    // after fork: exactly one, for reading.
    EXPECT_EQ(watched.opens, std::vector<TFileAccess>{TFileAccess::Read});
    EXPECT_FALSE(read == before) << "the reader did not wait for the commit";
    // A second read after the writer has exited must find the same state.
    EXPECT_TRUE(read == Check(path, omReadOnly));
}

}  // namespace
}  // namespace tlvx
