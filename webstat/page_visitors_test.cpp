// The visitor list over sites whose visitors are known: the page sizes and
// periods offered as the list and the history grow, the order of each sort
// mode, the period filter, both footers, and the address, region and
// organisation of a visitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/counter2.h"
#include "model/ipv4.h"
#include "model/time_split.h"
#include "model/visitor_collection.h"
#include "platform/clock.h"
#include "store/storage_factory.h"
#include "webstat/geo_collection.h"
#include "webstat/report_math.h"
#include "webstat/testing/page_parts.h"
#include "webstat/testing/report_fixtures.h"
#include "webstat/testing/report_site.h"

namespace tlvx {
namespace {

using test::TPlannedHit;
using test::TReportSite;

// Today of the report requests, at midnight.
double Today() { return EncodeDateTime(2026, 12, 8); }

// Builds one planned hit on the node "index" for the visitor numbered visitor; when is a day
// number whose fraction is the time of day, so Today() + 0.5 is today's noon.
TPlannedHit Hit(uint32_t visitor, const std::string& address, double when) {
    TPlannedHit hit;
    hit.When = when;
    hit.Visitor = visitor;
    hit.Node = "index";
    hit.Address = address;
    return hit;
}

// The page-size or period choices after a heading: each choice's text, the
// current one (plain text, no link) marked with a leading "*".
std::vector<std::string> Choices(const std::string& page, const std::string& heading) {
    // If the heading is missing, from is npos and so is every later find, which leaves the list
    // empty.
    const size_t from = page.find("<h2>" + heading);
    const size_t to = page.find("</h2>", from);
    std::vector<std::string> choices;
    constexpr std::string_view open = "<span class=\"navig2\">";
    // Stopping at the heading's own closing h2 keeps the other heading's choices out, since they
    // come after it.
    for (size_t at = page.find(open, from); at < to; at = page.find(open, at)) {
        at += open.size();
        std::string text = page.substr(at, page.find("</span>", at) - at);
        // A linked choice's text lies between the anchor's first '>' and its "</a>"; the current
        // choice is plain text inside the span and gets the "*" mark.
        if (text.starts_with("<a ")) text = text.substr(text.find('>') + 1, text.find("</a>") - text.find('>') - 1);
        else text = "*" + text;
        choices.push_back(text);
    }
    return choices;
}

// The rows of the first table (before the history) or of the second, each
// as its seven cell texts.
using TRows = std::vector<std::vector<std::string>>;
// The first table is everything before the history heading, and the history is everything from
// that heading on.
TRows Rows(const std::string& page, bool history) {
    const size_t split = page.find("<h2>History of visits:");
    const std::string part = history ? page.substr(split) : page.substr(0, split);
    const std::vector<std::string> cells = test::CellTexts(part, "tabletext");
    TRows rows;
    // Cells are grouped in sevens, one group per row; a trailing group of fewer than seven cells
    // is dropped.
    for (size_t i = 0; i + 7 <= cells.size(); i += 7) rows.emplace_back(cells.begin() + long(i), cells.begin() + long(i + 7));
    return rows;
}
std::vector<std::string> Addresses(const TRows& rows) {
    std::vector<std::string> addresses;
    for (const auto& row : rows) addresses.push_back(row[0]);
    return addresses;
}

// The leading '>' and the trailing " - " keep "Total records" from matching inside "Total records
// by period", whose caption goes on with " by".
std::string Footer(const std::string& page, const std::string& caption) {
    const size_t at = page.find(">" + caption + " - ");
    if (at == std::string::npos) return "";
    // Skips the '>' and the three characters of " - ", so the result is the footer's value, for
    // example "1501; the newest shown - 800".
    const size_t start = at + caption.size() + 4;
    return page.substr(start, page.find("</td>", start) - start);
}

// count visitors with one hit each, the first on the history's first day,
// the others today.
std::vector<TPlannedHit> CrowdPlan(uint32_t count, int historyDays) {
    std::vector<TPlannedHit> hits;
    for (uint32_t v = 0; v < count; ++v) {
        // With historyDays 1, visitor 0 also lands today at noon. Every other visitor comes today
        // at 600 + v minutes, for example 10:05 for v = 5, so the order of the walk matches the
        // order of the times.
        const double when = v == 0 ? Today() - (historyDays - 1) + 0.5 : Today() + (600.0 + v) / 1440;
        hits.push_back(Hit(v, "", when));
    }
    return hits;
}

TEST(VisitorsPage, ChoicesFollowTheListAndTheHistory) {
    struct TCase {
        uint32_t Visitors;
        int Days;
        std::string Show;
        std::vector<std::string> Sizes, Periods;
        size_t Rows;
    };
    // Offered sizes follow the count: more than 50 visitors offers four, more than 25 three, more
    // than 10 two. A period is offered once the history has its DaysNeeded. In the 50-visitor case
    // show=100 is still accepted though not offered, so no size is starred and all 50 rows show.
    // With 12 visitors and show=25, only 12 rows show.
    const std::vector<TCase> cases = {
        {10, 1, "", {"*10"}, {"*Today"}, 10},
        {11, 2, "", {"*10", "25"}, {"*Today", "Yesterday"}, 10},
        {12, 5, "25", {"10", "*25"}, {"*Today", "Yesterday"}, 12},
        {25, 7, "25", {"10", "*25"}, {"*Today", "Yesterday", "7 days"}, 25},
        {26, 30, "50", {"10", "25", "*50"}, {"*Today", "Yesterday", "7 days", "30 days"}, 26},
        {50, 90, "100", {"10", "25", "50"}, {"*Today", "Yesterday", "7 days", "30 days", "90 days"}, 50},
        {51, 90, "100", {"10", "25", "50", "*100"}, {"*Today", "Yesterday", "7 days", "30 days", "90 days"}, 51},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Visitors) + " visitors, " + std::to_string(c.Days) + " days");
        // Each case gets a database of its own, planned by CrowdPlan.
        const TReportSite site(test::TPlannedDatabase(CrowdPlan(c.Visitors, c.Days)).Path());
        const std::string page = test::ContentArea(site.Get("id=site&page=visitors&show=" + c.Show).Body);
        EXPECT_EQ(c.Sizes, Choices(page, "The most active visitors:"));
        EXPECT_EQ(c.Periods, Choices(page, "History of visits:"));
        EXPECT_EQ(c.Rows, Rows(page, false).size());
        EXPECT_EQ(std::to_string(c.Visitors), Footer(page, "Total records"));
        // Today's visitors: all but the first, who came on the first day.
        EXPECT_EQ(std::to_string(c.Days == 1 ? c.Visitors : c.Visitors - 1), Footer(page, "Total records by period"));
    }
}

// The colours of the history table's rows under its head, in order.
std::vector<std::string> HistoryColours(const std::string& page) {
    // Collects the six-digit colour code of each row after the history heading; only the table
    // rows are opened with a bgcolor attribute.
    std::vector<std::string> colours;
    constexpr std::string_view mark = "<tr bgcolor=#";
    // The first match after the heading is the head row, and the search resumes one character past
    // it.
    const size_t head = page.find(mark, page.find("<h2>History of visits:"));
    for (size_t at = page.find(mark, head + 1); at != std::string::npos;
         at = page.find(mark, at + 1))
        colours.push_back(page.substr(at + mark.size(), 6));
    return colours;
}

// A period of more visitors than the history lists: its newest rows, a
// footer that counts them all, and row colours by place in the whole list.
TEST(VisitorsPage, HistoryListsTheNewestOfALongPeriod) {
    // Visitors 0 and 1 came yesterday. Visitors 2 through 1502 come today at 06:00 plus v seconds,
    // which gives 1503 in all and 1501 today.
    std::vector<TPlannedHit> hits = {Hit(0, "", Today() - 1 + 0.5), Hit(1, "", Today() - 1 + 0.6)};
    for (uint32_t v = 2; v < 1503; ++v) hits.push_back(Hit(v, "", Today() + 0.25 + v / 86400.0));
    const TReportSite site(test::TPlannedDatabase(hits).Path());
    const auto content = [&](const std::string& query) {
        // sort=3 orders the first table by first visit, oldest first.
        return test::ContentArea(site.Get("id=site&page=visitors&show=100&sort=3" + query).Body);
    };
    const std::string page = content("");
    EXPECT_EQ(100u, Rows(page, false).size());
    EXPECT_EQ("1503", Footer(page, "Total records"));
    const TRows history = Rows(page, true);
    ASSERT_EQ(800u, history.size());
    // The newest is 1502 at 06:00 plus 1502 seconds. The 800th newest is 1502 - 799 = 703, at
    // 06:00 plus 703 seconds.
    EXPECT_EQ("08.12.26:06.25.02", history.front()[6]);  // the newest visitor, 1502
    EXPECT_EQ("08.12.26:06.11.43", history.back()[6]);   // 703
    EXPECT_EQ("1501; the newest shown - 800", Footer(page, "Total records by period"));
    // No visitor was last seen after today, so Newer is 0 and the first row takes place 0, which
    // is even and therefore white.
    EXPECT_EQ("FFFFFF", HistoryColours(page).front());

    // Yesterday's two come after today's 1,501 in the list: odd places first.
    const std::string yesterday = content("&period=yest");
    // Newer counts today's 1501 visitors, so the two rows take places 1501 and 1502, odd then
    // even. Visitor 1 comes first because 0.6 of the day is later than 0.5.
    EXPECT_EQ(2u, Rows(yesterday, true).size());
    EXPECT_EQ("2", Footer(yesterday, "Total records by period"));
    EXPECT_EQ((std::vector<std::string>{"F7FBFF", "FFFFFF"}), HistoryColours(yesterday));
}

// Both tables of every order and period hold what a stable sort of the
// whole list put first (visitors an order finds equal in the list's order),
// the history sorting that again by the last visit.
TEST(VisitorsPage, TablesAgreeWithASortOfTheWholeList) {
    // The whole list is read straight from the counter. The block lets the counter go before any
    // page is requested.
    const TReportSite site(test::TReportFixture::FourHundredDays);
    TVisitorList whole;
    {
        Ref<ICounter2> counter;
        OpenCounter2(site.Database(), counter, TSkinStreams{}, true, "");
        whole = counter->GetVisitors()->ListVisitorsSince(counter->GetSettings().StartTime);
    }
    ASSERT_GT(whole.size(), 100u);
    using TKey = double (*)(const TVObject&);
    // The keys are indexed by sort - 1, as TVisitorOrder numbers them. Negation turns "most first"
    // and "newest first" into the ascending order that stable_sort uses.
    const TKey keys[] = {[](const TVObject& v) { return double(AddressOfVisitorKey(v.Keys.front())); },
                         [](const TVObject& v) { return -v.LastTime; }, [](const TVObject& v) { return v.FirstTime; },
                         [](const TVObject& v) { return -double(v.Hits); },
                         [](const TVObject& v) { return -double(v.Visits); }};
    // stable_sort keeps the list's own order among equal keys, as the page's tie-break on the
    // walk's position does.
    const auto sorted = [](TVisitorList list, TKey key) {
        std::stable_sort(list.begin(), list.end(),
                         [key](const TVisitorLine& a, const TVisitorLine& b) { return key(a.Object) < key(b.Object); });
        return list;
    };
    // Takes up to count rows in list order whose last visit falls between firstDay and lastDay.
    // The first table passes 0 to today, which takes in every visitor last seen by today.
    const auto shown = [](const TVisitorList& list, size_t count, int32_t firstDay, int32_t lastDay) {
        std::vector<std::string> rows;
        for (size_t i = 0; i < list.size() && rows.size() < count; ++i) {
            const TVObject& v = list[i].Object;
            if (DayNumber(v.LastTime) >= firstDay && DayNumber(v.LastTime) <= lastDay)
                rows.push_back(IpToStr(AddressOfVisitorKey(v.Keys.front())) + " " + std::to_string(v.Hits) + " " +
                               std::to_string(v.Visits));
        }
        return rows;
    };
    // Only the address, hits and site views columns are compared, since these are what the
    // expected rows are built from.
    const auto cells = [](const TRows& rows) {
        std::vector<std::string> texts;
        for (const auto& row : rows) texts.push_back(row[0] + " " + row[3] + " " + row[4]);
        return texts;
    };
    const int32_t today = DayNumber(test::FixtureNow());
    const std::pair<const char*, int32_t> periods[] = {{"today", 0}, {"yest", 1}, {"7", 7}, {"30", 30}, {"90", 90}};
    for (int sort = 1; sort <= 5; ++sort) {
        // The history expectation sorts the most-active order again, stably, by last visit. This
        // mirrors THistoryOrder, whose tie-break falls back on the most-active order.
        const TVisitorList active = sorted(whole, keys[sort - 1]), history = sorted(active, keys[1]);
        for (const auto& [period, back] : periods) {
            const std::string page = test::ContentArea(
                site.Get("id=site&page=visitors&show=100&sort=" + std::to_string(sort) + "&period=" + period).Body);
            EXPECT_EQ(cells(Rows(page, false)), shown(active, 100, 0, today)) << sort << " " << period;
            // Only "yest" ends before today. A period of back days starts back days before today,
            // so "7" spans eight calendar days.
            const int32_t last = back == 1 ? today - 1 : today;
            EXPECT_EQ(cells(Rows(page, true)), shown(history, 800, today - back, last)) << sort << " " << period;
        }
    }
}

// Four visitors (hits, site views, first and last visit):
//   A 192.168.1.200  5 hits, 4 views, today - 3 .. today 09:02
//   B 10.0.0.1       4 hits, 1 view,  yesterday 08:00 .. 08:06
//   C 200.1.2.3      2 hits, 2 views, today - 6 .. today - 5
//   D 128.0.0.1      3 hits, 3 views, today - 2 .. yesterday 12:00
std::vector<TPlannedHit> FourPlan() {
    // h is an hour and m a minute, as fractions of a day.
    const double d = Today(), h = 1.0 / 24, m = 1.0 / 1440;
    const std::string a = "192.168.1.200", b = "10.0.0.1", c = "200.1.2.3", e = "128.0.0.1";
    return {Hit(2, c, d - 6 + 12 * h),        Hit(2, c, d - 5 + 12 * h),        Hit(0, a, d - 3 + 10 * h),
            Hit(0, a, d - 2 + 10 * h),        Hit(3, e, d - 2 + 2 * h),         Hit(3, e, d - 2 + 20 * h),
            Hit(1, b, d - 1 + 8 * h),         Hit(1, b, d - 1 + 8 * h + 2 * m), Hit(1, b, d - 1 + 8 * h + 4 * m),
            Hit(1, b, d - 1 + 8 * h + 6 * m), Hit(0, a, d - 1 + 10 * h),        Hit(3, e, d - 1 + 12 * h),
            Hit(0, a, d + 9 * h),             Hit(0, a, d + 9 * h + 2 * m)};
}

// A geo store with an area for 192.168.0.0/16 and one with markup for
// 200.0.0.0/8.
void MakeGeoDatabase(const std::string& file) {
    auto storage = StorageFactory().OpenStorage(0, 0, file, "", "class={6E27C938-CE61-4829-AB29-1DC38028DF73}");
    auto transaction = storage->StartTransaction();
    auto geo = TGeoCollection::InitNew(transaction->OpenRootAtom());
    // Adds one network, given by its address and mask, whose geo area is the area text.
    const auto add = [&](const char* network, const char* mask, const char* area) {
        TNetDescription entry;
        entry.Area = area;
        geo->AddNetwork(uint32_t(ParseIPv4(network)), uint32_t(ParseIPv4(mask)), entry);
    };
    add("192.168.0.0", "255.255.0.0", "Hometown");
    add("200.0.0.0", "255.0.0.0", "<i>Far</i>");
    geo.reset();
    transaction->Commit();
}

class VisitorsOfFour : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string geo = site_.Dir() + "/geo.orv";
        MakeGeoDatabase(geo);
        std::string conf = site_.StandardConf();
        conf.insert(conf.find("</Base>"), "GeoDataBaseName=" + geo +
                                              "\nVIPNetwork=192.168.0.0/16,Home net\nVIPNetwork=10.0.0.0/8,<b>lan</b>\n"
                                              "VIPNetwork=0.0.0.0/0,Internet\n");
        site_.WriteConf(conf);
    }

    std::string Content(const std::string& query) {
        return test::ContentArea(site_.Get("id=site&page=visitors" + query).Body);
    }

    static const test::TPlannedDatabase& Database() {
        // The database is planned once for every test of the fixture, and each test opens a site
        // of its own over it.
        static const test::TPlannedDatabase database(FourPlan());
        return database;
    }
    TReportSite site_{Database().Path()};
};

using TAddresses = std::vector<std::string>;

TEST_F(VisitorsOfFour, EachSortModeOrdersTheFirstTable) {
    // Site views give A 4, D 3, C 2, B 1, which is also the order used when sort is missing or
    // invalid.
    const TAddresses byViews{"192.168.1.200", "128.0.0.1", "200.1.2.3", "10.0.0.1"};
    EXPECT_EQ(Addresses(Rows(Content(""), false)), byViews);
    EXPECT_EQ(Addresses(Rows(Content("&sort=5"), false)), byViews);
    // Addresses go in ascending numeric order, so 10 comes before 128, then 192, then 200.
    EXPECT_EQ(Addresses(Rows(Content("&sort=1"), false)),
              (TAddresses{"10.0.0.1", "128.0.0.1", "192.168.1.200", "200.1.2.3"}));
    EXPECT_EQ(Addresses(Rows(Content("&sort=2"), false)),
              (TAddresses{"192.168.1.200", "128.0.0.1", "10.0.0.1", "200.1.2.3"}));
    EXPECT_EQ(Addresses(Rows(Content("&sort=3"), false)),
              (TAddresses{"200.1.2.3", "192.168.1.200", "128.0.0.1", "10.0.0.1"}));
    EXPECT_EQ(Addresses(Rows(Content("&sort=4"), false)),
              (TAddresses{"192.168.1.200", "10.0.0.1", "128.0.0.1", "200.1.2.3"}));
    // The test expects these to fall back to the default: 0 and 6 are outside 1 to 5, and the rest
    // are not accepted as whole numbers.
    for (const char* bad : {"0", "6", "-1", "x", "4x"}) EXPECT_EQ(Addresses(Rows(Content(std::string("&sort=") + bad), false)), byViews) << bad;
}

TEST_F(VisitorsOfFour, RowsShowAddressRegionOrganisationAndVisits) {
    const TRows rows = Rows(Content("&sort=1"), false);
    ASSERT_EQ(4u, rows.size());
    // An address outside the geo networks shows "?" as its region. Organisation names appear
    // upper-cased and escaped. The first visit shows only its date, while the last visit also
    // shows its time.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"10.0.0.1", "?", "&lt;B&gt;LAN&lt;/B&gt;", "4", "1", "07.12.26",
                                                 "07.12.26:08.06.00"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"128.0.0.1", "?", "INTERNET", "3", "3", "06.12.26",
                                                 "07.12.26:12.00.00"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"192.168.1.200", "Hometown", "HOME NET", "5", "4", "05.12.26",
                                                 "08.12.26:09.02.00"}));
    // The region text is escaped as it is stored, not upper-cased.
    EXPECT_EQ(rows[3], (std::vector<std::string>{"200.1.2.3", "&lt;i&gt;Far&lt;/i&gt;", "INTERNET", "2", "2", "02.12.26",
                                                 "03.12.26:12.00.00"}));
    EXPECT_EQ("4", Footer(Content(""), "Total records"));

    // Without the geo database every region is "?".
    site_.WriteConf(site_.StandardConf());
    for (const auto& row : Rows(Content(""), false)) EXPECT_EQ("?", row[1]);
    for (const auto& row : Rows(Content(""), false)) EXPECT_EQ("?", row[2]);
}

TEST_F(VisitorsOfFour, PeriodsFilterTheHistoryNewestFirst) {
    struct TCase {
        const char* Period;
        TAddresses Shown;
    };
    // An empty or unknown period keeps "today". For "yest", D's last visit at 12:00 comes before
    // B's at 08:06. C was last seen five days ago, so it shows from "7" on.
    const std::vector<TCase> cases = {{"", {"192.168.1.200"}},
                                      {"today", {"192.168.1.200"}},
                                      {"soon", {"192.168.1.200"}},
                                      {"yest", {"128.0.0.1", "10.0.0.1"}},
                                      {"7", {"192.168.1.200", "128.0.0.1", "10.0.0.1", "200.1.2.3"}},
                                      {"30", {"192.168.1.200", "128.0.0.1", "10.0.0.1", "200.1.2.3"}}};
    for (const TCase& c : cases) {
        const std::string page = Content(std::string("&sort=1&period=") + c.Period);
        EXPECT_EQ(Addresses(Rows(page, true)), c.Shown) << c.Period;
        EXPECT_EQ(std::to_string(c.Shown.size()), Footer(page, "Total records by period")) << c.Period;
        // The first table keeps its own order whatever the period.
        EXPECT_EQ(Addresses(Rows(page, false)).front(), "10.0.0.1") << c.Period;
    }
    // Seven days of history: no 30 days to offer.
    EXPECT_EQ(Choices(Content("&period=yest"), "History of visits:"),
              (std::vector<std::string>{"Today", "*Yesterday", "7 days"}));
}

TEST_F(VisitorsOfFour, LinksRepeatTheQueryEscaped) {
    // With 4 visitors only the size 10 is offered. show=25 is accepted, so 10 is not the current
    // choice and is rendered as a link. The period is not a known one, so the history uses today
    // while the links repeat the given value.
    const std::string page = Content("&sort=1&show=25&period=%22x");
    EXPECT_NE(std::string::npos,
              page.find("<a class=\"navig2\" href=\"/cgi-bin/tlvxstat?page=visitors&id=site&show=25&period=%22x&sort=4\">"
                        "Hits</a>"));
    EXPECT_NE(std::string::npos,
              page.find("<a class=\"navig2\" href=\"/cgi-bin/tlvxstat?show=25&page=visitors&id=site&period=yest\">"
                        "Yesterday</a>"));
    EXPECT_NE(std::string::npos,
              page.find("<h2>The most active visitors:&nbsp;&nbsp;\r\n<span class=\"navig2\">"
                        "<a class=\"navig2\" href=\"/cgi-bin/tlvxstat?sort=1&period=%22x&page=visitors&id=site&show=10\">"
                        "10</a></span>\r\n</h2>\r\n<br>"));
    // Every link repeats the period escaped, so the quote never appears in the page unescaped.
    EXPECT_EQ(std::string::npos, page.find("\"x"));
}

}  // namespace
}  // namespace tlvx
