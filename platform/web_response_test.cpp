/*
 * Checks TWebResponse byte for byte and RunCgi's handling of a failing handler. The fixture
 * installs a settable clock with a bias of -180 minutes before each test and clears it afterwards,
 * so expiry times in the expected text are three hours behind the local times given. Header
 * injection is tried through every field a program can set.
 */
#include "platform/web_response.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "platform/cgi_run.h"
#include "platform/clock.h"
#include "platform/testing/error_line_capture.h"
#include "platform/testing/fixed_sources.h"

namespace tlvx {
namespace {

class WebResponseTest : public ::testing::Test {
protected:
    // SendResponse reads the bias through Clock(), so each test sees -180.
    void SetUp() override { SetClock(&clock_); }
    void TearDown() override { SetClock(nullptr); }
    // Moscow-like clock: local time is UTC + 3 hours.
    TSettableClock clock_{EncodeDateTime(2026, 12, 8, 12, 0, 0), -180};
    std::ostringstream out_;
};

// With nothing set: 200 OK, text/html, length 0 and no body.
TEST_F(WebResponseTest, DefaultReplyBytes) {
    TWebResponse r(out_);
    r.SendResponse();
    EXPECT_EQ(out_.str(),
              "Status: 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(WebResponseTest, CookiesAndBytesExactly) {
    TWebResponse r(out_);
    r.SetContentType("image/gif");
    // The explicit length keeps the NUL; Content-Length 6 counts it and the CR LF, which go out
    // unchanged after the head.
    r.SetContent(std::string("GIF\0\r\n", 6));
    // 12:05 local minus three hours gives 09:05 GMT.
    r.AddCookie("ABC", "{x y}", EncodeDateTime(2026, 12, 8, 12, 5, 0));
    // 01:00 minus three hours crosses midnight back to 22:00 of the day before.
    r.AddCookie("ABC_userid", "1234", EncodeDateTime(2027, 12, 8, 1, 0, 0), "/", "example.org");
    // Without date, path or domain the line is just name=value.
    r.AddCookie("plain", "v");
    r.SendResponse();
    EXPECT_EQ(out_.str(),
              "Status: 200 OK\r\n"
              "Content-Type: image/gif\r\n"
              "Content-Length: 6\r\n"
              "Set-Cookie: ABC={x%20y}; expires=Tue, 08 Dec 2026 09:05:00 GMT\r\n"
              "Set-Cookie: ABC_userid=1234; domain=example.org; path=/; "
              "expires=Tue, 07 Dec 2027 22:00:00 GMT\r\n"
              "Set-Cookie: plain=v\r\n"
              "\r\n" +
                  std::string("GIF\0\r\n", 6));
}

TEST_F(WebResponseTest, ExpiryTextAcrossYearAndBias) {
    // 00:30 plus 60 minutes stays on the same day; minus 60 falls back into the previous day and
    // year.
    EXPECT_EQ(FormatCookieExpires(EncodeDateTime(2027, 1, 1, 0, 30, 0), 60),
              "Fri, 01 Jan 2027 01:30:00 GMT");
    EXPECT_EQ(FormatCookieExpires(EncodeDateTime(2027, 1, 1, 0, 30, 0), -60),
              "Thu, 31 Dec 2026 23:30:00 GMT");
    EXPECT_EQ(FormatCookieExpires(EncodeDateTime(2024, 2, 29, 23, 59, 59), 0),
              "Thu, 29 Feb 2024 23:59:59 GMT");
    // A date of 1e9 days is refused with std::invalid_argument.
    EXPECT_THROW(FormatCookieExpires(1e9, 0), std::invalid_argument);
}

TEST_F(WebResponseTest, SentOnceAndContentStream) {
    TWebResponse r(out_);
    auto stream = std::make_unique<TMemoryStream>(std::string("xxGIF89a"));
    // The body starts at position 2, "GIF89a", so Content-Length is 6.
    stream->Seek(2);  // sent from its position
    r.SetContentStream(std::move(stream));
    r.SetStatus(404);
    r.SendResponse();
    const std::string first = out_.str();
    EXPECT_EQ(first,
              "Status: 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 6\r\n\r\nGIF89a");
    EXPECT_TRUE(r.Sent());
    // After sending, SetContent and Reset change nothing, and the second SendResponse writes
    // nothing.
    r.SetContent("more");
    r.Reset();
    r.SendResponse();
    EXPECT_EQ(out_.str(), first);

    // Content replaces a stream and the other way round.
    std::ostringstream out2;
    TWebResponse r2(out2);
    r2.SetContentStream(std::make_unique<TMemoryStream>(std::string("stream")));
    // The later setter wins.
    r2.SetContent("text");
    r2.SendResponse();
    EXPECT_EQ(out2.str().substr(out2.str().size() - 4), "text");
}

TEST_F(WebResponseTest, HostileTextNeverBreaksAHeaderLine) {
    TWebResponse r(out_);
    r.SetContentType("text/html\r\nX-Injected: 1");
    r.SetStatus(200, "OK\r\nX-Injected: 2");
    r.AddCookie("S_lastvisit", "x\r\nSet-Cookie: evil=1");   // value: encoded
    r.AddCookie("bad\r\nX-Injected: 3", "v");                 // name: refused
    r.AddCookie("sp ace", "v");                               // no token: refused
    r.AddCookie("", "v");                                     // refused
    r.AddCookie("p", "v", 0, "/\r\nX-Injected: 4");           // path: refused
    r.AddCookie("d", "v", 0, "", "a.org;secure");             // domain: refused
    r.AddCookie("late", "v", 1e9);                            // no such date: refused
    r.SendResponse();
    const std::string text = out_.str();
    // Keeps the CR LF that ends the last header line, not the blank line.
    const std::string head = text.substr(0, text.find("\r\n\r\n") + 2);
    // Every CR is a line end of our own, and every line is one of ours.
    size_t lines = 0;
    // A CR anywhere but before an LF, or a lone LF, would mean a value broke a line; head ends in
    // CR LF, so i + 1 is in range.
    for (size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '\r') {
            ASSERT_EQ(head[i + 1], '\n');
            ++lines;
        } else if (head[i] == '\n') {
            ASSERT_EQ(head[i - 1], '\r');
        }
    }
    // Status, Content-Type, Content-Length and the single Set-Cookie for S_lastvisit; the other
    // six cookies are refused.
    EXPECT_EQ(lines, 4u);
    // The control bytes are dropped, so the injected text stays on the status line.
    EXPECT_NE(head.find("Status: 200 OKX-Injected: 2\r\n"), std::string::npos);
    EXPECT_NE(head.find("Content-Type: text/htmlX-Injected: 1\r\n"), std::string::npos);
    EXPECT_NE(head.find("Set-Cookie: S_lastvisit=x%0D%0ASet-Cookie:%20evil=1\r\n"),
              std::string::npos);
}

// The handler throws before sending: its cookie and half page are dropped and a plain 500 goes
// out, 21 bytes of text plus CR LF making 23.
TEST_F(WebResponseTest, RunCgiTurnsAnEscapedErrorIntoABare500) {
    TMapEnvironment env({{"QUERY_STRING", "id=7"}, {"REQUEST_METHOD", "GET"}});
    test::TErrorLineCapture err;
    int rc = RunCgi(
        [](const TWebRequest& request, TWebResponse& response) {
            response.AddCookie("k", "v");
            response.SetContent("half a page");
            throw std::runtime_error("secret path /var/db/" + request.QueryFields().Value("id"));
        },
        env, nullptr, out_);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(out_.str(),
              "Status: 500 Internal Server Error\r\nContent-Type: text/plain\r\n"
              "Content-Length: 23\r\n\r\nInternal Server Error\r\n");
    // The exception's text, query value included, reaches only the error line, never the reply.
    EXPECT_EQ(err.Text(), "error: request failed: secret path /var/db/7\n");
}

// A reply already sent stays as it is, even after an exception that is not a std::exception;
// RunCgi still returns 1 and logs an error.
TEST_F(WebResponseTest, RunCgiLeavesASentReplyAndSendsNothingByItself) {
    TMapEnvironment env;
    test::TErrorLineCapture err;
    int rc = RunCgi(
        [](const TWebRequest&, TWebResponse& response) {
            response.SetContent("done");
            response.SendResponse();
            throw 42;  // not even a std::exception
        },
        env, nullptr, out_);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(out_.str(),
              "Status: 200 OK\r\nContent-Type: text/html\r\nContent-Length: 4\r\n\r\ndone");
    EXPECT_FALSE(err.Text().empty());

    test::TErrorLineCapture err2;
    std::ostringstream console;
    // A handler that writes its own output and never sends gets no reply added and exit code 0.
    rc = RunCgi([&](const TWebRequest&, TWebResponse&) { console << "console line\n"; }, env, nullptr, console);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(console.str(), "console line\n");
    EXPECT_EQ(err2.Text(), "");
}

}  // namespace
}  // namespace tlvx
