// Both programs' install from the console, run as a site owner runs it: the
// spec's line on standard output, one line on standard error that names the
// database file and, on failure, why, and an exit status that tells.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/testing/run_program.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/web_server.h"

namespace tlvx {
namespace {

namespace fs = std::filesystem;

class ConsoleInstall : public ::testing::Test {
protected:
    void SetUp() override {
        fs::permissions(dir_.Path(), fs::perms(0755));  // one case runs as nobody
        for (const char* name : {"tlvxcount", "tlvxstat"}) {
            fs::copy_file(name == std::string("tlvxcount") ? TLVX_TLVXCOUNT : TLVX_TLVXSTAT, dir_.File(name));
            fs::permissions(dir_.File(name), fs::perms(0755));
        }
        fs::create_directories(dir_.File("locked"));
        fs::permissions(dir_.File("locked"), fs::perms(0555));
        test::WriteWholeFile(dir_.File("empty.orv"), "");
        std::string conf;
        for (const auto& [id, file] : Blocks()) conf += "<Base:" + id + ">\nDataBaseName=" + file + "\n</Base>\n";
        test::WriteWholeFile(dir_.File("tlvx2.conf"), conf);
    }
    std::map<std::string, std::string> Blocks() const {
        return {{"7", dir_.File("seven.orv")},
                {"nofolder", dir_.File("no/such/x.orv")},
                {"underfile", dir_.File("tlvx2.conf/x.orv")},
                {"locked", dir_.File("locked/x.orv")},
                {"empty", dir_.File("empty.orv")}};
    }

    // "PROGRAM SWITCH ID" from the console; as nobody when asked and the
    // test runs as root, who may write anywhere.
    test::TProgramRun Install(const std::string& program, const std::string& install, const std::string& id,
                              bool asNobody = false) {
        std::vector<std::string> args{dir_.File(program), install, id};
        if (asNobody && ::geteuid() == 0)
            args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        return test::RunProgram(args, {"PATH=/usr/bin:/bin"}, 20000);
    }

    TTestTempDir dir_;
};

TEST_F(ConsoleInstall, SaysWhatItDidAndExitsNonZeroWhenNoDatabaseIsThere) {
    const struct {
        const char* Program;
        const char* Switch;
        const char* Done;
        const char* Failed;
    } programs[] = {{"tlvxcount", "-INSTALL", "Tallyvex2 DataBase successfully created!\n\n",
                     "Tallyvex DataBase NOT created!!!\n\n"},
                    {"tlvxstat", "-install", "Tallyvex2 DataBase successfully created!\n",
                     "Tallyvex2 DataBase NOT created!!!\n"}};
    const std::string seven = Blocks()["7"];
    for (const auto& p : programs) {
        SCOPED_TRACE(p.Program);
        fs::remove(seven);
        test::TProgramRun run = Install(p.Program, p.Switch, "7");
        EXPECT_EQ(0, run.ExitCode);
        EXPECT_EQ(p.Done, run.Out);
        EXPECT_EQ("install: created the counter database " + seven + "\n", run.Err);
        run = Install(p.Program, p.Switch, "7");
        EXPECT_EQ(0, run.ExitCode);
        EXPECT_EQ(p.Done, run.Out);
        EXPECT_EQ("install: the counter database " + seven + " is there already and was left as it was\n", run.Err);

        const std::pair<std::string, std::string> failures[] = {
            {"nofolder", " was not created: Error opening file \"" + Blocks()["nofolder"] +
                             "-install\": No such file or directory\n"},
            {"underfile", " was not created: Error opening file \"" + Blocks()["underfile"] +
                              "-install\": Not a directory\n"},
            {"locked", " was not created: Error opening file \"" + Blocks()["locked"] +
                           "-install\": Permission denied\n"}};
        for (const auto& [id, why] : failures) {
            SCOPED_TRACE(id);
            run = Install(p.Program, p.Switch, id, true);
            EXPECT_EQ(1, run.ExitCode);
            EXPECT_EQ(p.Failed, run.Out);
            EXPECT_EQ("error: install: the counter database " + Blocks()[id] + why, run.Err);
        }
        EXPECT_FALSE(fs::exists(dir_.File("no")));
        EXPECT_TRUE(fs::is_empty(dir_.File("locked")));

        // A file of 0 bytes, as a full disk or a touch leaves it: refused
        // with what to do, and left as it is.
        run = Install(p.Program, p.Switch, "empty");
        EXPECT_EQ(1, run.ExitCode);
        EXPECT_EQ(p.Failed, run.Out);
        EXPECT_EQ(0u, run.Err.find("error: install: " + Blocks()["empty"] + " exists and is not a counter database ("))
            << run.Err;
        const std::string advice = "); move it away and run the install again\n";
        EXPECT_EQ(run.Err.size() - advice.size(), run.Err.find(advice)) << run.Err;
        EXPECT_EQ(0u, fs::file_size(Blocks()["empty"]));
    }

    // The other program's spelling is the install road too: no page, and no
    // database beside the program.
    fs::remove(seven);
    const test::TProgramRun upper = Install("tlvxstat", "-INSTALL", "7");
    EXPECT_EQ(0, upper.ExitCode);
    EXPECT_EQ("Tallyvex2 DataBase successfully created!\n", upper.Out);
    EXPECT_TRUE(fs::exists(seven));
    EXPECT_FALSE(fs::exists(dir_.File("tlvxstat.orv")));
}

}  // namespace
}  // namespace tlvx
