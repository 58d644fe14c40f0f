#include "platform/error_line.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>

#include "platform/testing/error_line_capture.h"
#include "platform/text.h"

namespace tlvx {
namespace {

TEST(ErrorLineTest, ALineIsOneBoundedLineAndGoesToTheSink) {
    EXPECT_EQ("one  two three\n", ErrorLine("one\r\ntwo\rthree"));
    EXPECT_EQ("node \\x1b[2Ja\tb\\x7f\n", ErrorLine("node \x1b[2Ja\tb\x7f"));
    const std::string fits(kMaxErrorLineBytes - 1, 'y');
    EXPECT_EQ(fits + "\n", ErrorLine(fits));
    const std::string cut = ErrorLine("warning: " + std::string(10000, 'x'));
    EXPECT_EQ(kMaxErrorLineBytes, cut.size());
    EXPECT_EQ(cut.size() - 23, cut.find("x...[cut, 10009 bytes]\n"));
    // A cut falls before a UTF-8 character it would split ("\xd0\xb6" is
    // one), and anywhere in Windows-1251 text.
    EXPECT_EQ(cut.size() - 22, ErrorLine("a" + std::string(3 * kMaxErrorLineBytes, '\xd0')).find("..."));
    std::string cyrillic = "a";
    while (cyrillic.size() < kMaxErrorLineBytes) cyrillic += "\xd0\xb6";
    EXPECT_EQ(1u, ErrorLine(cyrillic).find("...") % 2);
    EXPECT_EQ(2u, Utf8CutLength("ab\xe2\x82\xac", 4));
    EXPECT_EQ(5u, Utf8CutLength("ab\xe2\x82\xac", 5));

    test::TErrorLineCapture capture;
    WriteErrorLine("first");
    WriteErrorLine("second\nhalf");
    EXPECT_EQ("first\nsecond half\n", capture.Text());
}

// Each line names its program and, while a request is served, its counter,
// escaped as any id in a line is; both count in the cut.
TEST(ErrorLineTest, ALineNamesItsProgramAndCounter) {
    SetErrorLineProgram("tlvxcount");
    EXPECT_EQ("tlvxcount: warning: w\n", ErrorLine("warning: w"));
    SetErrorLineCounterId("a b\n;rm");
    EXPECT_EQ("tlvxcount: id a\\x20b\\x0a\\x3brm: w\n", ErrorLine("w"));
    SetErrorLineCounterId("");
    EXPECT_EQ("tlvxcount: no id: w\n", ErrorLine("w"));
    EXPECT_TRUE(ErrorLine(std::string(5000, 'x')).ends_with("x...[cut, 5018 bytes]\n"));
    SetErrorLineCounterId(std::nullopt);
    SetErrorLineProgram("");
}

// Processes that write long lines to one pipe at once, as the requests of a
// web server do to its error log: every line arrives whole, never mixed with
// another's.
TEST(ErrorLineTest, LinesOfProcessesOnOnePipeArriveWhole) {
    int pipeEnds[2];
    ASSERT_EQ(0, ::pipe(pipeEnds));
    constexpr int kWriters = 4, kLines = 40;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::dup2(pipeEnds[1], STDERR_FILENO);
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
            const std::string text(2 * kMaxErrorLineBytes, char('a' + w));
            for (int i = 0; i < kLines; ++i) WriteErrorLine(text);
            ::_exit(0);
        }
        writers.push_back(pid);
    }
    ::close(pipeEnds[1]);
    std::string all;
    char buffer[8192];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) all.append(buffer, size_t(n));
    ::close(pipeEnds[0]);
    for (pid_t pid : writers) ::waitpid(pid, nullptr, 0);

    std::map<char, int> lines;
    for (size_t start = 0; start < all.size();) {
        const size_t end = all.find('\n', start);
        ASSERT_NE(std::string::npos, end);
        const std::string line = all.substr(start, end + 1 - start);
        ASSERT_EQ(ErrorLine(std::string(2 * kMaxErrorLineBytes, line[0])), line);
        ++lines[line[0]];
        start = end + 1;
    }
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(kLines, lines[char('a' + w)]);
}

}  // namespace
}  // namespace tlvx
