// MAIN: the general statistics of the whole site, a page or a group -- the
// totals, the figures of the recent days as stacked bars, the averages per
// day with arrows, and links; then the site sections for the whole site or
// the dynamics block for a page or group.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "model/time_split.h"
#include "platform/integer_ratio.h"
#include "webstat/page_builders.h"
#include "webstat/page_din.h"
#include "webstat/page_main_sections.h"
#include "webstat/report_math.h"
#include "webstat/report_queries.h"
#include "webstat/ui_tables.h"
#include "webstat/ui_text_eng.h"

namespace tlvx {
namespace {

// Background of the column-head cells in both the recent-periods table and the averages table.
constexpr THtmlLiteral kHeadColour = "#BDCFE3";

// One figure over the page's periods: today, yesterday, the last 7 and the
// last 30 days (today included: 8 and 31 calendar days). A group's site
// views and visitors are none for a period its day records do not cover.
struct TPeriodFigures {
    TCount Today = 0, Yesterday = 0, Week = 0, Month = 0;
};

struct TMainFigures {
    // Days of history from the start time to now. The periods and averages sections show the 7-day
    // columns only above 7 and the 30-day columns only above 30.
    int32_t PeriodDays = 1;
    // OwnHits is a group's own hits, the main node's hits for the whole site, and 0 for a single
    // page. It becomes the lighter part of the hits bar.
    int64_t OwnHits = 0, TotalHits = 0, TotalViews = 0, TotalVisitors = 0;
    // The days' visitors added up over the history: the 30 and 7 days'
    // visitors are such sums, so their averages are compared with this
    // one's, not with the distinct visitors of the totals.
    TCount HistoryDayVisitors = 0;
    TPeriodFigures Hits, Views, Visitors, New;
};

template <class TRoutine>
TPeriodFigures PeriodFigures(ICounter2& counter, TRoutine routine, std::string_view path, bool subtree,
                             double now) {
    // Runs the query once per period, in the order today, yesterday, 7 days, 30 days. For the
    // whole site the path is empty and subtree is false.
    return {routine(counter, TPeriod::Today, path, subtree, now),
            routine(counter, TPeriod::Yesterday, path, subtree, now),
            routine(counter, TPeriod::SinceWeekAgo, path, subtree, now),
            routine(counter, TPeriod::Since30DaysAgo, path, subtree, now)};
}

// A bar segment: x on the scale in whole per cent, the fraction dropped; a
// figure not known has none.
int64_t P(TCount x, int64_t scale) { return std::clamp<int64_t>(TruncShare(x.value_or(0), scale, 100), 0, 100); }

// A figure of a cell: "---" where it is not known.
THtmlBuilder& Figure(THtmlBuilder& html, const TCount& value) {
    // A TCount tests true only when the figure is known.
    return value ? html.Int(*value) : html.Add("---");
}

// ---- heading and node table ----

void Heading(THtmlBuilder& html, std::string_view nodeName, bool group) {
    html.Line("<center><h1>");
    // An empty node name means the whole site. A page or group name is written through Text, not
    // Trusted.
    if (nodeName.empty()) {
        html.Trusted(UiText("WHOLE SITE GENERAL STATISTICS"));
    } else {
        if (group) html.Trusted(UiText("GENERAL STATISTICS FOR GROUP"));
        else html.Trusted(UiText("GENERAL STATISTICS FOR PAGE"));
        html.Add(" :").Text(nodeName);
    }
    html.Add("</h1></center><br>");
}

// Leaves the value paragraph open, so every caller must close it with "</p></td></tr>".
void NodeRow(THtmlBuilder& html, THtmlLiteral label, bool alignLeft) {
    html.Line("<tr><td><p class=\"\">").Trusted(label).Add("</p></td>");
    if (alignLeft) html.Add("<td align=left><p class=\"\">");
    else html.Add("<td><p class=\"\">");
}

void NodeTable(THtmlBuilder& html, INode& node, INodeInfo& info, bool group) {
    int64_t reloads = node.GetReloads();
    // Own and group hits are added together here whatever the group flag is.
    int64_t hits = int64_t(info.GetHits()) + info.GetGroupHits();
    // Clamping reloads to 0..hits keeps the percentage within 0..100. Forcing hits to 1 avoids
    // division by zero: reloads 30 of 120 hits gives 25.0, and no hits gives 0.0.
    reloads = std::clamp<int64_t>(reloads, 0, std::max<int64_t>(hits, 0));
    if (hits <= 0) hits = 1;
    const double created = info.GetCreated();
    const double last = node.GetLastDay(group);
    html.Line("<br><table  cellspacing=0 cellpadding=0 border=0>");
    NodeRow(html, UiText("Average percent of reloads: "), true);
    html.Float("0.0", double(reloads) * 100 / double(hits)).Add("&nbsp;(").Trusted(UiText("Total reloads - "))
        .Int(reloads).Add(")</p></td></tr>");
    NodeRow(html, UiText("First showing:"), false);
    html.Date("dd.mm.yyyy", created).Add("</p></td></tr>");
    NodeRow(html, UiText("Last showing:"), false);
    html.Date("dd.mm.yyyy", last).Add("</p></td></tr>");
    NodeRow(html, UiText("Lifetime:"), false);
    // Both end days are counted, so a node first and last shown on the same day has a lifetime of
    // 1.
    html.Int(int64_t(WholeDay(last)) - int64_t(WholeDay(created)) + 1).Add("</p></td></tr>");
    html.Line("</table>");
}

// ---- bars ----

struct TSegment {
    int64_t Width = 0;        // per cent
    THtmlLiteral Colour = "";  // "" for none
    bool WhiteBefore = false;  // the separator before it is white
};

// A row of bar cells: the segments, each after a 1-pixel separator but the
// first, then the cell that takes the rest. A segment of width 0 has no
// cell: browsers read "width=0%" as no width at all and widen the cell.
void SegmentRow(THtmlBuilder& html, THtmlLiteral rowOpen, std::span<const TSegment> segments,
                THtmlLiteral restCell) {
    html.Line(rowOpen);
    // A separator is written only between two drawn segments. A zero-width first segment therefore
    // does not leave the next one with a leading separator.
    bool first = true;
    for (const TSegment& segment : segments) {
        if (segment.Width <= 0) continue;
        if (!first) {
            if (segment.WhiteBefore) html.Add("<td width=1 bgcolor=#FFFFFF></td>");
            else html.Add("<td width=1></td>");
        }
        first = false;
        html.Add("<td width=").Int(segment.Width).Add("%");
        if (!segment.Colour.empty()) html.Add(" bgcolor=").Trusted(segment.Colour);
        html.Add("></td>");
    }
    html.Add(restCell).Add("</tr>");
}

// ---- totals ----

void TotalRow(THtmlBuilder& html, THtmlLiteral label, int64_t total, THtmlLiteral border,
              std::span<const TSegment> line, std::span<const TSegment> body) {
    // Writes the label, the total and a spacer, then a cell bordered in the row's colour. That
    // cell holds a nested table: a 1-pixel line row over a 12-pixel body row. The outer row is
    // left open for the caller to close.
    html.Line("<tr><td width=60><p class=\"tableleft\">").Trusted(label)
        .Add("</p></td><td width=60 align=center><p class=\"tabletext\">").Int(total)
        .Add("</p></td><td width=2></td>");
    html.Line("<td width=100% style=\"border-bottom:1px solid ").Trusted(border).Add(";\">");
    html.Line("<table width=100% cellspacing=0 cellpadding=0 border=0>");
    SegmentRow(html, "<tr height=1>", line, "<td></td>");
    SegmentRow(html, "<tr height=12>", body, "<td></td>");
    html.Line("</table></td><td width=2></td>");
}

void TotalsSection(THtmlBuilder& html, const TMainFigures& f) {
    html.Line("<br><br><h2>").Trusted(UiText("TOTAL:")).Add("</h2><br>");
    html.Line("<table border=0 cellspacing=0 cellpadding=0 width=100%>");
    html.Line("<tr><td width=60></td><td width=60></td><td width=2></td><td width=100%></td><td width=2></td>"
              "<td></td></tr>");
    // All three total bars share the hits scale, so views and visitors are drawn in proportion to
    // hits.
    const int64_t scale = RoundChartScale(f.TotalHits);
    // Capping own at all keeps the second segment from going negative. For example, all 80 and own
    // 30 give segments of 30 and 50.
    const int64_t all = P(f.TotalHits, scale), own = std::min(P(f.OwnHits, scale), all);
    const std::array<TSegment, 2> hitsLine{{{own, "#4D8767"}, {all - own, "#4D8767"}}};
    const std::array<TSegment, 2> hitsBody{{{own, "#79B293"}, {all - own, "#4D8767"}}};
    TotalRow(html, UiText("Hits"), f.TotalHits, "#4D8767", hitsLine, hitsBody);
    // The scale label spans the three bar rows, so it is written only inside the first row.
    html.Add("<td style=\"border-left:1px solid #6493C1;border-bottom:1px solid #6493C1;\" rowspan=3 "
             "valign=bottom align=right><p class=\"tabletext\">&nbsp;")
        .Int(scale).Add("&nbsp;</p></td>");
    html.Line("</tr>");
    const int64_t views = P(f.TotalViews, scale), visitors = P(f.TotalVisitors, scale);
    // The views line segment has no colour, which leaves the 1-pixel row blank over the coloured
    // body.
    const std::array<TSegment, 1> viewsLine{{{views, ""}}}, viewsBody{{{views, "#556F8E"}}};
    TotalRow(html, UiText("Site&nbsp;views"), f.TotalViews, "#556F8E", viewsLine, viewsBody);
    html.Line("</tr>");
    const std::array<TSegment, 1> visitorsLine{{{visitors, ""}}}, visitorsBody{{{visitors, "#AE6563"}}};
    TotalRow(html, UiText("Visitors"), f.TotalVisitors, "#AE6563", visitorsLine, visitorsBody);
    html.Line("</tr></table><br>");
}

// ---- ratios ----

void RatioRow(THtmlBuilder& html, THtmlLiteral label) {
    html.Line("<tr><td ><p>").Trusted(label).Add("</p></td><td >");
}

// The ratios of the totals shown above them: the whole site's from its
// settings record, a page's or group's from its own figures.
void RatiosSection(THtmlBuilder& html, ICounter2& counter, int64_t hits, int64_t views, int64_t visitors,
                   bool wholeSite) {
    html.Line("<table cellspacing=0 cellpadding=0 border=0>");
    RatioRow(html, UiText("Hits/Site&nbsp;views ratio"));
    if (views > 0) html.Float("0.00", double(hits) / double(views));
    else html.Add("&nbsp;");
    html.Add("</td></tr>");
    RatioRow(html, UiText("Site&nbsp;views/visitors ratio&nbsp;"));
    if (visitors > 0) html.Float("0.00", double(views) / double(visitors));
    else html.Float("0.00", double(views));
    html.Add("</td></tr>");
    if (wholeSite) {
        // A missing root or info counts as 0 reloads of 1 hit, which shows 0.0%.
        Ref<INode> root = counter.GetNodes()->GetRoot();
        Ref<INodeInfo> info = root ? root->GetInfo() : nullptr;
        int64_t reloads = info ? info->GetReloads() : 0, hits = info ? info->GetHits() : 0;
        reloads = std::clamp<int64_t>(reloads, 0, std::max<int64_t>(hits, 0));
        if (hits <= 0) hits = 1;
        RatioRow(html, UiText("Average percent of page reloads:&nbsp"));
        html.Float("0.0%", double(reloads) * 100 / double(hits)).Add("</td></tr>");
    }
    html.Line("</table>");
}

// ---- the recent periods ----

struct TPeriodRowStyle {
    THtmlLiteral Label;
    // Border is both the bottom border of the bar cell and the colour of the 30-day segment.
    THtmlLiteral Border;  // the bar's bottom border and the 30-day segment
    bool WhiteLine;       // a white line above the coloured one
    THtmlLiteral Line;
    std::array<THtmlLiteral, 3> Body;  // today, yesterday, the 7 days
    bool TwoSegments;                       // today and yesterday only
};

void PeriodNumberCell(THtmlBuilder& html, bool lastColumn) {
    html.Add("<td width=60 align=center nowrap style=\"border-left:1px solid #6493C1;");
    if (lastColumn) html.Add("border-right:1px solid #6493C1;");
    html.Add("\"><p class=\"tabletext\">");
}

void PeriodRow(THtmlBuilder& html, const TPeriodRowStyle& style, const TPeriodFigures& figures, int64_t scale,
               int32_t periodDays) {
    const bool week = periodDays > 7, month = periodDays > 30;
    html.Line("<tr><td width=60><p class=\"tableleft\">").Trusted(style.Label).Add("</p></td>");
    const std::array<TCount, 4> values{figures.Today, figures.Yesterday, figures.Week, figures.Month};
    const std::array<bool, 4> shown{true, true, week, month};
    // The right border goes on the last shown column. For example, 10 days of history shows the
    // 7-day column but not the 30-day one, so column 2 gets it.
    const size_t lastColumn = month ? 3 : week ? 2 : 1;
    for (size_t i = 0; i < 4; ++i) {
        if (!shown[i]) continue;
        PeriodNumberCell(html, i == lastColumn);
        // Two-segment rows have no 7-day or 30-day figure, so those columns show "---".
        if (style.TwoSegments && i >= 2) html.Add("---");
        else Figure(html, values[i]);
        html.Add("</p></td>");
    }
    html.Add("<td width=2></td>");

    // Today and yesterday stand side by side; the 7 days' segment reaches
    // from their end to where the 7 days' figure lies on the scale, the 30
    // days' from there to the 30 days' figure.
    std::vector<TSegment> body, line, white;
    int64_t drawn = 0;
    // Each width is clamped to what is left of 100, so the row never overflows. A negative
    // difference becomes 0, and SegmentRow then skips that segment.
    auto add = [&](int64_t width, THtmlLiteral colour, bool separatorWhite) {
        width = std::clamp<int64_t>(width, 0, 100 - drawn);
        drawn += width;
        body.push_back({width, colour, separatorWhite});
        // The three rows get the same widths and separators so their cells line up column for
        // column.
        line.push_back({width, style.Line, separatorWhite});
        white.push_back({width, "#FFFFFF", separatorWhite});
    };
    const int64_t today = P(figures.Today, scale), yesterday = P(figures.Yesterday, scale);
    add(today, style.Body[0], false);
    add(yesterday, style.Body[1], false);
    // The 7-day segment is the 7-day position minus today and yesterday. Today at 10% and
    // yesterday at 20%, with the 7 days at 60%, give a 30% segment; a 30-day figure at 90% then
    // adds 30 more.
    if (!style.TwoSegments && week) add(P(figures.Week, scale) - today - yesterday, style.Body[2], false);
    if (!style.TwoSegments && month) add(P(figures.Month, scale) - P(figures.Week, scale), style.Border, true);

    html.Line("<td width=100% style=\"border-bottom:1px solid ").Trusted(style.Border).Add(";\">");
    html.Line("<table width=100% cellspacing=0 cellpadding=0 border=0>");
    // The white row is drawn only for styles that ask for it, above the coloured 1-pixel row.
    if (style.WhiteLine) SegmentRow(html, "<tr height=1>", white, "<td></td>");
    SegmentRow(html, "<tr height=1>", line, "<td></td>");
    SegmentRow(html, "<tr>", body, "<td>&nbsp;</td>");
    html.Line("</table></td>");
}

void PeriodsSection(THtmlBuilder& html, const TMainFigures& f) {
    const int32_t days = f.PeriodDays;
    html.Line("<br><br><h2>").Trusted(UiText("FROM THEM")).Add("</h2>");
    html.Line("<table width=100% cellspacing=0 cellpadding=0 border=0>");
    html.Line("<tr><td width=60></td><td width=60></td><td width=60></td>");
    if (days > 7) html.Add("<td width=60></td>");
    if (days > 30) html.Add("<td width=60></td>");
    html.Add("<td width=2></td><td width=100%></td><td></td></tr>");
    html.Line("<tr><td></td>");
    auto head = [&](THtmlLiteral caption) {
        html.Add("<td align=center nowrap bgcolor=").Trusted(kHeadColour).Add("><p class=\"tablehead\">").Trusted(caption)
            .Add("</p></td>");
    };
    head(UiText("Today"));
    head(UiText("Yesterday"));
    if (days > 7) head(UiText("7 days"));
    if (days > 30) head(UiText("30 days"));
    html.Add("<td></td><td></td><td></td></tr>");

    const TPeriodFigures& hits = f.Hits;  // always known
    // The scale comes from hits over the widest period shown, and all four rows share it. The
    // figures are dereferenced directly because hits are always known.
    const int64_t scale = days > 30  ? RoundChartScale(*hits.Month)
                          : days > 7 ? RoundChartScale(*hits.Week)
                          : days > 1 ? RoundChartScale(*hits.Today + *hits.Yesterday)
                                     : RoundChartScale(*hits.Today);
    const std::array<TPeriodRowStyle, 4> rows{{
        {UiText("Hits"), "#4D8767", false, "#449267", {"#B6DBC7", "#79B293", "#449267"}, false},
        {UiText("Site&nbsp;views"), "#556F8E", true, "#50729A", {"#B6CCDB", "#839DB9", "#50729A"}, false},
        {UiText("Visitors"), "#AE6563", true, "#C07170", {"#E8C4C4", "#DB8686", ""}, true},
        {UiText("New"), "#AE6563", true, "#C07170", {"#E8C4C4", "#DB8686", "#C07170"}, false},
    }};
    const std::array<const TPeriodFigures*, 4> figures{&f.Hits, &f.Views, &f.Visitors, &f.New};
    for (size_t r = 0; r < rows.size(); ++r) {
        PeriodRow(html, rows[r], *figures[r], scale, days);
        // The scale label spans all four rows, so it is written once, after the first row's cells.
        if (r == 0)
            html.Line("<td rowspan=4 style=\"border-left:1px solid #6493C1; border-bottom:1px solid #6493C1;\" "
                      "valign=bottom><p class=\"tabletext\">&nbsp;")
                .Int(scale).Add("&nbsp;</p></td>");
        html.Line("</tr>");
    }
    html.Line("</table>");
}

// ---- averages ----

// The change of a recent average against its reference in per cent,
// 100 - recent / reference * 100, from recentSum / recentDays and
// referenceSum / referenceDays. Its sign comes from integers, so "no change"
// is exactly 0.
struct TChange {
    int Sign = 0;  // > 0 a fall, < 0 a rise
    double Percent = 0;
};

TChange ChangeOf(int64_t recentSum, int64_t recentDays, int64_t referenceSum, int64_t referenceDays) {
    // Cross-multiplying in 128 bits compares the two averages without division or overflow. For
    // example, 50 today against 200 over 8 days gives base 200 and difference -200: a rise of
    // 100%.
    const __int128 base = __int128(recentDays) * referenceSum;
    const __int128 difference = base - __int128(recentSum) * referenceDays;
    // A reference of 0 or below, or two equal averages, gives the default TChange with no sign and
    // 0%.
    if (base <= 0 || difference == 0) return {};
    return {difference > 0 ? 1 : -1, 100.0 * double(difference) / double(base)};
}

void ChangeCells(THtmlBuilder& html, const TReportContext& context, const TChange& c) {
    html.Add("<td  valign=middle><img src=\"");
    PageHref(html, context, "img=1&imgind=").Int(GrowthImageIndex(c.Sign < 0 ? -1.0 : c.Sign > 0 ? 1.0 : 0.0))
        .Add("\"></td><td width=33%>");
    if (c.Sign > 0) html.Add("<span class=\"infall\">");
    else if (c.Sign < 0) html.Add("<span class=\"ingrow\">");
    else html.Add("<span>");
    // A rise's percent is negative and is negated here, so the figure shown is never negative; the
    // span class tells the direction.
    html.Float("0.0%", c.Sign < 0 ? -c.Percent : c.Percent).Add("</span></td>");
}

void InnerTableOpen(THtmlBuilder& html) { html.Add("<table border=0 cellspacing=0 cellpadding=0><tr>"); }

bool Above0(const TCount& x) { return x && *x > 0; }

// The average per day of a run of days, then its change against the
// reference's average (no change without a reference above 0); "---" where
// the run's figure is not known, and no arrow where either is not.
void AverageCells(THtmlBuilder& html, const TReportContext& context, const TCount& sum, int64_t days,
                  const TCount& referenceSum, int64_t referenceDays) {
    html.Add("<td width=33%><p class=\"tabletext\">");
    // With no known figure the row shows "---" and no arrow. With no known reference it shows the
    // average but no arrow cells; a reference of 0 draws a no-change arrow.
    if (!sum) {
        html.Add("---</p></td>");
        return;
    }
    html.Float("0.0", double(*sum) / double(days)).Add("</p></td>");
    if (!referenceSum) return;
    ChangeCells(html, context,
                Above0(referenceSum) ? ChangeOf(*sum, days, *referenceSum, referenceDays) : TChange{});
}

void AverageRow(THtmlBuilder& html, const TReportContext& context, THtmlLiteral label, const TCount& total,
                const TPeriodFigures& f, int32_t days) {
    // The sums of the 30 and 7 days run from today - 30 and today - 7 to
    // today: 31 and 8 days.
    const int64_t monthDays = std::min(31, days), weekDays = std::min(8, days);
    html.Line("<tr><td><p class=\"tableleft\">").Trusted(label).Add("</p></td>");
    html.Line("<td><p class=\"tabletext\">");
    if (total) html.Float("0.0", double(*total) / days);
    else html.Add("---");
    html.Add("</p></td>");

    html.Line("<td>");
    InnerTableOpen(html);
    // The 30-day average is compared with the average over the whole period.
    if (days > 30) AverageCells(html, context, f.Month, monthDays, total, days);
    else html.Add("<td></td>");
    html.Add("</tr></table></td>");

    html.Line("<td>");
    InnerTableOpen(html);
    // When the 30-day column is shown and its figure is above 0, the 7-day average is compared
    // with it; otherwise with the whole period.
    if (days > 7 && days > 30 && Above0(f.Month)) AverageCells(html, context, f.Week, weekDays, f.Month, monthDays);
    else if (days > 7) AverageCells(html, context, f.Week, weekDays, total, days);
    else html.Add("<td></td>");
    html.Add("</tr></table></td>");

    html.Line("<td>");
    InnerTableOpen(html);
    html.Add("<td width=33%><p class=\"tabletext\">");
    Figure(html, f.Today).Add("</p></td>");
    TChange c;
    // Today is compared with the 7-day average when that column is shown and its figure is above
    // 0, and otherwise with the whole period's average.
    if (f.Today && days > 7 && Above0(f.Week)) c = ChangeOf(*f.Today, 1, *f.Week, weekDays);
    else if (f.Today && Above0(total)) c = ChangeOf(*f.Today, 1, *total, days);
    // Only a rise over the reference is shown.
    if (c.Sign < 0) ChangeCells(html, context, c);
    html.Add("</tr></table></td>");
    html.Line("</tr>");
}

void AveragesSection(THtmlBuilder& html, const TReportContext& context, const TMainFigures& f) {
    html.Line("<h2>").Trusted(UiText("AVERAGE VALUES:")).Add("</h2><p class=\"title1\">")
        .Trusted(UiText("(per day)")).Add("</p><br><br>");
    html.Line().Trusted(MainWideTable);
    html.Line("<tr><td></td>");
    for (THtmlLiteral caption : {UiText("All period"), UiText("30 days"), UiText("7 days"), UiText("Today")})
        html.Add("<td width=15% bgcolor=").Trusted(kHeadColour).Add("><p class=\"tablehead\">").Trusted(caption)
            .Add("</p></td>");
    html.Add("</tr>");
    AverageRow(html, context, UiText("Hits"), f.TotalHits, f.Hits, f.PeriodDays);
    AverageRow(html, context, UiText("Site&nbsp;views"), f.TotalViews, f.Views, f.PeriodDays);
    // Visitors are averaged from the sum of the days' visitors, matching how the 30-day and 7-day
    // figures are summed.
    AverageRow(html, context, UiText("Visitors"), f.HistoryDayVisitors, f.Visitors, f.PeriodDays);
    html.Line("</table><br><br>");
}

// ---- links ----

void NavigationLink(THtmlBuilder& html, const TReportContext& context, THtmlLiteral target, THtmlLiteral text) {
    html.Line("<p class=\"navig2\"><a class=\"navig2\" href=\"");
    // The target is appended as the query of the page link, and the link text is written as given.
    PageHref(html, context, target).Add("\">").Trusted(text).Add("</a></p>");
}

// The links to the detailed pages, the calendar of the same site, page or
// group last.
void Links(THtmlBuilder& html, const TReportContext& context, std::string_view nodeName, bool group) {
    // For the whole site, three fixed links are written and nothing else.
    if (nodeName.empty()) {
        NavigationLink(html, context, "page=din", UiText("The dynamics in detail..."));
        NavigationLink(html, context, "page=nodes", UiText("Statistics of separate pages..."));
        NavigationLink(html, context, "page=calendar", UiText("Calendar..."));
        return;
    }
    html.Line("<p class=\"navig2\"><a class=\"navig2\" href=\"");
    if (!group) {
        // A page's transitions link passes the request's group parameter through unchanged; its
        // calendar link asks for kind=page, while a group's asks for group=1.
        PageHref(html, context, "page=refs&nodename=").Url(nodeName).Add("&group=").Url(context.Query("group"))
            .Add("\">").Trusted(UiText("transitions...")).Add("</a></p>");
        html.Line("<p class=\"navig2\"><a class=\"navig2\" href=\"");
        PageHref(html, context, "page=calendar&kind=page&nodename=").Url(nodeName);
    } else {
        PageHref(html, context, "page=calendar&group=1&nodename=").Url(nodeName);
    }
    html.Add("\">").Trusted(UiText("Calendar...")).Add("</a></p>");
}

}  // namespace

// Builds the page in order: heading, period line, figures, node table, totals, ratios, periods,
// averages and links. The page ends with the dynamics block for a page or group, or the site
// sections for the whole site.
std::string BuildMainPage(const TReportContext& context) {
    ICounter2& counter = *context.Counter;
    const std::string nodeName = context.Query("nodename");
    const bool hasNodeName = !nodeName.empty();
    const bool group = !context.Query("group").empty();
    THtmlBuilder html;
    Heading(html, nodeName, group);

    Ref<INodeCollection> nodes = counter.GetNodes();
    // An unknown node name returns a page holding only the heading.
    if (hasNodeName && !nodes->NodeExists(nodeName)) return html.Take();
    const TCounterSettings settings = counter.GetSettings();
    TMainFigures f;
    f.PeriodDays = HistoryDays(context.Now, settings.StartTime);

    html.Line("<p>").Trusted(UiText("Statistics for period")).Add(":  ").Int(f.PeriodDays).Add(" ").Trusted(DayNoun(f.PeriodDays))
        .Trusted(UiText(" from ")).Date("dd-mm-yyyy", settings.StartTime).Add("</p>");

    if (hasNodeName) {
        Ref<INode> node = nodes->FindNode(nodeName, false);
        Ref<INodeInfo> info = node ? node->GetInfo() : nullptr;
        // A node without info returns the heading and the period line only.
        if (!info) return html.Take();
        f.OwnHits = group ? info->GetHits() : 0;
        // A group's totals include its group figures; a single page's are its own only.
        f.TotalHits = int64_t(info->GetHits()) + (group ? info->GetGroupHits() : 0);
        f.TotalViews = int64_t(info->GetVisits()) + (group ? info->GetGroupVisits() : 0);
        f.TotalVisitors = int64_t(info->GetVisitors()) + (group ? info->GetGroupVisitors() : 0);
        f.HistoryDayVisitors = HistoryDayVisitors(*node, group, context.Now, settings.StartTime);
        NodeTable(html, *node, *info, group);
    } else {
        const std::string mainNode = counter.GetMainNodeName();
        // An empty main node name leaves OwnHits at 0, so the hits bar has no lighter part.
        Ref<INodeInfo> mainInfo = mainNode.empty() ? nullptr : nodes->GetNodeInfo(mainNode, false);
        f.OwnHits = mainInfo ? mainInfo->GetHits() : 0;
        f.TotalHits = settings.TotalHits;
        f.TotalViews = counter.GetTotalVisits();
        f.TotalVisitors = settings.TotalVisitors;
        if (Ref<INode> root = nodes->GetRoot())
            f.HistoryDayVisitors = HistoryDayVisitors(*root, false, context.Now, settings.StartTime);
    }
    // The node collection is not used below this line, so the reference is released before the
    // period queries run.
    nodes.reset();
    const std::string_view path = hasNodeName ? std::string_view(nodeName) : std::string_view();
    const bool subtree = hasNodeName && group;
    f.Hits = PeriodFigures(counter, PeriodHits, path, subtree, context.Now);
    f.Views = PeriodFigures(counter, PeriodVisits, path, subtree, context.Now);
    f.Visitors = PeriodFigures(counter, PeriodVisitors, path, subtree, context.Now);
    f.New = PeriodFigures(counter, PeriodNewVisitors, path, subtree, context.Now);

    TotalsSection(html, f);
    if (hasNodeName) RatiosSection(html, counter, f.TotalHits, f.TotalViews, f.TotalVisitors, false);
    else RatiosSection(html, counter, settings.TotalHits, settings.TotalVisits, settings.TotalVisitors, true);
    PeriodsSection(html, f);
    AveragesSection(html, context, f);
    Links(html, context, nodeName, group);
    if (hasNodeName) {
        // A page or group gets the dynamics block written into this same builder.
        WriteDinPage(html, context, true);
    } else {
        html.Line("<br><br>");
        WriteMainSiteSections(html, context, f.PeriodDays, settings);
    }
    return html.Take();
}

}  // namespace tlvx
