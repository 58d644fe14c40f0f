// Both programs' install from the console, run as a site owner runs it: the
// console line as before, one line on standard error that names the
// database file and, on failure, why, and an exit status that tells.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "platform/testing/run_program.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/web_server.h"

namespace tlvx {
namespace {

namespace fs = std::filesystem;

TEST(ConsoleInstall, SaysWhatItDidAndExitsNonZeroWhenNoDatabaseIsThere) {
    TTestTempDir dir;
    fs::permissions(dir.Path(), fs::perms(0777));  // the programs run as nobody, and make files here
    const std::string seven = dir.File("seven.orv"), empty = dir.File("empty.orv");
    const std::tuple<std::string, std::string, std::string> failures[] = {  // id, file, why it cannot be made
        {"nofolder", dir.File("no/such/x.orv"), "No such file or directory"},
        {"underfile", dir.File("tlvx2.conf/x.orv"), "Not a directory"},
        {"locked", dir.File("locked/x.orv"), "Permission denied"}};
    std::string conf = "<Base:7>\nDataBaseName=" + seven + "\n</Base>\n";
    conf += "<Base:empty>\nDataBaseName=" + empty + "\n</Base>\n";
    for (const auto& [id, file, why] : failures) conf += "<Base:" + id + ">\nDataBaseName=" + file + "\n</Base>\n";
    test::WriteWholeFile(dir.File("tlvx2.conf"), conf);
    test::WriteWholeFile(empty, "");  // as a full disk or a touch leaves it
    fs::permissions(empty, fs::perms(0666));
    fs::create_directories(dir.File("locked"));
    fs::permissions(dir.File("locked"), fs::perms(0555));
    for (const char* name : {"tlvxcount", "tlvxstat"}) {
        fs::copy_file(name == std::string("tlvxcount") ? TLVX_TLVXCOUNT : TLVX_TLVXSTAT, dir.File(name));
        fs::permissions(dir.File(name), fs::perms(0755));
    }
    auto install = [&](const std::string& program, const std::string& how, const std::string& id) {
        std::vector<std::string> args{dir.File(program), how, id};
        if (::geteuid() == 0)
            args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        return test::RunProgram(args, {"PATH=/usr/bin:/bin"}, 20000);
    };

    for (const auto& [program, how, done, failed] :
         {std::tuple{"tlvxcount", "-INSTALL", "Tallyvex2 DataBase successfully created!\n\n",
                     "Tallyvex DataBase NOT created!!!\n\n"},
          std::tuple{"tlvxstat", "-install", "Tallyvex2 DataBase successfully created!\n",
                     "Tallyvex2 DataBase NOT created!!!\n"}}) {
        SCOPED_TRACE(program);
        fs::remove(seven);
        const std::string from = std::string(program) + ": ";
        for (const std::string& said : {from + "install: created the counter database " + seven + "\n",
                                         from + "install: the counter database " + seven +
                                             " is there already and was left as it was\n"}) {
            const test::TProgramRun run = install(program, how, "7");
            EXPECT_EQ(0, run.ExitCode);
            EXPECT_EQ(done, run.Out);
            EXPECT_EQ(said, run.Err);
        }
        for (const auto& [id, file, why] : failures) {
            const test::TProgramRun run = install(program, how, id);
            EXPECT_EQ(1, run.ExitCode);
            EXPECT_EQ(failed, run.Out);
            std::string said = from + "error: install: the counter database " + file;
            said += " was not created: Error opening file \"" + file + "-install\": " + why + "\n";
            EXPECT_EQ(said, run.Err);
        }
        const test::TProgramRun run = install(program, how, "empty");
        EXPECT_EQ(1, run.ExitCode);
        EXPECT_EQ(failed, run.Out);
        EXPECT_EQ(0u, run.Err.find(from + "error: install: " + empty + " exists and is not a counter database ("))
            << run.Err;
        EXPECT_TRUE(run.Err.ends_with("); move it away and run the install again\n")) << run.Err;
        EXPECT_EQ(0u, fs::file_size(empty));
    }
    EXPECT_FALSE(fs::exists(dir.File("no")));
    EXPECT_TRUE(fs::is_empty(dir.File("locked")));

    // The other program's spelling is the install road too: no page, and no
    // database beside the program.
    fs::remove(seven);
    const test::TProgramRun upper = install("tlvxstat", "-INSTALL", "7");
    EXPECT_EQ(0, upper.ExitCode);
    EXPECT_EQ("Tallyvex2 DataBase successfully created!\n", upper.Out);
    EXPECT_TRUE(fs::exists(seven));
    EXPECT_FALSE(fs::exists(dir.File("tlvxstat.orv")));
}

}  // namespace
}  // namespace tlvx
