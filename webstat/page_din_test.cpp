// The dynamics page: bar lengths, the averages over whole days, the rate
// cells, the columns at the thresholds, the forms, and the page embedded in
// the general page of a page or group.
#include "webstat/page_din.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/cgi_environment.h"
#include "platform/clock.h"
#include "platform/format_float.h"
#include "platform/integer_ratio.h"
#include "platform/web_request.h"
#include "webstat/testing/html_scan.h"
#include "webstat/testing/known_site.h"
#include "webstat/testing/page_parts.h"
#include "webstat/testing/planned_history.h"
#include "webstat/testing/report_site.h"
#include "webstat/testing/table_rows.h"
#include "webstat/ui_tables.h"

namespace tlvx {
namespace {

using test::TPlannedDay;
using test::TPlannedSite;

// Counts every match of what, overlapping ones included, since each search restarts one character
// after the last match: "aa" is found twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The texts of the cells of the figures row under the bars.
std::vector<std::string> Figures(const std::string& page) {
    // Only the figure cells below the bars carry align=center with this style. The spacer cells of
    // the same row have no align, so they are not picked up. Each shown period adds three cells in
    // the order visitors, site views, hits.
    const std::string open = "<td align=center width=20 style=\"border-top:1px solid black;\">";
    std::vector<std::string> figures;
    for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
        const size_t from = at + open.size();
        // If a cell has no closing tag, find returns npos and substr takes the rest of the page.
        figures.push_back(page.substr(from, page.find("</td>", from) - from));
    }
    return figures;
}

// The value cells of a row of a table of changes.
std::vector<std::string> RateCells(const std::string& page, const std::string& label) {
    // The row is found by its label paragraph, so the averages legend, which has no tableleft
    // paragraph, cannot match. A missing label makes row npos, end then becomes npos too, and the
    // loop gives an empty vector.
    const size_t row = page.find("<p class=\"tableleft\">" + label + "</p>");
    std::vector<std::string> cells;
    const std::string open = "<p class=\"tabletext\">";
    const size_t end = page.find("</tr>", row);
    // Scanning stops at the row's own </tr>. Hidden columns write no cell, so the count equals the
    // number of shown columns.
    for (size_t at = page.find(open, row); at < end; at = page.find(open, at + 1)) {
        const size_t from = at + open.size();
        cells.push_back(page.substr(from, page.find("</p>", from) - from));
    }
    return cells;
}

// The full bar here is 150 high (8 of 8). The empty and filled parts of one bar add up to it, and
// shares of exactly one half round to even. A zero max gives zero for both parts, and an unknown
// part gives zero.
TEST(DinPage, BarLengths) {
    EXPECT_EQ(BarLength(8, 8, TBarPart::Empty), 0);
    EXPECT_EQ(BarLength(8, 8, TBarPart::Filled), 150);
    EXPECT_EQ(BarLength(8, 4, TBarPart::Empty), 75);
    EXPECT_EQ(BarLength(8, 4, TBarPart::Filled), 75);
    EXPECT_EQ(BarLength(8, 6, TBarPart::Filled), 112);  // 112.5, halves to even
    EXPECT_EQ(BarLength(8, 6, TBarPart::Empty), 38);   // 37.5
    EXPECT_EQ(BarLength(0, 0, TBarPart::Empty), 0);
    EXPECT_EQ(BarLength(0, 0, TBarPart::Filled), 0);
    EXPECT_EQ(BarLength(8, 4, TBarPart(3)), 0);
    // max and value at the int32 limit still give the full height.
    EXPECT_EQ(BarLength(2147483647, 2147483647, TBarPart::Filled), 150);
}

// Two days: yesterday 8 hits, 4 views, 2 visitors; today 4, 4, 1. The
// largest figure (8) fills its bar; half of it fills half.
TEST(DinPage, BarsOfATwoDayHistory) {
    // History: 12 hits, 8 views and 3 day visitors over 2 days average to 6, 4 and 2. The 1.5
    // rounds to 2.
    const TPlannedSite site({{8, 4, 2, 2}, {4, 4, 1, 0}});
    const std::string page = site.Content("page=din");
    // Nothing is written between the title and the averages table.
    EXPECT_EQ(0u, page.find("<h1>The dynamics of the site audience</h1>\r\n<table cellspacing=0"));
    // Visitors, views, hits of: the history (3 day visitors, 8 views and 12
    // hits over 2 days), yesterday, today.
    EXPECT_EQ(Figures(page), (std::vector<std::string>{"2", "4", "6", "2", "4", "8", "1", "4", "4"}));
    // Yesterday's hits (8) are the largest figure: a light green bar, filled to 150 with no empty
    // part.
    EXPECT_NE(page.find("\r\n<td width=25 valign=bottom align=center>"
                        "\r\n<table width=15 cellspacing=0 cellpadding=0 border=0>"
                        "\r\n<tr height=0 bgcolor=#FFFFFF><td></td></tr>"
                        "\r\n<tr height=150 bgcolor=#ABD7BF><td style=\"border-top:1px solid #000000;"
                        "border-right:1px solid #000000;border-left:1px solid #000000;\"><img width=1 "
                        "height=150 src=\"\"></td></tr>\r\n</table>\r\n</td>"),
              std::string::npos);
    // Today's 4 hits, half of 8, split the bar 75 and 75.
    EXPECT_NE(page.find("<tr height=75 bgcolor=#FFFFFF><td></td></tr>\r\n<tr height=75 bgcolor=#ABD7BF>"),
              std::string::npos);
    // The history's 6 hits are shown in dark green, split 112 and 38 as in BarLengths.
    EXPECT_NE(page.find("<tr height=38 bgcolor=#FFFFFF><td></td></tr>\r\n<tr height=112 bgcolor=#33815A>"),
              std::string::npos);
    // Three periods shown, no 7 or 30 days; the tables have three columns.
    EXPECT_EQ(Count(page, "<font size=-2>"), 3u);
    // Each rate table writes its group caption row with this colspan once, hence two.
    EXPECT_EQ(Count(page, "colspan=3 style="), 2u);
    // The day before yesterday lies before the history and counts 0 hits, so yesterday's change is
    // 0 to 8 and today's is 8 to 4.
    EXPECT_EQ(RateCells(page, "Hits"), (std::vector<std::string>{"+8.0", "-4.0"}));
    // The Unknown row has values only in the 30- and 7-day columns, and neither is shown here.
    EXPECT_EQ(RateCells(page, "Average change of Unknown (%)"), (std::vector<std::string>{"---", "---"}));
    // Not embedded, so the page ends with the two forms.
    EXPECT_TRUE(page.ends_with("</select>\r\n<br><p align=right><input type=submit value=\"Show\" "
                               "style=\"border:1px solid black; width:100; background-color:white;\"></p>"
                               "\r\n</form>\r\n" +
                               std::string(FormBoxClose) + "</td>\r\n</tr>\r\n</table>"));
}

// k days before today: a figure that changes from day to day.
TPlannedDay DayAgo(int32_t k) { return {20 + k * 13 % 17, 10 + k % 5, 3 + k % 3, 1}; }

// Oldest day first: plan[0] is days - 1 days ago and the last entry is today (k = 0). For example,
// DayAgo(1) has 33 hits, 11 views and 3 visitors.
std::vector<TPlannedDay> History(int32_t days, TPlannedDay (*dayAgo)(int32_t) = DayAgo) {
    std::vector<TPlannedDay> plan;
    for (int32_t k = days - 1; k >= 0; --k) plan.push_back(dayAgo(k));
    return plan;
}

// With 41 days all five periods are shown, and each period's hits are its third figure, at indices
// 2, 5, 8, 11 and 14.
TEST(DinPage, AveragesOverWholeDaysAndRates) {
    const TPlannedSite site(History(41));
    const std::string page = site.Content("page=din");
    int64_t all = 0, month = 0, week = 0;
    for (int32_t k = 0; k < 41; ++k) all += DayAgo(k).Hits;
    // The 30- and 7-day averages cover whole days before today, so today (k = 0) is left out.
    for (int32_t k = 1; k <= 30; ++k) month += DayAgo(k).Hits;
    for (int32_t k = 1; k <= 7; ++k) week += DayAgo(k).Hits;
    const std::vector<std::string> figures = Figures(page);
    ASSERT_EQ(figures.size(), 15u);
    EXPECT_EQ(figures[2], std::to_string(RoundRatio(all, 41)));
    EXPECT_EQ(figures[5], std::to_string(RoundRatio(month, 30)));
    EXPECT_EQ(figures[8], std::to_string(RoundRatio(week, 7)));
    EXPECT_EQ(figures[11], std::to_string(DayAgo(1).Hits));
    EXPECT_EQ(figures[14], std::to_string(DayAgo(0).Hits));
    // The expected rate is the total change divided by the number of steps. For example, rate(31,
    // 1) spans 30 steps.
    auto rate = [](int32_t from, int32_t to) {
        return FormatFloat("+0.0;-0.0;0.0", double(DayAgo(to).Hits - DayAgo(from).Hits) / (from - to));
    };
    EXPECT_EQ(RateCells(page, "Hits"), (std::vector<std::string>{rate(31, 1), rate(8, 1), rate(2, 1), rate(1, 0)}));
    EXPECT_EQ(Count(page, "colspan=5 style="), 2u);
    // The site's figures once, group or not.
    EXPECT_EQ(site.Content("page=din&group=1"), page);
}

// A referrer counts as new in the period of its first transition: the 30
// and the 7 days before today, yesterday, today. An old referrer seen
// again and a visit from nowhere are no new referrer.
TEST(DinPage, NewReferrersUnderThePeriodOfTheirFirstTransition) {
    // The 30-day column counts the referrers first seen 10 days ago and yesterday. The 7-day and
    // yesterday columns count the one from yesterday, and today counts the one from today. The old
    // referrer is first seen 35 days ago, outside every period, and the hit with no referrer adds
    // nothing.
    test::TKnownSite known;
    known.StartDay = -40;
    known.Hits = {{"index", -35, "OLD.EXAMPLE"}, {"index", -10, "TENDAYS.EXAMPLE"},
                  {"index", -1, "YESTERDAY.EXAMPLE"}, {"index", 0, "TODAY.EXAMPLE", true, 0},
                  {"index", 0, "OLD.EXAMPLE"}, {"index", 0, ""}};
    const test::TKnownReportSite site(known);
    EXPECT_EQ(RateCells(site.Content("page=din"), "Increase of referrals"),
              (std::vector<std::string>{"+2", "+1", "+1", "+1"}));
}

TEST(DinPage, ColumnsAtTheThresholds) {
    // The 7-day column needs more than 7 days of history and the 30-day column more than 30. Shown
    // bar periods and table colspan grow together: 3 + 1 + 1.
    for (const auto& [days, columns] : std::vector<std::pair<int32_t, size_t>>{{7, 3}, {8, 4}, {30, 4}, {31, 5}}) {
        const TPlannedSite site(History(days, [](int32_t) { return TPlannedDay{2, 1, 1, 1}; }));
        const std::string page = site.Content("page=din");
        EXPECT_EQ(Count(page, "<font size=-2>"), columns) << days;
        EXPECT_EQ(Count(page, "colspan=" + std::to_string(columns) + " style="), 2u) << days;
        // The rate captions appear once per table. The bar label is broken by <br>, so it does not
        // match.
        EXPECT_EQ(Count(page, "For 30 days"), columns == 5 ? 2u : 0u) << days;
        EXPECT_EQ(Count(page, "For 7 days"), columns >= 4 ? 2u : 0u) << days;
    }
}

TEST(DinPage, GroupPageUnknownNodeAndEmbedded) {
    // With 8 days there are four periods and twelve figures. Only the history figures, indices 0
    // to 2, differ between group and site.
    const TPlannedSite site(History(8));
    const std::string group = site.Content("page=din&nodename=shop&group=1");
    EXPECT_EQ(0u, group.find("<h1>The dynamics of views for group: shop</h1>"));
    // The group's days hold every hit of the site.
    const std::vector<std::string> groupFigures = Figures(group), siteFigures = Figures(site.Content("page=din"));
    ASSERT_EQ(groupFigures.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(groupFigures.begin() + 3, groupFigures.end()),
              std::vector<std::string>(siteFigures.begin() + 3, siteFigures.end()));
    // For a named node the referral block closes with the table and breaks, directly followed by
    // the forms.
    EXPECT_NE(group.find("</table><br><br>\r\n<table cellspacing=0"), std::string::npos);

    // The unknown name is escaped in the title, and the forms still list the node paths.
    const std::string unknown = site.Content("page=din&nodename=%3Cxssprobe%3E");
    EXPECT_EQ(0u, unknown.find("<h1>The dynamics of views for page: &lt;xssprobe&gt;</h1>\r\n"
                               "<p>There is no page or group of that name.</p>"));
    EXPECT_NE(unknown.find("<option value=\"shop.book\">shop.book"), std::string::npos);

    // Embedded in the general page, the dynamics part comes last and carries no forms. It matches
    // the stand-alone page up to the forms table.
    const std::string main = site.Content("page=main&nodename=shop&group=1");
    const size_t din = main.find("<h1>The dynamics of views for group: shop</h1>");
    ASSERT_NE(din, std::string::npos);
    EXPECT_EQ(main.substr(din), group.substr(0, group.find("\r\n<table cellspacing=0 cellpadding=0 border=0>\r\n"
                                                           "<tr><img")));
}

// A group of a database written before its day records were kept, which
// has them since today: its site views and visitors of the days before are
// not known, on the dynamics, general and calendar pages.
TEST(DinPage, AGroupShowsNoSiteViewsOrVisitorsBeforeItsDayRecords) {
    // The group loses its day records and then gets hits a second ago and now, so only today's day
    // record is complete.
    const TPlannedSite site(History(8), [](ICounter2& counter) {
        Ref<INodeInfo> shop = counter.GetNodes()->GetNodeInfo("shop", false);
        shop->GetAtom()->SetLink(ilGroupDays, nullptr);
        shop->AddGroupHit({.when = Clock().Now() - 1, .newDay = true});  // complete from today on
        shop->AddGroupHit({.when = Clock().Now(), .newVisit = true, .newDay = true});
    });
    const std::vector<std::string> figures = Figures(site.Content("page=din&nodename=shop&group=1"));
    ASSERT_EQ(figures.size(), 12u);  // visitors, site views, hits of all, 7 days, yesterday, today
    // Unknown: the history's visitors (0), the 7-day visitors and views (3, 4), and yesterday's
    // visitors and views (6, 7). The history's views come from the node's totals and are known.
    for (size_t i : {0, 3, 4, 6, 7}) EXPECT_EQ(figures[i], "---") << i;
    // Today's visitors and views are both 1.
    EXPECT_EQ(figures[9] + figures[10], "11");
    // Every shown column's span includes yesterday or an earlier day, whose visitors are unknown.
    EXPECT_EQ(RateCells(site.Content("page=din&nodename=shop&group=1"), "Visitors"),
              (std::vector<std::string>{"---", "---", "---"}));
    const std::string main = site.Content("page=main&nodename=shop&group=1");
    const std::string views = test::TextBetween(main, "FROM THEM", "Visitors");
    EXPECT_EQ(test::ParagraphTexts(test::TextBetween(views, "Site&nbsp;views", "</tr>"), "tabletext"),
              (std::vector<std::string>{"1", "---", "---"}));
    const std::vector<test::TTableRow> days = test::BodyRows(
        site.Content("page=calendar&period=30&nodename=shop&group=1"), "<h2>for last 30 days</h2>", 1, 2);
    ASSERT_EQ(days.size(), 30u);
    // Column 2 holds the views, and rows 28 and 29 are yesterday and today.
    EXPECT_EQ(days[28].Cells.at(2) + " " + days[29].Cells.at(2), "--- 1");  // yesterday's and today's views
}

TEST(DinPage, FormsGolden) {
    TMapEnvironment env;
    env.Set("QUERY_STRING", "id=7&page=din");
    const TWebRequest request(env, nullptr);
    TReportContext context;
    context.QueryFields = request.QueryFields();
    context.ScriptName = "/cgi-bin/tlvxstat";
    // The quote in the id must come out as &quot; in the hidden field. The path a&b must be
    // escaped in both the option value and its text.
    context.Id = "7\"";
    const std::string box = std::string("\r\n") + std::string(FormBoxOpen);
    EXPECT_EQ(BuildDinForms({"news"}, {"index", "a&b"}, context),
              "\r\n<table cellspacing=0 cellpadding=0 border=0>"
              "\r\n<tr><img width=300 height=1 src=\"\"><td></td><td></td><td><img width=300 height=1 src=\"\"></td></tr><tr>"
              "\r\n<td width=200 valign=top>" +
                  box + "By group of pages " + std::string(FormBoxBody) +
                  "\r\n<form action=\"/cgi-bin/tlvxstat\">"
                  "\r\n<input name=id type=hidden value=\"7&quot;\">"
                  "\r\n<input name=page type=hidden value=din>"
                  "\r\n<input type=hidden name=group value=1>"
                  "\r\n<select name=nodename style=\"width:300px;\">"
                  "\r\n<option value=\"news\">news"
                  "\r\n</select>"
                  "\r\n<br><p align=right><input type=submit value=\"Show\" style=\"border:1px solid black; "
                  "width:100; background-color:white;\"></p>"
                  "\r\n</form>\r\n" +
                  std::string(FormBoxClose) + "</td>" +
                  "\r\n<td width=10%>&nbsp;</td>"
                  "\r\n<td width=45% valign=top>" +
                  box + "By page " + std::string(FormBoxBody) +
                  "\r\n<form action=\"/cgi-bin/tlvxstat\">"
                  "\r\n<input name=id type=hidden value=\"7&quot;\">"
                  "\r\n<input name=page type=hidden value=din>"
                  "\r\n<select name=nodename style=\"width:300px;\">"
                  "\r\n<option value=\"index\">index"
                  "\r\n<option value=\"a&amp;b\">a&amp;b"
                  "\r\n</select>"
                  "\r\n<br><p align=right><input type=submit value=\"Show\" style=\"border:1px solid black; "
                  "width:100; background-color:white;\"></p>"
                  "\r\n</form>\r\n" +
                  std::string(FormBoxClose) + "</td>" + "\r\n</tr>\r\n</table>");
}

}  // namespace
}  // namespace tlvx
