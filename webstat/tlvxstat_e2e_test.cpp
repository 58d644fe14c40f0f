// tlvxstat beside tlvxcount as CGI programs under lighttpd, spoken to over
// HTTP: hits counted by the one are reported by the other.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <tuple>

#include "model/counter2.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/testing/http_client.h"
#include "platform/testing/lighttpd.h"
#include "platform/testing/nginx.h"
#include "platform/testing/run_program.h"
#include "raster/testing/gif_decode.h"
#include "webstat/image_action.h"
#include "webstat/main_module.h"
#include "webstat/page_table.h"
#include "webstat/testing/html_scan.h"
#include "webstat/testing/page_parts.h"
#include "webstat/testing/report_server.h"
#include "webstat/testing/table_rows.h"

namespace tlvx {
namespace {

namespace fs = std::filesystem;
using test::HttpGet;
using test::THttpReply;

std::string Base64(const std::string& text) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < text.size(); i += 3) {
        uint32_t n = uint32_t(uint8_t(text[i])) << 16;
        if (i + 1 < text.size()) n |= uint32_t(uint8_t(text[i + 1])) << 8;
        if (i + 2 < text.size()) n |= uint8_t(text[i + 2]);
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += i + 1 < text.size() ? digits[n >> 6 & 63] : '=';
        out += i + 2 < text.size() ? digits[n & 63] : '=';
    }
    return out;
}

// The server: tlvxcount and tlvxstat in cgi-bin, behind HTTP basic
// authentication for tlvxstat; a second tlvxstat in cgi-bin/anon that
// anyone reaches. Counter 7 is guarded by the access list (ann only).
class ReportServer : public ::testing::Test {
protected:
    void SetUp() override {
        server_.InstallCgi(TLVX_TLVXCOUNT, "tlvxcount");
        stat_ = server_.InstallCgi(TLVX_TLVXSTAT, "tlvxstat");
        server_.InstallCgi(TLVX_TLVXSTAT, "anon/tlvxstat");
        fs::create_directories(Images());
        ASSERT_EQ(0, test::RunProgram({TLVX_REPORT_IMAGES, Images()}, {}).ExitCode);
        const std::string conf = "<Base:7>\nDataBaseName=" + Database() + "\nImagesDirectory=" + Images() +
                                 "\nShowServerTime=1\nSiteName=Seven\n</Base>\n";
        for (const std::string dir : {"/", "/anon/"}) {
            test::WriteWholeFile(server_.CgiDir() + dir + "tlvx2.conf", conf);
            test::WriteWholeFile(server_.CgiDir() + dir + ".tlvx2access", "7 ann\n");
        }
        test::WriteWholeFile(server_.Dir() + "/users", "ann:secret\ncarol:secret\n");
        server_.AddModule("mod_auth");
        server_.AddModule("mod_authn_file");
        server_.AddConf("auth.backend = \"plain\"\n"
                        "auth.backend.plain.userfile = \"" + server_.Dir() + "/users\"\n"
                        "auth.require = (\"/cgi-bin/tlvxstat\" => (\"method\" => \"basic\", "
                        "\"realm\" => \"tlvx\", \"require\" => \"valid-user\"))\n");
        server_.Start();
    }
    std::string Database() const { return server_.Dir() + "/seven.orv"; }
    std::string Images() const { return server_.Dir() + "/images"; }
    std::string Install(const std::vector<std::string>& env = {"PATH=/usr/bin:/bin"}) {
        return test::RunProgram({stat_, "-install", "7"}, env).Out;
    }
    THttpReply Report(const std::string& query, const std::string& user = "ann") {
        const std::string auth = user.empty() ? "" : "Authorization: Basic " + Base64(user + ":secret") + "\r\n";
        return HttpGet(server_.Port(), "/cgi-bin/tlvxstat?" + query, auth);
    }
    THttpReply Anonymous(const std::string& query) {
        return HttpGet(server_.Port(), "/cgi-bin/anon/tlvxstat?" + query);
    }
    THttpReply Hit(const std::string& node, const std::string& headers = "") {
        return HttpGet(server_.Port(), "/cgi-bin/tlvxcount?id=7&node=" + node, headers);
    }

    test::TLighttpd server_;
    std::string stat_;
};

TEST_F(ReportServer, InstallFromTheConsoleOnlyThenTheFrameCountsTheHitsSent) {
    // Started as a web server starts it, the switch is no install.
    const std::string web = Install({"GATEWAY_INTERFACE=CGI/1.1", "REQUEST_METHOD=GET", "QUERY_STRING=-install+7"});
    EXPECT_EQ(std::string::npos, web.find("DataBase"));
    EXPECT_NE(std::string::npos, web.find("Content-Type: text/html"));
    Anonymous("-install+7");
    EXPECT_FALSE(fs::exists(Database()));
    // Before the install: the frame and the notice, and no file.
    const THttpReply before = Report("id=7");
    EXPECT_EQ(200, before.Status);
    EXPECT_NE(std::string::npos, test::ContentArea(before.Body).find("No statistics yet"));
    EXPECT_FALSE(fs::exists(Database()));

    EXPECT_EQ("Tallyvex2 DataBase successfully created!\n", Install());
    ASSERT_TRUE(fs::exists(Database()));
    // Five hits, two of them on today's hot page.
    for (const std::string node : {"index", "news", "news.sport", "news.sport", "about"})
        EXPECT_EQ(200, Hit(node, "Referer: http://www.search.example/q\r\n").Status);
    const std::string bytes = test::ReadWholeFile(Database());

    for (const TReportPage& page : ReportPages()) {
        SCOPED_TRACE(page.Value);
        const THttpReply reply = Report("id=7&page=" + std::string(page.Value));
        ASSERT_EQ(200, reply.Status) << server_.ErrorLog();
        // The charset the page's meta tag names, in the header too.
        EXPECT_EQ("text/html; charset=utf-8", reply.Header("Content-Type"));
        EXPECT_NE(std::string::npos, reply.Body.find("content=\"text/html; charset=utf-8\""));
        EXPECT_EQ("Tallyvex2 web interface: " + std::string(page.Title), test::PageTitle(reply.Body));
        for (const test::TMenuState& entry : test::MenuStates(reply.Body))
            EXPECT_EQ(entry.Current, page.HasMenuEntry() && entry.Page == LowerAscii(page.Value)) << entry.Page;
        EXPECT_TRUE(test::PageFaults(reply.Body).empty());
        const std::vector<std::string> cells = test::SummaryCells(reply.Body);
        ASSERT_EQ(25u, cells.size());
        EXPECT_EQ("5", cells[5]);   // total hits
        EXPECT_EQ("5", cells[7]);   // today's
        EXPECT_EQ("news.sport", cells[21]);
        EXPECT_EQ("2", cells[23]);
        EXPECT_NE("", test::ServerTimeLine(reply.Body));
    }
    // The weekday and hour pages spread the same five hits; the visitor
    // list shows where they came from.
    const auto hits = [](const std::string& page) {
        const std::vector<std::string> cells = test::CellTexts(test::ContentArea(page), "tabletext");
        int sum = 0;
        for (size_t i = 0; i < cells.size(); i += 2) sum += std::stoi(cells[i]);
        return sum;
    };
    EXPECT_EQ(5, hits(Report("id=7&page=weeks").Body));
    EXPECT_EQ(5, hits(Report("id=7&page=times&kind=hours").Body));
    EXPECT_NE(std::string::npos, Report("id=7&page=visitors&sort=1").Body.find("<p class=\"tabletext\">127.0.0.1</p>"));
    // The reports read the database and leave it as it was.
    EXPECT_EQ(bytes, test::ReadWholeFile(Database()));
}

TEST_F(ReportServer, ImageRoadServesThePicturesAndAnswers404) {
    for (int32_t n = 3; n <= kLastImageNumber; ++n) {
        const THttpReply image = Report("id=7&img=1&imgind=" + std::to_string(n));
        EXPECT_EQ(200, image.Status) << n;
        EXPECT_EQ("image/gif", image.Header("Content-Type"));
        EXPECT_EQ(test::ReadWholeFile(Images() + "/" + std::string(ImageFileName(n))), image.Body) << n;
        EXPECT_EQ("GIF87a", image.Body.substr(0, 6));
    }
    // The pies are drawn by the MAIN page; until then there are none.
    for (const std::string imgind : {"1", "2", "0", "14", "x"}) {
        const THttpReply missing = Report("id=7&img=1&imgind=" + imgind);
        EXPECT_EQ(404, missing.Status) << imgind;
        EXPECT_EQ("text/html", missing.Header("Content-Type"));
    }
}

TEST_F(ReportServer, AccessListBehindBasicAuthentication) {
    ASSERT_EQ("Tallyvex2 DataBase successfully created!\n", Install());
    EXPECT_EQ(401, HttpGet(server_.Port(), "/cgi-bin/tlvxstat?id=7").Status);  // the server's own guard
    const THttpReply carol = Report("id=7", "carol");
    EXPECT_EQ(403, carol.Status);
    EXPECT_EQ(std::string(kForbiddenBody), carol.Body);
    EXPECT_EQ(200, Report("id=7", "ann").Status);
    // Past the server's guard, no user: refused on the guarded id only.
    EXPECT_EQ(403, Anonymous("id=7&page=times").Status);
    EXPECT_EQ(403, Anonymous("id=7&img=1&imgind=12").Status);
    EXPECT_EQ(200, Anonymous("id=8").Status);
    EXPECT_EQ(200, Report("id=8", "carol").Status);
}

// The general page redraws its pies on every view while other requests
// fetch them: every picture served is a whole one.
TEST_F(ReportServer, PiesServedBesideTheirRedrawingAreWhole) {
    ASSERT_EQ("Tallyvex2 DataBase successfully created!\n", Install());
    const std::vector<std::string> agents{"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)",
                                          "Opera/9.80 (Windows NT 6.1; U; ru) Presto/2.10.289",
                                          "Mozilla/5.0 (X11; Linux x86_64; rv:120.0) Gecko/20100101 Firefox/120.0"};
    const std::vector<std::string> languages{"ru,en;q=0.5", "en-us", "de-de", "uk"};
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(200, Hit("index", "User-Agent: " + agents[i % agents.size()] + "\r\nAccept-Language: " +
                                        languages[i % languages.size()] + "\r\n")
                           .Status);
    const THttpReply main = Report("id=7");
    ASSERT_EQ(200, main.Status);
    EXPECT_NE(std::string::npos, main.Body.find("img=1&imgind=1\" alt=\"Diagram of used languages\">"));

    std::atomic<int> broken{0}, served{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2; ++i)
                if (Report("id=7").Status != 200) ++broken;
        });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                const THttpReply pie = Report("id=7&img=1&imgind=" + std::to_string(1 + (t + i) % 2));
                try {
                    const test::TDecodedGif gif =
                        test::DecodeWithGiflib(std::vector<uint8_t>(pie.Body.begin(), pie.Body.end()));
                    if (pie.Status != 200 || gif.width != 220 || gif.height != 220) ++broken;
                    else ++served;
                } catch (const std::exception&) {
                    ++broken;
                }
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(0, broken.load()) << server_.ErrorLog();
    EXPECT_EQ(10, served.load());
    // Nothing but the pictures is left in the images directory.
    for (const fs::directory_entry& entry : fs::directory_iterator(Images()))
        EXPECT_TRUE(entry.path().extension() == ".gif") << entry.path();
}

// Hits sent to the counter come back on the pages page and the referrals
// page; a referrer's D link leads to its detail report.
TEST_F(ReportServer, PagesAndReferralsOfTheHitsSent) {
    ASSERT_EQ("Tallyvex2 DataBase successfully created!\n", Install());
    for (const std::string node : {"index", "news.sport", "news.sport", "about"})
        EXPECT_EQ(200, Hit(node, "Referer: http://www.search.example/q\r\n").Status);

    const std::string nodes = test::ContentArea(Report("id=7&page=nodes&kind=hits").Body);
    std::vector<std::string> names;
    for (const test::TTableRow& row : test::TableRows(nodes, "<h2>Pages:")) names.push_back(row.Cells.at(0));
    // The head, then the pages with hits of their own: not the group news.
    EXPECT_EQ((std::vector<std::string>{"&nbsp;", "news.sport", "about", "index"}), names);
    EXPECT_NE(std::string::npos, nodes.find("<p class=\"tableleft\">news</p>"));  // in the time diagram

    const std::string refs = test::ContentArea(Report("id=7&page=refs").Body);
    const std::vector<test::TTableRow> rows = test::TableRows(refs);
    ASSERT_EQ(3u, rows.size()) << refs;
    const std::string source = rows[2].Cells.at(0);
    EXPECT_NE(std::string::npos, source.find("SEARCH.EXAMPLE")) << source;
    EXPECT_EQ("4", rows[2].Cells.at(3));
    const std::string detail = rows[2].Attr("a", "href");
    ASSERT_EQ(0u, detail.find("/cgi-bin/tlvxstat?id=7&page=refs&podr=1&refname=")) << detail;
    const std::string report = test::ContentArea(Report(detail.substr(detail.find('?') + 1)).Body);
    EXPECT_NE(std::string::npos, report.find("<h1>Referral detailed statistics<br>" + source + "</h1>")) << report;
    EXPECT_EQ(3u, test::TableRows(report).size());
}

// Both programs under nginx through fcgiwrap, set up as the install steps
// set them up: a hit without its database says why in nginx's error log;
// after the install a hit is counted and shown to the user the access list
// names (nginx's basic authentication sets REMOTE_USER).
TEST(NginxServer, CountsReportsAndWarnsThroughFcgiwrap) {
    test::TNginx server;
    server.InstallCgi(TLVX_TLVXCOUNT, "tlvxcount");
    const std::string stat = server.InstallCgi(TLVX_TLVXSTAT, "tlvxstat");
    test::WriteWholeFile(server.CgiDir() + "/tlvx2.conf", "<Base:nginxsite>\nDataBaseName=" + server.Dir() + "/n.orv\n</Base>\n");
    test::WriteWholeFile(server.CgiDir() + "/.tlvx2access", "nginxsite ann\n");
    test::WriteWholeFile(server.Dir() + "/users", "ann:{PLAIN}secret\ncarol:{PLAIN}secret\n");
    server.Start();
    const auto get = [&](const std::string& target, const std::string& user = "ann") {
        return HttpGet(server.Port(), "/cgi-bin/" + target, "Authorization: Basic " + Base64(user + ":secret") + "\r\n");
    };
    EXPECT_EQ("image/gif", get("tlvxcount?id=nginxsite&node=main").Header("Content-Type"));
    const std::string line = test::TextBetween(server.ErrorLog(), "FastCGI sent in stderr: \"", "\" while");
    EXPECT_TRUE(line.find("warning: hit not counted") != line.npos && line.find("nginxsite") != line.npos) << line;
    ASSERT_EQ(0, test::RunProgram({stat, "-install", "nginxsite"}, {}).ExitCode);
    EXPECT_EQ(5u, get("tlvxcount?id=nginxsite&node=main").All("Set-Cookie").size());
    const THttpReply page = get("tlvxstat?id=nginxsite");
    ASSERT_EQ(200, page.Status) << server.ErrorLog();
    EXPECT_EQ("1", test::SummaryCells(page.Body).at(5));  // total hits
    EXPECT_EQ(403, get("tlvxstat?id=nginxsite", "carol").Status);
    EXPECT_EQ(401, get("tlvxstat?id=nginxsite", "nobody").Status);
    // Refused by nginx itself (its own page), before fcgiwrap sees them.
    for (const char* refused : {"tlvx2.conf", ".tlvx2access", "n.orv", "n.orv-journal"}) {
        const THttpReply reply = get(refused);
        EXPECT_EQ(403, reply.Status) << refused;
        EXPECT_NE(std::string::npos, reply.Body.find("nginx")) << refused << ": " << reply.Body;
    }
}

// Both programs at moments of the test's choice (report_server.h), asked
// under the site's own host, over a database installed at 00:01 on
// Sunday 2026-11-29.
class ClockedReport : public ::testing::Test {
protected:
    void SetUp() override {
        server_.SetHost("www.mysite.example");
        server_.SetClock(EncodeDateTime(2026, 11, 29, 0, 1));
        ASSERT_TRUE(server_.Install());
    }
    // One hit at when from client address 198.51.100.client.
    THttpReply Hit(double when, int client, const std::string& query, const std::string& headers = "") {
        return HitFrom(when, "198.51.100." + std::to_string(client), query, headers);
    }
    THttpReply HitFrom(double when, const std::string& address, const std::string& query,
                       const std::string& headers = "") {
        server_.SetClock(when);
        const THttpReply reply = server_.Count("id=site&" + query, "X-Forwarded-For: " + address + "\r\n" + headers);
        EXPECT_EQ(200, reply.Status) << server_.ErrorLog();
        return reply;
    }
    std::string Content(const std::string& query) { return test::ContentArea(server_.Report("id=site&" + query).Body); }
    // A cell of the row labelled label in the first table after heading.
    std::string Cell(const std::string& query, const std::string& heading, const std::string& label, size_t at = 1) {
        for (const test::TTableRow& row : test::TableRows(Content(query), heading))
            if (row.Cells.size() > at && row.Cells[0] == label) return row.Cells[at];
        return "?";
    }
    // The first column of the figures the page lists in "tabletext" pairs.
    std::vector<std::string> Counts(const std::string& query) {
        const std::vector<std::string> cells = test::CellTexts(Content(query), "tabletext");
        std::vector<std::string> counts;
        for (size_t i = 0; i < cells.size(); i += 2) counts.push_back(cells[i]);
        return counts;
    }
    Ref<ICounter2> Open() {
        Ref<ICounter2> counter;
        OpenCounter2(server_.Database(), counter, TSkinStreams{}, true, "");
        EXPECT_TRUE(counter);
        return counter;
    }

    test::TReportServer server_{std::nullopt};
};

// Hits on every whole hour of the month's last day, at 23:59:59.999 and at
// the next midnight, each in its own hour, day and weekday; asked at 23:59
// the next day, the Pages page's ruler ends today.
TEST_F(ClockedReport, ExactHoursLandInTheirHourDayAndWeekday) {
    for (int hour = 0; hour < 24; ++hour) Hit(EncodeDateTime(2026, 11, 30, hour), hour + 1, "node=index");
    Hit(EncodeDateTime(2026, 11, 30, 23, 59, 59, 999), 30, "node=index");
    Hit(EncodeDateTime(2026, 12, 1), 31, "node=index");
    server_.SetClock(EncodeDateTime(2026, 12, 1, 23, 59));

    std::vector<std::string> hours(24, "1");
    hours.front() = hours.back() = "2";
    EXPECT_EQ(hours, Counts("page=times"));
    EXPECT_EQ((std::vector<std::string>{"25", "1", "0", "0", "0", "0", "0"}), Counts("page=weeks"));
    // The dynamics' figures: visitors, site views and hits of the whole
    // history, yesterday and today (three days of history).
    const std::string din = Content("page=din");
    std::vector<std::string> figures;
    const std::string cell = "<td align=center width=20 style=\"border-top:1px solid black;\">";
    for (size_t at = din.find(cell); at != std::string::npos; at = din.find(cell, at + 1))
        figures.push_back(test::TextBetween(din, cell, "</td>", at));
    ASSERT_EQ(9u, figures.size()) << din;
    EXPECT_EQ("25", figures[5]);
    EXPECT_EQ("1", figures[8]);
    const std::string nodes = Content("page=nodes");
    EXPECT_NE(std::string::npos, nodes.find("% align=right>01.12</td>\r\n</td></tr></table>")) << nodes;
}

// Without cookies, on a server that sets no URL variable: a referrer on the
// site's own host is the page before (no entry, no source of that name); an
// address back on each of three days is one of each day's visitors, and the
// root's visitors are the site's total.
TEST_F(ClockedReport, WithoutCookiesTheOwnHostIsThePreviousPageAndEachDayCountsItsVisitors) {
    const double day = EncodeDateTime(2026, 11, 30);
    Hit(day + 0.4, 7, "nocookies=1&node=index&referer=http%3A%2F%2Fwww.google.com%2Fsearch");
    Hit(day + 0.41, 7, "nocookies=1&node=news&referer=http%3A%2F%2Fwww.mysite.example%2Findex.html");
    Hit(day + 1.4, 7, "nocookies=1&node=index");
    Hit(day + 2.4, 7, "nocookies=1&node=index");
    Hit(day + 2.5, 8, "nocookies=1&node=index");
    server_.SetClock(day + 2.9);

    Ref<ICounter2> counter = Open();
    Ref<INodeCollection> nodes = counter->GetNodes();
    Ref<INodeInfo> root = nodes->GetRoot()->GetInfo();
    EXPECT_EQ((StringArray{"GOOGLE.COM", "UNKNOWN"}), root->GetSourceNames());
    EXPECT_EQ(0, nodes->GetNodeInfo("news", false)->GetEntries());
    EXPECT_EQ(4, nodes->GetNodeInfo("index", false)->GetEntries());
    EXPECT_EQ(1, root->GetDayVisitors(day, day));
    EXPECT_EQ(1, root->GetDayVisitors(day + 1, day + 1));
    EXPECT_EQ(2, root->GetDayVisitors(day + 2, day + 2));
    EXPECT_EQ(2, root->GetVisitors());
    EXPECT_EQ(2, counter->GetSettings().TotalVisitors);
    EXPECT_EQ(1, nodes->GetNodeInfo("news", false)->GetVisitors());
    counter.reset();
    EXPECT_EQ(std::string::npos, Content("page=refs").find("MYSITE.EXAMPLE"));
}

// Without cookies, an address seen on a day of last month and, with two
// others, on three days of this one: each day shows its three visitors; a
// month or total short of the whole history shows "---", the whole
// history's total the general page's three.
TEST_F(ClockedReport, TheCalendarCountsAVisitorOfSeveralDaysOnce) {
    Hit(EncodeDateTime(2026, 11, 30, 10), 1, "nocookies=1&node=index");
    for (int day = 3; day <= 5; ++day)
        for (int client = 1; client <= 3; ++client)
            for (int minute : {0, 1})
                Hit(EncodeDateTime(2026, 12, day, 10, client * 5 + minute), client, "nocookies=1&node=index");
    server_.SetClock(EncodeDateTime(2026, 12, 5, 18));
    const auto visitors = [this](const std::string& query, const std::string& heading) {
        return test::Column(test::BodyRows(Content(query), "<h2>" + heading + "</h2>", 1, 1), 3);
    };
    std::vector<std::string> december{"0", "0", "3", "3", "3"};
    december.resize(31, "&nbsp;");
    december.push_back("---");
    EXPECT_EQ(december, visitors("page=calendar", "December 2026"));
    std::string general;
    for (const test::TTableRow& row : test::TableRows(Content("page=main"), "<h2>TOTAL:</h2>"))
        if (row.Cells.at(0) == "Visitors") general = row.Cells.at(1);
    EXPECT_EQ("3", general);
    EXPECT_EQ((std::vector<std::string>{"---", "---", general}),
              visitors("page=calendar&period=all", "monthly for all period"));
}

// "shopping" is not in the group "shop": its visitor, on shop.cart next, is.
TEST_F(ClockedReport, AGroupHoldsItsNodeAndTheNodesBelowItOnly) {
    const THttpReply first = Hit(EncodeDateTime(2026, 11, 30, 10), 1, "node=shopping");
    Hit(EncodeDateTime(2026, 11, 30, 10, 1), 1, "node=shop.cart", test::CookieHeaderOf(first));
    for (const std::string label : {"Site&nbsp;views", "Visitors"})
        EXPECT_EQ("1", Cell("page=main&nodename=shop&group=1", "<h2>TOTAL:</h2>", label)) << label;
}

// One visitor on shop, then shop.cart; another on a.b.c, then a: each group
// counts one visit of one visitor, on the general page, the dynamics page
// and the calendar, with the hits of both pages.
TEST_F(ClockedReport, AGroupCountsAVisitorOfSeveralOfItsPagesOnce) {
    const double day = EncodeDateTime(2026, 11, 29);
    Hit(day + 0.4, 1, "node=shop.cart", test::CookieHeaderOf(Hit(day + 0.399, 1, "node=shop")));
    Hit(day + 0.42, 2, "node=a", test::CookieHeaderOf(Hit(day + 0.419, 2, "node=a.b.c")));
    server_.SetClock(day + 0.5);
    for (const std::string group : {"shop", "a"}) {
        SCOPED_TRACE(group);
        const std::string query = "nodename=" + group + "&group=1";
        for (const std::string label : {"Site&nbsp;views", "Visitors"}) {
            EXPECT_EQ("1", Cell("page=main&" + query, "<h2>TOTAL:</h2>", label)) << label;
            EXPECT_EQ("1", Cell("page=main&" + query, "FROM THEM", label)) << label;
            EXPECT_EQ("1", Cell("page=main&" + query, "AVERAGE VALUES:", label, 4)) << label;  // no arrow
        }
        EXPECT_EQ("1", Cell("page=main&" + query, "FROM THEM", "New"));
        const std::string din = Content("page=din&" + query);
        std::vector<std::string> figures;
        const std::string cell = "<td align=center width=20 style=\"border-top:1px solid black;\">";
        for (size_t at = din.find(cell); at != std::string::npos; at = din.find(cell, at + 1))
            figures.push_back(test::TextBetween(din, cell, "</td>", at));
        // Visitors, site views, hits of the whole history, yesterday, today.
        EXPECT_EQ((std::vector<std::string>{"1", "1", "2", "0", "0", "0", "1", "1", "2"}), figures);
        const std::vector<test::TTableRow> rows =
            test::BodyRows(Content("page=calendar&" + query), "<h2>November 2026</h2>", 1, 2);
        ASSERT_EQ(30u, rows.size());
        EXPECT_EQ((std::vector<std::string>{"2", "1", "1"}),
                  (std::vector<std::string>{rows[28].Cells.at(1), rows[28].Cells.at(2), rows[28].Cells.at(3)}));
    }
}

// A page's and a group's ratios are their own, beside the site's: news has
// 4 hits in 2 visits of 1 visitor, the site 6 hits in 4 visits of 3.
TEST_F(ClockedReport, APagesRatiosAreItsOwn) {
    const double day = EncodeDateTime(2026, 11, 30);
    const THttpReply first = Hit(day + 0.3, 1, "node=news");
    Hit(day + 0.301, 1, "node=news", test::CookieHeaderOf(first));
    Hit(day + 0.302, 1, "node=news", test::CookieHeaderOf(first));
    // Back after the visit's 12 hours, the session's cookies long gone.
    std::string kept = "Cookie: ";
    for (const std::string& c : first.All("Set-Cookie"))
        if (const std::string pair = c.substr(0, c.find(';')); pair.find("_userid=") != std::string::npos ||
                                                                 pair.find("_lastdate=") != std::string::npos)
            kept += pair + "; ";
    Hit(day + 0.9, 1, "node=news", kept + "\r\n");
    Hit(day + 0.91, 2, "node=index");
    Hit(day + 0.92, 3, "node=index");
    server_.SetClock(day + 0.95);
    const auto ratios = [this](const std::string& query) {
        const std::string content = Content(query);
        return test::TextBetween(content, "Hits/Site&nbsp;views ratio</p></td><td >", "</td>") + " " +
               test::TextBetween(content, "Site&nbsp;views/visitors ratio&nbsp;</p></td><td >", "</td>");
    };
    EXPECT_EQ("1.50 1.33", ratios("page=main"));
    EXPECT_EQ("2.00 2.00", ratios("page=main&kind=page&nodename=news"));
    EXPECT_EQ("1.00 1.00", ratios("page=main&kind=page&nodename=index"));
    EXPECT_EQ("2.00 2.00", ratios("page=main&nodename=news&group=1"));
}

// A source first seen three days ago became useful yesterday, with the
// second visit it brought.
TEST_F(ClockedReport, ASourceCountsAsBecomeUsefulInThePeriodsOfItsSecondVisit) {
    const std::string referer = "node=index&referer=http%3A%2F%2Fwww.search.example%2Fq";
    Hit(EncodeDateTime(2027, 1, 2, 10), 1, referer);
    Hit(EncodeDateTime(2027, 1, 4, 10), 1, referer);
    server_.SetClock(EncodeDateTime(2027, 1, 5, 12));
    std::vector<std::string> first, useful;
    for (size_t column = 1; column <= 4; ++column) {
        first.push_back(Cell("page=din", "Increase of referral rates", "Increase of referrals", column));
        useful.push_back(Cell("page=din", "Increase of referral rates", "Became useful", column));
    }
    EXPECT_EQ((std::vector<std::string>{"+1", "+1", "0", "0"}), first);
    EXPECT_EQ((std::vector<std::string>{"+1", "+1", "+1", "0"}), useful);
}

// Without cookies on docs.a, then docs.b: the group's history has no total.
// A visitor with cookies on docs the day of docs.b: that day's visitors are
// unknown.
TEST_F(ClockedReport, AGroupsCalendarShowsNoVisitorsOfSeveralDays) {
    Hit(EncodeDateTime(2026, 12, 2, 10), 1, "nocookies=1&node=docs.a");
    Hit(EncodeDateTime(2026, 12, 3, 10), 2, "nocookies=1&node=docs.b");
    Hit(EncodeDateTime(2026, 12, 3, 11), 3, "node=docs");
    EXPECT_EQ("---", Cell("page=calendar&period=all&group=1&nodename=docs", "for all period</h2>", "Total:", 3));
    EXPECT_EQ("1", Cell("page=calendar&period=all&kind=page&nodename=docs.a", "for all period</h2>", "Total:", 3));
    EXPECT_EQ("---", Cell("page=main&group=1&nodename=docs", "FROM THEM", "Visitors"));
}

// A visit's first hit referred by the site's host or its OwnURL's (the
// counted page as Referer too) comes from nowhere; an outside referer counts.
TEST_F(ClockedReport, TheSitesOwnHostsAreNoOutsideReferrer) {
    const std::string page = "Referer: http://www.mysite.example/index.html\r\n";
    Hit(EncodeDateTime(2026, 11, 30, 10, 1), 1, "node=index", page);
    Hit(EncodeDateTime(2026, 11, 30, 10, 2), 2, "node=index&referer=http%3A%2F%2Fwww.google.com%2F", page);
    Hit(EncodeDateTime(2026, 11, 30, 10, 3), 3, "node=index&referer=http%3A%2F%2Fwww.mysite.example%2Fnews.html");
    Hit(EncodeDateTime(2026, 11, 30, 10, 4), 4, "node=index", "Referer: http://mysite-alias.example/a.html\r\n");
    Hit(EncodeDateTime(2026, 11, 30, 10, 5), 5, "nocookies=1&node=news&referer=http%3A%2F%2Fmysite-alias.example%2F");
    EXPECT_EQ("80%", Cell("page=main", "STATISTICS of TRANSITIONS:", "Visits from nowhere:"));  // GOOGLE.COM 20 %
    EXPECT_EQ(std::string::npos, Content("page=refs").find("MYSITE"));
}

// Without cookies, three hits of one visit are one transition from nowhere;
// an included page reached from a search, then reloaded, and reloaded again
// with the search as Referer (as browsers resend it), one from the search.
TEST_F(ClockedReport, WithoutCookiesAVisitIsOneTransition) {
    const double at = EncodeDateTime(2026, 11, 30, 10);
    for (int minute = 0; minute < 3; ++minute) Hit(at + minute / 1440.0, 1, "nocookies=1&node=index");
    Hit(at + 0.01, 2, "nocookies=1&call=ssi&node=news", "Referer: http://search.example/q\r\n");
    Hit(at + 0.02, 2, "nocookies=1&call=ssi&node=news");
    Hit(at + 0.03, 2, "nocookies=1&call=ssi&node=news", "Referer: http://search.example/q\r\n");
    EXPECT_EQ("50%", Cell("page=main", "STATISTICS of TRANSITIONS:", "Visits from nowhere:"));
    EXPECT_EQ(1, Open()->GetNodes()->GetNodeInfo("news", false)->GetEntries());
}

// Without cookies, four hits from two addresses of one /64 network are one
// visit; the visitor list tells IPv6, and a mapped IPv4 client as such.
TEST_F(ClockedReport, AnIPv6ClientIsOneVisitorOfItsNetwork) {
    const double at = EncodeDateTime(2026, 11, 30, 10);
    for (int minute = 0; minute < 4; ++minute)
        HitFrom(at + minute / 1440.0, minute < 3 ? "2001:db8::1" : "2001:db8::5ab:1", "nocookies=1&node=index");
    HitFrom(at + 0.01, "2001:db8:0:1::1", "nocookies=1&node=index");
    const TCounterSettings s = Open()->GetSettings();
    EXPECT_EQ(std::make_tuple(5, 2, 2), std::make_tuple(s.TotalHits, s.TotalVisits, s.TotalVisitors));
    HitFrom(at + 0.02, "2001:db8::1", "node=index");
    HitFrom(at + 0.03, "::ffff:10.9.8.7", "node=index");
    const std::string visitors = Content("page=visitors");
    EXPECT_NE(std::string::npos, visitors.find(">IPv6 #0eef8ab<")) << visitors;
    EXPECT_NE(std::string::npos, visitors.find(">10.9.8.7<")) << visitors;
    EXPECT_EQ(std::string::npos, visitors.find("0.0.0.0")) << visitors;
}

// A referrer on an IPv6 literal is its host whole; a site reached as
// [::1] or as localhost refers to itself.
TEST_F(ClockedReport, HostsOfAnyForm) {
    const double at = EncodeDateTime(2026, 11, 30, 10);
    Hit(at, 1, "node=index&referer=http%3A%2F%2F%5B2001%3Adb8%3A%3A1%5D%2Fpage.html");
    server_.SetHost("[::1]:18680");
    Hit(at + 0.01, 2, "node=index&referer=http%3A%2F%2F%5B%3A%3A1%5D%3A18680%2Fa.html");
    server_.SetHost("localhost:18680");
    Hit(at + 0.02, 3, "nocookies=1&node=index&referer=http%3A%2F%2Flocalhost%3A18680%2Fa.html");
    EXPECT_EQ((StringArray{"UNKNOWN", "[2001:DB8::1]"}), Open()->GetNodes()->GetRoot()->GetInfo()->GetSourceNames());
}

// Two visitors every day for 32 days: 2 a day in every period.
TEST_F(ClockedReport, VisitorAveragesCompareTheDaysVisitors) {
    for (int day = 0; day < 64; ++day) Hit(EncodeDateTime(2026, 11, 29, 10) + day / 2, day % 2, "nocookies=1&node=a");
    EXPECT_EQ("2.0", Cell("page=main", "AVERAGE VALUES:", "Visitors"));
    EXPECT_EQ("2.00.0%", Cell("page=main", "AVERAGE VALUES:", "Visitors", 2));  // 2.0 a day, no change
    EXPECT_EQ("2", test::TextBetween(Content("page=din"), "center width=20 style=\"border-top:1px solid black;\">", "</td>"));
}

}  // namespace
}  // namespace tlvx
