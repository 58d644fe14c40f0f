// Both programs under Apache 2 with mod_cgi, which logs every piece a CGI
// program writes to standard error as an entry of its own: each warning of a
// misconfigured counter reaches the error log as one entry, whole.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/file_owner.h"
#include "platform/testing/apache.h"
#include "platform/testing/http_client.h"
#include "platform/testing/run_program.h"

namespace tlvx {
namespace {

constexpr int kDeadlineMs = 20000;
constexpr const char* kEntryMark = "AH01215: stderr from ";

class ApacheErrorLog : public ::testing::Test {
protected:
    void SetUp() override {
        server_.InstallCgi(TLVX_TLVXCOUNT, "tlvxcount");
        server_.InstallCgi(TLVX_TLVXSTAT, "tlvxstat");
        test::WriteWholeFile(Conf(), "<Base:7>\nDataBaseName=" + server_.Dir() + "/seven.orv\n</Base>\n");
        server_.Start();
    }
    std::string Conf() const { return server_.CgiDir() + "/tlvx2.conf"; }
    std::string AccessList() const { return server_.CgiDir() + "/.tlvx2access"; }

    // What program writes to standard error for query when run as Apache
    // runs it (as www-data under root), one line expected.
    std::string LineOf(const std::string& program, const std::string& query) {
        std::vector<std::string> args{server_.CgiDir() + "/" + program};
        if (::geteuid() == 0)
            args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=www-data", "--regid=www-data", "--clear-groups"});
        const test::TProgramRun run = test::RunProgram(
            args, {"GATEWAY_INTERFACE=CGI/1.1", "REQUEST_METHOD=GET", "QUERY_STRING=" + query,
                   "SCRIPT_NAME=/cgi-bin/" + program, "REMOTE_ADDR=127.0.0.1"},
            kDeadlineMs);
        EXPECT_EQ(1, std::count(run.Err.begin(), run.Err.end(), '\n')) << run.Err;
        return run.Err.substr(0, run.Err.find('\n'));
    }

    // The entries of program's standard error that Apache logs for one
    // request, taken once line's last words are in the log: mod_cgi may log
    // them after the reply went out.
    std::vector<std::string> EntriesOf(const std::string& program, const std::string& query, const std::string& line) {
        const size_t from = server_.ErrorLog().size();
        test::HttpGet(server_.Port(), "/cgi-bin/" + program + "?" + query);
        const std::string lastWords = line.substr(line.size() - std::min<size_t>(line.size(), 20));
        std::string log;
        for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
             std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
            log = server_.ErrorLog().substr(from);
            if (log.find(lastWords) != std::string::npos) break;
        }
        std::vector<std::string> entries;
        std::istringstream lines(log);
        for (std::string entry; std::getline(lines, entry);)
            if (entry.find(kEntryMark) != std::string::npos) entries.push_back(entry);
        return entries;
    }

    test::TApache server_;
};

TEST_F(ApacheErrorLog, EachWarningOfAMisconfiguredCounterIsOneWholeEntry) {
    struct TCase {
        const char* Name;
        std::function<void()> Misconfigure;
        const char* Program;
        std::string Says;  // a part of the line, to know it is the warning meant
    };
    // The install is to be run as the user the server runs the programs as.
    const std::string as = "runuser -u " + (::geteuid() == 0 ? std::string("www-data") : UserName(ProcessUser())) + " -- ";
    const std::vector<TCase> cases = {
        {"missing database", [] {}, "tlvxcount",
         "does not exist; to create it run: " + as + server_.CgiDir() + "/tlvxcount -INSTALL 7"},
        {"missing database", [] {}, "tlvxstat",
         "does not exist; to create it run: " + as + server_.CgiDir() + "/tlvxstat -install 7"},
        {"unreadable configuration", [&] { ::chmod(Conf().c_str(), 0); }, "tlvxcount",
         "warning: configuration " + Conf() + ": "},
        {"unreadable configuration", [] {}, "tlvxstat", "warning: configuration " + Conf() + ": "},
        {"unreadable access list",
         [&] {
             ::chmod(Conf().c_str(), 0644);
             test::WriteWholeFile(AccessList(), "7:alice\n");
             ::chmod(AccessList().c_str(), 0);
         },
         "tlvxstat", "access list " + AccessList() + " unreadable, every request refused: "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " seen by " + c.Program);
        c.Misconfigure();
        const std::string line = LineOf(c.Program, "id=7");
        ASSERT_NE(std::string::npos, line.find(c.Says)) << line;
        // As a server that logs no program's name shows it.
        EXPECT_EQ(0u, line.find(std::string(c.Program) + ": id 7: ")) << line;
        // Whether Apache reads a line in pieces depends on when it reads:
        // twenty requests each give it chances to.
        for (int request = 0; request < 20; ++request) {
            const std::vector<std::string> entries = EntriesOf(c.Program, "id=7", line);
            ASSERT_EQ(1u, entries.size()) << server_.ErrorLog();
            const std::string whole = kEntryMark + server_.CgiDir() + "/" + c.Program + ": " + line;
            EXPECT_EQ(entries[0].size() - whole.size(), entries[0].rfind(whole)) << entries[0] << "\n" << whole;
        }
    }
}

}  // namespace
}  // namespace tlvx
