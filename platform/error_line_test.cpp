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

TEST(ErrorLineTest, ALineIsOneBoundedLine) {
    EXPECT_EQ("warning: a\n", ErrorLine("warning: a"));
    EXPECT_EQ("one  two three\n", ErrorLine("one\r\ntwo\rthree"));

    const std::string longText = "warning: " + std::string(10000, 'x');
    const std::string cut = ErrorLine(longText);
    EXPECT_EQ(kMaxErrorLineBytes, cut.size());
    EXPECT_EQ(0u, cut.find("warning: xxx"));
    EXPECT_EQ(cut.size() - 1, cut.find('\n'));
    EXPECT_NE(std::string::npos, cut.find("x...[cut, 10009 bytes]\n"));
    EXPECT_EQ(ErrorLine(std::string(kMaxErrorLineBytes - 1, 'y')), std::string(kMaxErrorLineBytes - 1, 'y') + "\n");

    // A cut falls before a UTF-8 character it would split, not inside it.
    const std::string cyrillic = "\xd0\xb6";  // two bytes
    for (size_t pad = 0; pad < 4; ++pad) {
        const std::string line = ErrorLine(std::string(pad, 'a') + [&] {
            std::string text;
            while (text.size() < 2 * kMaxErrorLineBytes) text += cyrillic;
            return text;
        }());
        const std::string kept = line.substr(0, line.find("..."));
        EXPECT_EQ(0u, (kept.size() - pad) % 2) << pad;
    }
    EXPECT_EQ(2u, Utf8CutLength("ab\xe2\x82\xac", 4));  // a three-byte euro sign
    EXPECT_EQ(2u, Utf8CutLength("ab\xe2\x82\xac", 3));
    EXPECT_EQ(5u, Utf8CutLength("ab\xe2\x82\xac", 5));
    EXPECT_EQ(3u, Utf8CutLength("\xc0\xc1\xe0\xe1", 3));  // Windows-1251 letters: any cut
}

TEST(ErrorLineTest, ASinkTakesTheLinesAndGivesThemBack) {
    std::ostringstream outer;
    std::ostream* const before = SetErrorLineSink(&outer);
    {
        test::TErrorLineCapture capture;
        WriteErrorLine("first");
        WriteErrorLine("second\nhalf");
        EXPECT_EQ("first\nsecond half\n", capture.Text());
    }
    WriteErrorLine("third");
    EXPECT_EQ("third\n", outer.str());
    EXPECT_EQ(&outer, SetErrorLineSink(before));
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
