// The routines over a counter database, against a site whose every hit went
// through the counter program's own hit road (cookies, sessions, entries,
// exits and referrers as a browser sends them) under a fixed clock. The
// expected figures come from the plan of hits alone.
#include "webstat/report_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "counter/hit_roads.h"
#include "model/error_notes.h"
#include "model/host.h"
#include "model/node_path.h"
#include "model/testing/skin_pictures.h"
#include "platform/clock.h"
#include "platform/format_date_time.h"
#include "platform/html_escape.h"
#include "platform/integer_ratio.h"
#include "platform/testing/fixed_sources.h"
#include "platform/testing/temp_dir.h"
#include "platform/web_fields.h"
#include "webstat/report_math.h"

namespace tlvx {
namespace {

// One visit: a visitor, the page it came from, the pages it saw a minute
// apart.
struct TSession {
    int Visitor = 0;
    double Start = 0;
    std::string Referer;
    std::vector<std::string> Pages;
};

// A browser: its address and the cookies it keeps until they expire.
struct TBrowser {
    std::string Address;
    std::vector<TWebCookie> Jar;

    std::string CookieHeader(double now) {
        std::erase_if(Jar, [&](const TWebCookie& c) { return c.Expires > 0 && c.Expires <= now; });
        std::string header;
        for (const TWebCookie& c : Jar) {
            if (!header.empty()) header += "; ";
            header += c.Name + "=" + EncodeCookieValue(c.Value);
        }
        return header;
    }
    void Keep(const std::vector<TWebCookie>& cookies) {
        for (const TWebCookie& c : cookies) {
            std::erase_if(Jar, [&](const TWebCookie& old) { return old.Name == c.Name; });
            Jar.push_back(c);
        }
    }
};

// Two names as a page may send them: the tree's news.a and shop.cart.pay.
const char* const kPages[] = {"index", "news", "news..a", "news.b", "shop", "shop.cart.pay."};
constexpr int kReader = 8;  // the visitor who sends no cookies
const char* const kReferers[] = {"http://www.search.example/q?counter", "http://news.example/a",
                                 "", "http://www.mysite.example/links"};
constexpr const char* kOwnHost = "mysite.example";

// One hit of the plan: who, when, on which page (the tree's name).
struct TPlannedHit {
    int Visitor = 0;
    double When = 0;
    std::string Page;
    bool Cookies = true;
};

// What the plan says: hits per page and day, the site's hits per day,
// sessions' first and last pages, transitions per source host and day, and
// every hit in time order.
struct TSite {
    TTestTempDir Dir;
    std::string Path = Dir.File("site.orv");
    int32_t FirstDay = 0, LastDay = 0;
    std::map<std::string, std::map<int32_t, int64_t>> PageDayHits;
    std::map<int32_t, int64_t> SiteDayHits;
    std::map<std::string, int32_t> Entries, Exits;
    std::map<std::string, std::map<int32_t, int32_t>> SourceDayTransitions;
    std::vector<TPlannedHit> Hits;
};

std::vector<TSession> PlanOfDay(int32_t day, int32_t index) {
    std::vector<TSession> sessions;
    const int count = (index * 5 + 3) % 6;  // some days have none
    for (int s = 0; s < count; ++s) {
        TSession session;
        session.Visitor = (index * 3 + s) % 8;
        session.Start = day + (8 + 2 * s) / 24.0 + (index % 7) / 1440.0;
        session.Referer = kReferers[(index + s * 3) % 4];
        const int pages = 1 + (index + s) % 4;
        for (int k = 0; k < pages; ++k) session.Pages.push_back(kPages[(index * 7 + s * 3 + k * 5) % 6]);
        sessions.push_back(session);
    }
    // Some evenings a reader without cookies, each time a new visit.
    if (index % 5 == 2) sessions.push_back({kReader, day + 20 / 24.0, "", {"news.b"}});
    return sessions;
}

std::unique_ptr<TSite> BuildSite() {
    auto site = std::make_unique<TSite>();
    TSettableClock clock;
    TSequenceGuids guids;
    SetClock(&clock);
    SetGuidSource(&guids);
    test::TDefaultSkinPictures pictures;
    std::vector<TBrowser> browsers(kReader + 1);
    for (size_t v = 0; v < browsers.size(); ++v) browsers[v].Address = "200.1.2." + std::to_string(10 + v);

    site->FirstDay = int32_t(EncodeDateTime(2026, 1, 20));
    site->LastDay = int32_t(EncodeDateTime(2026, 3, 3));
    for (int32_t day = site->FirstDay; day <= site->LastDay; ++day) {
        // One transaction a day, as a busy site's requests would see it; the
        // hits are those of single requests all the same.
        ResetErrorNotes();
        Ref<ICounter2> counter;
        OpenCounter2(site->Path, counter, pictures.Pointers(), false, "");
        EXPECT_TRUE(counter);
        if (!counter) return site;
        for (const TSession& session : PlanOfDay(day, day - site->FirstDay)) {
            TBrowser& browser = browsers[size_t(session.Visitor)];
            const bool cookies = session.Visitor != kReader;
            for (size_t k = 0; k < session.Pages.size(); ++k) {
                const std::string& page = session.Pages[k];
                clock.now = session.Start + double(k) / 1440;
                TMapEnvironment env({{"REQUEST_METHOD", "GET"},
                                     {"QUERY_STRING", std::string(cookies ? "" : "nocookies=1&") +
                                                          "id=7&node=" + UrlArg(page)},
                                     {"REMOTE_ADDR", browser.Address},
                                     {"HTTP_USER_AGENT", "Mozilla/5.0 (X11; Linux x86_64)"},
                                     {"HTTP_ACCEPT_LANGUAGE", "ru,en;q=0.5"},
                                     {"HTTP_COOKIE", browser.CookieHeader(clock.now)}});
                if (k == 0 && !session.Referer.empty()) env.Set("HTTP_REFERER", session.Referer);
                const TWebRequest request(env, nullptr);
                std::ostringstream out;
                TWebResponse response(out);
                (cookies ? HitWithCookies : HitWithoutCookies)(request, response, *counter, false,
                                                               TBaseConf::Defaults());
                EXPECT_FALSE(ErrorFlag()) << page << " " << clock.now;
                browser.Keep(response.Cookies());

                ++site->PageDayHits[TreeNodePath(page)][day];
                site->Hits.push_back({session.Visitor, clock.now, TreeNodePath(page), cookies});
                ++site->SiteDayHits[day];
            }
            ++site->Entries[TreeNodePath(session.Pages.front())];
            if (cookies) ++site->Exits[TreeNodePath(session.Pages.back())];  // that road counts none
            const std::string source = NormaliseHost(session.Referer);
            if (!source.empty()) ++site->SourceDayTransitions[source][day];
        }
        counter.reset();  // commits the day
    }
    SetClock(nullptr);
    SetGuidSource(nullptr);
    ResetErrorNotes();
    return site;
}

class ReportQueriesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Built in memory where the machine has a tmpfs: the commits of its
        // hits then sync nothing, and the site takes a fraction of the time.
        const char* old = std::getenv("TMPDIR");
        const std::string saved = old ? old : "";
        if (std::filesystem::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
        site_ = BuildSite().release();
        if (old) setenv("TMPDIR", saved.c_str(), 1);
        else unsetenv("TMPDIR");
    }
    static void TearDownTestSuite() {
        delete site_;
        site_ = nullptr;
    }
    void SetUp() override {
        SetClock(&clock_);
        ResetErrorNotes();
        OpenCounter2(site_->Path, counter_, TSkinStreams{}, true, "");
        ASSERT_TRUE(counter_);
    }
    void TearDown() override {
        counter_.reset();
        SetClock(nullptr);
        EXPECT_FALSE(ErrorFlag());
        ResetErrorNotes();
    }

    // The plan's figures of a group by day, each visitor once however many
    // of its pages it opens, in whatever order: {visits, new visitors,
    // visitors}. A visit ends 720 minutes (the default interval) after its
    // latest hit in the group. Hits without cookies count in none; the days
    // that have one go in uncounted when given.
    static std::map<int32_t, std::array<int64_t, 3>> PlannedGroupDays(const std::string& group,
                                                                      std::set<int32_t>* uncounted = nullptr) {
        std::map<int32_t, std::array<int64_t, 3>> days;
        std::map<int, double> latest;
        for (const TPlannedHit& hit : site_->Hits) {
            if (hit.Page != group && !hit.Page.starts_with(group + ".")) continue;
            if (!hit.Cookies) {
                if (uncounted) uncounted->insert(int32_t(hit.When));
                continue;
            }
            const double last = latest[hit.Visitor];
            std::array<int64_t, 3>& day = days[int32_t(hit.When)];
            day[0] += last + 0.5 < hit.When;
            day[1] += last == 0;
            day[2] += last < std::floor(hit.When);
            latest[hit.Visitor] = hit.When;
        }
        return days;
    }

    // The plan's hits of path (the site for "") on day, with every page
    // below path when subtree is set (the site's own figures are its all).
    int64_t PlannedHits(const std::string& path, bool subtree, int32_t day) const {
        int64_t sum = 0;
        if (path.empty()) {
            auto it = site_->SiteDayHits.find(day);
            sum += it == site_->SiteDayHits.end() ? 0 : it->second;
        }
        for (const auto& [page, days] : site_->PageDayHits) {
            const bool own = page == path;
            const bool below = subtree && !path.empty() && page.starts_with(path + ".");
            if (!own && !below) continue;
            auto it = days.find(day);
            sum += it == days.end() ? 0 : it->second;
        }
        return sum;
    }

    static TSite* site_;
    TSettableClock clock_;
    Ref<ICounter2> counter_;
};

TSite* ReportQueriesTest::site_ = nullptr;

TEST_F(ReportQueriesTest, NodePathLists) {
    const StringArray all = ListAllNodePaths(*counter_);
    const std::set<std::string> expected = {"index", "news", "news.a", "news.b", "shop", "shop.cart",
                                            "shop.cart.pay"};
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()), expected);
    // Each parent before what lies below it.
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = 0; j < i; ++j) EXPECT_FALSE(all[j].starts_with(all[i] + ".")) << all[j];
    StringArray groups;
    for (const std::string& p : all)
        if (p == "news" || p == "shop" || p == "shop.cart") groups.push_back(p);
    EXPECT_EQ(ListGroupPaths(*counter_), groups);
}

// Every period code on days around the history's ends and around the
// starts of weeks (Sundays) and months: the history runs from Tuesday
// 2026-01-20 to Tuesday 2026-03-03; 1 February and 1 March are Sundays. For
// the site, groups, pages and a missing path.
std::vector<int32_t> Todays() {
    std::vector<int32_t> todays;
    for (const auto& [month, day] : {std::pair{1, 19}, {1, 20}, {1, 24}, {1, 25}, {1, 26}, {1, 31}, {2, 1},
                                    {2, 2}, {2, 14}, {2, 15}, {2, 28}, {3, 1}, {3, 2}, {3, 3}, {3, 4},
                                    {3, 10}, {3, 11}, {4, 2}, {4, 3}, {4, 4}})
        todays.push_back(int32_t(EncodeDateTime(2026, month, day)));
    return todays;
}

TEST_F(ReportQueriesTest, PeriodSums) {
    const std::string paths[] = {"", "news", "news.a", "shop", "shop.cart", "shop.cart.pay", "nosuch"};
    int nonZero = 0, uncountedSums = 0;
    for (const std::string& path : paths) {
        Ref<INode> node = path.empty() ? counter_->GetNodes()->GetRoot() : counter_->GetNodes()->FindNode(path, false);
        for (bool subtree : {false, true}) {
            // The visit figures of each day of the history: a page's asked one
            // day at a time, a group's from the plan; the plan has no hits
            // outside it.
            const bool withVisits = path == "" || path == "news" || path == "shop.cart";
            const bool group = subtree && !path.empty();
            std::map<int32_t, std::array<int64_t, 3>> days;
            std::set<int32_t> uncounted;
            if (node && withVisits && group) days = PlannedGroupDays(path, &uncounted);
            for (int32_t d = site_->FirstDay; node && withVisits && !group && d <= site_->LastDay; ++d)
                days[d] = {node->GetDayVisits(false, d, d), node->GetDayNewVisitors(false, d, d),
                           node->GetDayVisitors(false, d, d)};
            for (const int32_t today : Todays()) {
                const double now = today + 0.75;
                SCOPED_TRACE("today " + FormatDateTime("dd.mm.yyyy", today) + " path \"" + path + "\"" +
                             (subtree ? " subtree" : ""));
                for (int32_t code = 0; code <= 5; ++code) {
                    const TDayRange range = *PeriodRange(TPeriod(code), now);
                    int64_t hits = 0;
                    std::array<int64_t, 3> sums{};
                    bool known = true;
                    for (auto d = int32_t(range.From); d <= int32_t(range.To); ++d) {
                        if (!node) continue;
                        hits += PlannedHits(path, subtree, d);
                        if (auto it = days.find(d); it != days.end())
                            for (size_t k = 0; k < 3; ++k) sums[k] += it->second[k];
                        known = known && !uncounted.contains(d);
                    }
                    uncountedSums += !known;
                    std::array<TCount, 3> visits{};
                    if (known) visits = {sums[0], sums[1], sums[2]};
                    ASSERT_EQ(PeriodHits(*counter_, TPeriod(code), path, subtree, now), hits) << "code " << code;
                    nonZero += hits > 0;
                    if (!withVisits) continue;
                    ASSERT_EQ(PeriodVisits(*counter_, TPeriod(code), path, subtree, now), visits[0]) << "code " << code;
                    ASSERT_EQ(PeriodNewVisitors(*counter_, TPeriod(code), path, subtree, now), visits[1])
                        << "code " << code;
                    ASSERT_EQ(PeriodVisitors(*counter_, TPeriod(code), path, subtree, now), visits[2])
                        << "code " << code;
                }
                for (int32_t code : {-1, 7, 1000}) {
                    ASSERT_EQ(PeriodHits(*counter_, TPeriod(code), path, subtree, now), 0);
                    ASSERT_EQ(PeriodVisitors(*counter_, TPeriod(code), path, subtree, now), 0);
                }
            }
        }
    }
    EXPECT_GT(nonZero, 500);
    EXPECT_GT(uncountedSums, 20);
}

TEST_F(ReportQueriesTest, AllTimeTotals) {
    clock_.now = site_->LastDay + 0.5;
    for (const std::string path : {"", "news", "news.a", "shop.cart"}) {
        for (bool subtree : {false, true}) {
            int64_t hits = 0;
            for (int32_t d = site_->FirstDay; d <= site_->LastDay; ++d) hits += PlannedHits(path, subtree, d);
            Ref<INodeInfo> info = path.empty() ? counter_->GetNodes()->GetRoot()->GetInfo()
                                               : counter_->GetNodes()->GetNodeInfo(path, false);
            EXPECT_EQ(PeriodHits(*counter_, TPeriod::AllTime, path, subtree, clock_.now), hits) << path << subtree;
            // A group's totals count each of its visits and visitors once:
            // the plan's.
            std::array<int64_t, 3> group{};
            for (const auto& [day, figures] : PlannedGroupDays(path))
                for (size_t k = 0; k < 3; ++k) group[k] += figures[k];
            const bool isGroup = subtree && !path.empty();
            EXPECT_EQ(PeriodVisits(*counter_, TPeriod::AllTime, path, subtree, clock_.now),
                      isGroup ? group[0] : info->GetVisits()) << path << subtree;
            EXPECT_EQ(PeriodVisitors(*counter_, TPeriod::AllTime, path, subtree, clock_.now),
                      isGroup ? group[1] : info->GetVisitors()) << path << subtree;
            EXPECT_EQ(PeriodNewVisitors(*counter_, TPeriod::AllTime, path, subtree, clock_.now),
                      PeriodVisitors(*counter_, TPeriod::AllTime, path, subtree, clock_.now));
        }
    }
    EXPECT_EQ(PeriodHits(*counter_, TPeriod::AllTime, "nosuch", true, clock_.now), 0);
    EXPECT_EQ(PeriodHits(*counter_, TPeriod::AllTime, "", false, clock_.now), counter_->GetSettings().TotalHits);
}

TEST_F(ReportQueriesTest, HotPageOfEveryDay) {
    EXPECT_EQ(counter_->GetMainNodeName(), "index");
    const StringArray order = ListAllNodePaths(*counter_);
    int ties = 0, empty = 0;
    for (int32_t day = site_->FirstDay - 1; day <= site_->LastDay + 1; ++day) {
        THotItem expected;
        int64_t best = 0;
        int bestTies = 0;
        for (const std::string& path : order) {
            if (path == "index") continue;
            const auto& days = site_->PageDayHits[path];
            const auto it = days.find(day);
            const int64_t hits = it == days.end() ? 0 : it->second;
            if (hits > best) best = hits, expected = {int32_t(hits), path}, bestTies = 0;
            else if (hits == best && hits > 0) ++bestTies;
        }
        ties += bestTies > 0;
        empty += expected.Count == 0;
        const THotItem got = HotPage(*counter_, day + 0.25);
        EXPECT_EQ(got.Count, expected.Count) << FormatDateTime("dd.mm.yyyy", day);
        EXPECT_EQ(got.Name, expected.Name) << FormatDateTime("dd.mm.yyyy", day);
    }
    EXPECT_GT(ties, 0);   // the first of equal pages won somewhere
    EXPECT_GT(empty, 2);  // days without hits: 0 and no name
}

TEST_F(ReportQueriesTest, HotReferralOfEveryDay) {
    int ownWouldWin = 0, found = 0;
    const StringArray sources = counter_->GetNodes()->GetRoot()->GetInfo()->GetSourceNames();
    for (int32_t day = site_->FirstDay - 1; day <= site_->LastDay + 1; ++day) {
        THotItem expected;
        int32_t own = 0;
        for (const std::string& source : sources) {
            const auto& days = site_->SourceDayTransitions[source];
            const auto it = days.find(day);
            const int32_t n = it == days.end() ? 0 : it->second;
            if (source == "MYSITE.EXAMPLE") {
                own = n;
                continue;
            }
            if (source != "UNKNOWN" && n > expected.Count) expected = {n, source};
        }
        ownWouldWin += own > expected.Count;
        found += expected.Count > 0;
        const THotItem got = HotReferral(*counter_, kOwnHost, day);
        EXPECT_EQ(got.Count, expected.Count) << FormatDateTime("dd.mm.yyyy", day);
        EXPECT_EQ(got.Name, expected.Name) << FormatDateTime("dd.mm.yyyy", day);
        // Without an own host, the site's own pages count as a referrer.
        if (own > expected.Count) {
            EXPECT_EQ(HotReferral(*counter_, "", day).Name, "MYSITE.EXAMPLE");
        }
    }
    EXPECT_GT(ownWouldWin, 0);
    EXPECT_GT(found, 10);
}

TEST_F(ReportQueriesTest, BestEntryAndExitPages) {
    auto best = [](const std::map<std::string, int32_t>& counts, const StringArray& order, int32_t& max,
                   int64_t& total) {
        std::string page;
        max = 0, total = 0;
        for (const std::string& path : order) {
            const auto it = counts.find(path);
            const int32_t n = it == counts.end() ? 0 : it->second;
            total += n;  // the main page "index" too: shares are of all entries
            if (path != "index" && n > max) max = n, page = path;
        }
        return page;
    };
    const StringArray order = ListAllNodePaths(*counter_);
    int32_t entryMax, exitMax;
    int64_t entryTotal, exitTotal;
    const std::string entryPage = best(site_->Entries, order, entryMax, entryTotal);
    const std::string exitPage = best(site_->Exits, order, exitMax, exitTotal);
    ASSERT_GT(entryTotal, 0);
    ASSERT_GT(exitTotal, 0);

    TEntryExitPages got;
    BestEntryExitPages(*counter_, got);
    EXPECT_EQ(got.EntryPage, entryPage);
    EXPECT_EQ(got.ExitPage, exitPage);
    EXPECT_EQ(got.EntryCount, entryMax);
    EXPECT_EQ(got.ExitCount, exitMax);
    // Halves to even, as the floating-point unit rounds small exact ratios.
    EXPECT_EQ(got.EntryShare, int32_t(std::nearbyint(100.0 * entryMax / double(entryTotal))));
    EXPECT_EQ(got.ExitShare, int32_t(std::nearbyint(100.0 * exitMax / double(exitTotal))));

    // A caller's counts and shares stay when there is nothing to count.
    TEntryExitPages none{"x", "y", 5, 6, 7, 8};
    Ref<ICounter2> empty;
    TTestTempDir dir;
    test::TDefaultSkinPictures pictures;
    OpenCounter2(dir.File("empty.orv"), empty, pictures.Pointers(), false, "");
    ASSERT_TRUE(empty);
    BestEntryExitPages(*empty, none);
    EXPECT_EQ(none.EntryPage, "");
    EXPECT_EQ(none.ExitPage, "");
    EXPECT_EQ(none.EntryCount, 5);
    EXPECT_EQ(none.ExitShare, 8);
    EXPECT_EQ(HotPage(*empty, site_->LastDay).Count, 0);
    EXPECT_EQ(HotReferral(*empty, kOwnHost, site_->LastDay).Name, "");
    EXPECT_TRUE(ListAllNodePaths(*empty).empty());
    EXPECT_EQ(PeriodHits(*empty, TPeriod::Since30DaysAgo, "", true, clock_.now), 0);
}

}  // namespace
}  // namespace tlvx
