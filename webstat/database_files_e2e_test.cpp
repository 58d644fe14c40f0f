// Both programs as CGI processes on one counter database: files in its place
// that are no files of ours, and the order in which hits and report pages
// get the database. Every run has a deadline, so that a program that hangs
// fails the test instead of holding it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <tuple>
#include <thread>

#include "model/counter2.h"
#include "platform/file.h"
#include "platform/share_gate.h"
#include "platform/testing/lighttpd.h"
#include "platform/testing/proc_locks.h"
#include "platform/testing/run_program.h"
#include "platform/testing/temp_dir.h"
#include "store/journaled_file.h"
#include "webstat/testing/page_parts.h"

namespace tlvx {
namespace {

namespace fs = std::filesystem;

constexpr int kDeadlineMs = 20000;

size_t Lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

class DatabaseFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Open to other users: one case runs the programs as nobody.
        fs::permissions(dir_.Path(), fs::perms(0755));
        for (const char* name : {"tlvxcount", "tlvxstat"}) {
            const std::string to = dir_.File(name);
            fs::copy_file(name == std::string("tlvxcount") ? TLVX_TLVXCOUNT : TLVX_TLVXSTAT, to);
            fs::permissions(to, fs::perms(0755));
        }
        fs::create_directories(Data());
        fs::permissions(Data(), fs::perms(0777));
        test::WriteWholeFile(Conf(), "<Base:7>\nDataBaseName=" + Database() + "\n</Base>\n");
        const test::TProgramRun install =
            test::RunProgram({dir_.File("tlvxcount"), "-INSTALL", "7"}, {"PATH=/usr/bin:/bin"}, kDeadlineMs);
        ASSERT_NE(std::string::npos, install.Out.find("successfully created")) << install.Err;
    }
    std::string Data() const { return dir_.File("data"); }
    std::string Database() const { return Data() + "/seven.orv"; }
    std::string Conf() const { return dir_.File("tlvx2.conf"); }

    // One request of program with query, as the web server starts it; as
    // the user nobody when asked, and the test runs as root; under umask 077
    // when asked.
    test::TProgramRun Run(const std::string& program, const std::string& query, bool asNobody = false,
                          bool umask077 = false) {
        std::vector<std::string> args{dir_.File(program)};
        if (umask077) args.insert(args.begin(), {"/bin/sh", "-c", "umask 077 && exec \"$0\""});
        if (asNobody && ::geteuid() == 0)
            args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        return test::RunProgram(args,
                                {"GATEWAY_INTERFACE=CGI/1.1", "REQUEST_METHOD=GET", "QUERY_STRING=" + query,
                                 "REMOTE_ADDR=127.0.0.1", "SCRIPT_NAME=/cgi-bin/" + program,
                                 "HTTP_HOST=www.example.com"},
                                kDeadlineMs);
    }
    test::TProgramRun Hit(bool asNobody = false) { return Run("tlvxcount", "id=7&node=main", asNobody); }
    test::TProgramRun Page(bool asNobody = false) { return Run("tlvxstat", "id=7&page=main", asNobody); }

    int32_t StoredHits() {
        Ref<ICounter2> counter;
        OpenCounter2(Database(), counter, TSkinStreams{}, true, "");
        return counter ? counter->GetSettings().TotalHits : -1;
    }

    TTestTempDir dir_;
};

void ExpectOneLineNaming(const test::TProgramRun& run, const std::string& file) {
    EXPECT_FALSE(run.TimedOut);
    EXPECT_EQ(0, run.ExitCode);
    EXPECT_EQ(1u, Lines(run.Err)) << run.Err;
    EXPECT_NE(std::string::npos, run.Err.find(file)) << run.Err;
}

// A hit on a database it cannot get is answered with the pixel, a page with
// the notice; each says why on stderr, in one line that names the file.
void ExpectAnsweredWithoutTheDatabase(const test::TProgramRun& hit, const test::TProgramRun& page,
                                      const std::string& file) {
    ExpectOneLineNaming(hit, file);
    EXPECT_NE(std::string::npos, hit.Out.find("Content-Type: image/gif")) << hit.Out.substr(0, 200);
    ExpectOneLineNaming(page, file);
    EXPECT_NE(std::string::npos, page.Out.find("No statistics yet"));
}

struct THostileCase {
    const char* Name;
    std::function<std::string(DatabaseFiles&)> Make;  // returns the file the lines must name
};

int MakePipe(const std::string& path) {
    fs::remove(path);
    return ::mkfifo(path.c_str(), 0666);
}

TEST_F(DatabaseFiles, NoFileOfOursInPlaceHangsOrPassesInSilence) {
    const std::string journal = JournalPathOf(Database()), gate = GatePathOf(Database());
    const std::string marker = Database() + "-install";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"database", Database()}, {"journal", journal}, {"gate", gate}, {"install marker", marker}};
    for (const auto& [name, path] : cases) {
        SCOPED_TRACE(name + " is a named pipe");
        const std::string keep = path + ".kept";
        if (fs::exists(path)) fs::rename(path, keep);
        ASSERT_EQ(0, MakePipe(path));
        ExpectAnsweredWithoutTheDatabase(Hit(), Page(), path);
        fs::remove(path);
        if (fs::exists(keep)) fs::rename(keep, path);
    }
    {
        SCOPED_TRACE("journal is a directory");
        fs::remove(journal);
        fs::create_directory(journal);
        ExpectAnsweredWithoutTheDatabase(Hit(), Page(), journal);
        fs::remove(journal);
    }
    {
        SCOPED_TRACE("database is a loop of links");
        fs::rename(Database(), Database() + ".kept");
        fs::create_symlink(Database() + ".b", Database());
        fs::create_symlink(Database(), Database() + ".b");
        ExpectAnsweredWithoutTheDatabase(Hit(), Page(), Database());
        fs::remove(Database());
        fs::remove(Database() + ".b");
        fs::rename(Database() + ".kept", Database());
    }
    {
        SCOPED_TRACE("data folder that may not be searched");
        fs::permissions(Data(), fs::perms(0700));  // root's, and nobody runs the programs
        if (::geteuid() != 0) fs::permissions(Data(), fs::perms::none);
        ExpectAnsweredWithoutTheDatabase(Hit(true), Page(true), Database());
        fs::permissions(Data(), fs::perms(0777));
    }
    {
        SCOPED_TRACE("configuration and access list are named pipes");
        ASSERT_EQ(0, MakePipe(dir_.File(".tlvx2access")));
        const test::TProgramRun refused = Page();
        ExpectOneLineNaming(refused, dir_.File(".tlvx2access"));
        EXPECT_NE(std::string::npos, refused.Out.find("Status: 403"));
        fs::remove(dir_.File(".tlvx2access"));
        const std::string conf = test::ReadWholeFile(Conf());
        ASSERT_EQ(0, MakePipe(Conf()));
        ExpectAnsweredWithoutTheDatabase(Hit(), Page(), Conf());
        fs::remove(Conf());
        test::WriteWholeFile(Conf(), conf);
    }
    // Nothing was counted, nothing was harmed: the next hit counts.
    EXPECT_EQ(0, StoredHits());
    const test::TProgramRun hit = Hit();
    EXPECT_EQ("", hit.Err);
    EXPECT_EQ(1, StoredHits());
}

// A database that is not there, as a site owner gets it wrong: each program
// names the file, says it does not exist and what makes it, in one line:
// the console command for a configured id, the missing block for another.
TEST_F(DatabaseFiles, AMissingDatabaseIsNamedWithWhatMakesIt) {
    auto expectMissing = [&](const std::string& id, const std::string& hitFile, const std::string& pageFile,
                             const std::string& hitAdvice, const std::string& pageAdvice) {
        SCOPED_TRACE(id);
        const test::TProgramRun hit = Run("tlvxcount", "id=" + id + "&node=main"), page = Run("tlvxstat", "id=" + id);
        EXPECT_NE(std::string::npos, hit.Out.find("Content-Type: image/gif"));
        EXPECT_NE(std::string::npos, page.Out.find("No statistics yet"));
        for (const auto& [run, file, advice] : {std::tuple{&hit, hitFile, hitAdvice},
                                                std::tuple{&page, pageFile, pageAdvice}}) {
            ExpectOneLineNaming(*run, file);
            EXPECT_NE(std::string::npos, run->Err.find(file + " does not exist")) << run->Err;
            EXPECT_EQ(run->Err.size() - advice.size() - 1, run->Err.find(advice)) << run->Err;
        }
    };
    const std::string typo = Data() + "/sevn.orv";
    test::WriteWholeFile(Conf(), "<Base:7>\nDataBaseName=" + typo + "\n</Base>\n");
    expectMissing("7", typo, typo, "; to create it run: " + dir_.File("tlvxcount") + " -INSTALL 7",
                  "; to create it run: " + dir_.File("tlvxstat") + " -install 7");
    test::WriteWholeFile(Conf(), "<Base:7>\nDataBaseName=\n</Base>\n");
    for (const test::TProgramRun& run : {Hit(), Page()}) {
        EXPECT_EQ(1u, Lines(run.Err));
        EXPECT_NE(std::string::npos, run.Err.find("block of id 7 names no counter database")) << run.Err;
    }
    // No block for the id: the block is what it lacks. An install would make
    // the file beside the program, which the other program does not read.
    const std::string block = "(the configuration has no block for id 8, so the file beside the program is used); "
                              "to count this id, add a block for it to tlvx2.conf beside the program";
    expectMissing("8", dir_.File("tlvxcount.orv"), dir_.File("tlvxstat.orv"), block, block);
    EXPECT_FALSE(fs::exists(dir_.File("tlvxcount.orv")) || fs::exists(dir_.File("tlvxstat.orv")) || fs::exists(typo));

    // An id that is no plain word gets no command, configured or not, and
    // is shown with nothing in it that a shell or a terminal would act on.
    test::WriteWholeFile(Conf(), "<Base:my site;ls>\nDataBaseName=" + typo + "\n</Base>\n");
    const std::pair<std::string, std::string> hostile[] = {
        {"my%20site%3Bls", "my\\x20site\\x3bls (shown escaped: no command"},
        {"with%20space%3Brm%20-rf", "with\\x20space\\x3brm\\x20-rf, so the file beside"},
        {"%24(reboot)%60id%60%7C%22%27",
         "\\x24\\x28reboot\\x29\\x60id\\x60\\x7c\\x22\\x27, so the file beside"},
        {"%0D%0Awarning:%20forged%1B[31m%5C" + std::string(6000, 'x'),
         "\\x0d\\x0awarning\\x3a\\x20forged\\x1b\\x5b31m...[cut, 6023 bytes], so the file beside"}};
    for (const auto& [id, shown] : hostile) {
        for (const char* program : {"tlvxcount", "tlvxstat"}) {
            SCOPED_TRACE(std::string(program) + " " + shown);
            const test::TProgramRun run = Run(program, "id=" + id);
            ASSERT_EQ(1u, Lines(run.Err)) << run.Err.substr(0, 300);
            EXPECT_LT(run.Err.size(), 400u);
            EXPECT_NE(std::string::npos, run.Err.find(" id " + shown)) << run.Err;
            EXPECT_EQ(std::string::npos, run.Err.find("INSTALL")) << run.Err;
            EXPECT_EQ(std::string::npos, run.Err.find("-install")) << run.Err;
        }
    }
    // Where the database is there, nothing is said.
    test::WriteWholeFile(Conf(), "<Base:7>\nDataBaseName=" + Database() + "\n</Base>\n");
    EXPECT_EQ("", Hit().Err);
    EXPECT_EQ("", Page().Err);
    EXPECT_EQ(1, StoredHits());
}

// A hit that waits for a reader is served before a report page that comes
// after it: the page shows the hit.
TEST_F(DatabaseFiles, AHitQueuedBehindAReaderGoesBeforeALaterPage) {
    // A reader of a database too large for its copy: it holds the lock.
    auto reader = RealFileSystem().Open(Database(), TFileAccess::Read, TDisposition::OpenExisting);
    test::TProgramRun hit, page;
    std::thread hitter([&] { hit = Hit(); });
    const bool hitQueued = test::WaitUntilQueued(Database(), 1);
    std::thread viewer([&] { page = Page(); });
    const bool pageQueued = hitQueued && test::WaitUntilQueued(GatePathOf(Database()), 1);
    reader.reset();
    hitter.join();
    viewer.join();
    ASSERT_TRUE(hitQueued);
    ASSERT_TRUE(pageQueued) << "the later page did not wait at the gate";
    EXPECT_EQ("", hit.Err);
    EXPECT_EQ(1, StoredHits());
    const std::vector<std::string> cells = test::SummaryCells(page.Out);
    ASSERT_EQ(25u, cells.size()) << page.Err;
    EXPECT_EQ("1", cells[5]);  // total hits: the page read after the hit
}

// A database replaced on disk while hits run, as a restore or a deploy tool
// does it: copied under its shared lock and renamed over it, the rename under
// the exclusive lock or under no lock. Nothing is damaged. Under the lock
// every hit is stored; under none a hit that held the old file says its
// changes are lost (and the hits between the copy and the rename are in the
// file the rename put away, which is what renaming without the lock does).
TEST_F(DatabaseFiles, ADatabaseReplacedUnderLoadIsNeverDamaged) {
    auto replace = [&](bool locked) {
        TFileOptions wait;
        wait.lockWaitMs = 20000;
        auto held = RealFileSystem().Open(Database(), locked ? TFileAccess::ReadWrite : TFileAccess::Read,
                                          TDisposition::OpenExisting, wait);
        std::vector<uint8_t> bytes(size_t(held->Size()));
        held->ReadAt(bytes.data(), bytes.size(), 0);
        if (!locked) held.reset();
        RealFileSystem().Open(Database() + ".new", TFileAccess::ReadWrite, TDisposition::CreateAlways)
            ->WriteAt(bytes.data(), bytes.size(), 0);
        fs::rename(Database() + ".new", Database());
    };
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "renamed under the exclusive lock" : "renamed under no lock");
        const int32_t start = StoredHits();
        std::atomic<int> lost{0};
        std::vector<std::thread> hitters;
        for (int t = 0; t < 6; ++t)
            hitters.emplace_back([&] {
                for (int i = 0; i < 25; ++i) {
                    const test::TProgramRun hit = Hit();
                    const bool said = hit.Err.find("the run's changes are lost") != std::string::npos;
                    lost += said;
                    if (!said && hit.Err.find("was written for another file") == std::string::npos) {
                        EXPECT_EQ("", hit.Err);
                    }
                }
            });
        for (int i = 0; i < 4; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            replace(locked);
        }
        for (std::thread& t : hitters) t.join();
        const int32_t stored = StoredHits() - start;
        EXPECT_LE(stored + lost, 150);
        EXPECT_TRUE(!locked || stored == 150) << stored;
        const test::TProgramRun next = Hit();
        EXPECT_EQ("", next.Err.substr(0, next.Err.find("warning: the journal")));
        EXPECT_EQ(start + stored + 1, StoredHits());
    }
}

// The gate and journal that a root shell's hit makes under umask 077 get the
// database's owner and bits, so the web server's user (nobody here) goes on.
// An install run as root into that user's folder says the file is root's
// and how to give it back; the missing database's line names the user the
// install is to run as.
TEST_F(DatabaseFiles, FilesARootRunMakesAreTheWebServerUsersToo) {
    if (::geteuid() != 0) GTEST_SKIP() << "runs a program as root and as nobody";
    const std::string gate = GatePathOf(Database()), journal = JournalPathOf(Database());
    ASSERT_EQ(0, ::chown(Data().c_str(), 65534, 65534));
    ASSERT_EQ(0, ::chown(Database().c_str(), 65534, 65534));
    fs::remove(gate);
    fs::remove(journal);
    EXPECT_EQ("", Run("tlvxcount", "id=7&node=main", false, true).Err);
    struct stat database {}, made {};
    ASSERT_EQ(0, ::stat(Database().c_str(), &database));
    for (const std::string& file : {gate, journal}) {
        ASSERT_EQ(0, ::stat(file.c_str(), &made)) << file;
        EXPECT_EQ(65534u, made.st_uid) << file;
        EXPECT_EQ(database.st_mode & 0777, made.st_mode & 0777) << file;
    }
    EXPECT_EQ("", Hit(true).Err);
    EXPECT_EQ("", Page(true).Err);
    EXPECT_EQ(2, StoredHits());

    for (const std::string& file : {Database(), gate, journal}) fs::remove(file);
    const test::TProgramRun install =
        test::RunProgram({dir_.File("tlvxcount"), "-INSTALL", "7"}, {"PATH=/usr/bin:/bin"}, kDeadlineMs);
    EXPECT_NE(std::string::npos, install.Err.find("; it belongs to root")) << install.Err;
    EXPECT_NE(std::string::npos, install.Err.find("chown nobody:")) << install.Err;
    EXPECT_NE(std::string::npos, install.Err.find("runuser -u nobody -- " + dir_.File("tlvxcount") + " -INSTALL 7"))
        << install.Err;
    fs::remove(Database());
    EXPECT_NE(std::string::npos,
              Hit(true).Err.find("to create it run: runuser -u nobody -- " + dir_.File("tlvxcount") + " -INSTALL 7"));
}

// The owner of the data folder (nobody) plants links where the gate, the
// journal and the install marker go, to a root-only file outside it. A hit
// and an install run as root refuse each link with a line that names it; a
// gate hard-linked to the file serves as a gate. The file keeps its owner,
// bits and bytes.
TEST_F(DatabaseFiles, ARootRunNeitherGivesAwayNorCutsAFileALinkBesideTheDatabaseLeadsTo) {
    if (::geteuid() != 0) GTEST_SKIP() << "runs a program as root";
    const std::string secret = dir_.File("secret"), gate = GatePathOf(Database());
    const std::string marker = Database() + "-install", journal = JournalPathOf(Database());
    test::WriteWholeFile(secret, "root only\n");
    fs::permissions(secret, fs::perms(0600));
    ASSERT_EQ(0, ::chown(Data().c_str(), 65534, 65534));
    ASSERT_EQ(0, ::chown(Database().c_str(), 65534, 65534));
    for (const std::string& planted : {gate, journal, marker}) {
        fs::remove(planted);
        fs::create_symlink(secret, planted);
        const test::TProgramRun hit = Hit();
        ExpectOneLineNaming(hit, planted);
        EXPECT_NE(std::string::npos, hit.Err.find("a symbolic link")) << hit.Err;
        fs::remove(planted);
    }
    fs::remove(gate);
    ASSERT_EQ(0, ::link(secret.c_str(), gate.c_str()));
    EXPECT_EQ("", Hit().Err);
    EXPECT_EQ(1, StoredHits());

    for (const std::string& file : {Database(), gate, journal}) fs::remove(file);
    fs::create_symlink(secret, marker);
    const test::TProgramRun install =
        test::RunProgram({dir_.File("tlvxcount"), "-INSTALL", "7"}, {"PATH=/usr/bin:/bin"}, kDeadlineMs);
    EXPECT_NE(std::string::npos, install.Err.find("a symbolic link")) << install.Err;
    struct stat kept {};
    ASSERT_EQ(0, ::stat(secret.c_str(), &kept));
    EXPECT_EQ(0u, kept.st_uid);
    EXPECT_EQ(0600u, kept.st_mode & 07777);
    EXPECT_EQ("root only\n", test::ReadWholeFile(secret));
}

}  // namespace
}  // namespace tlvx
