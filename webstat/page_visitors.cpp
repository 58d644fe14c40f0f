// VISITORS: the visitors the counter recognised by their cookie. First the
// most active ones in the order "sort" asks for ("show" rows of them), then
// those whose last visit falls in the period "period", newest first. Each
// row: the address, its region in the geo database, the organisation of the
// configuration's described networks that owns it, hits, site views and the
// first and last visit.
//
// The visitor list only grows (a client without cookies is a new visitor at
// every hit), so the page reads it once and keeps no more of it than it
// shows: the first "show" visitors in the asked order and the newest
// kHistoryRows of the period, each chosen by a bounded heap as the walk goes,
// and counts for the rest. Its memory and its size stay those of a few
// hundred rows whatever the database holds.
#include <algorithm>
#include <cmath>
#include <vector>

#include "model/time_split.h"
#include "model/visitor_collection.h"
#include "platform/text.h"
#include "webstat/bounded_top.h"
#include "webstat/choice_links.h"
#include "webstat/geo_collection.h"
#include "webstat/page_builders.h"
#include "webstat/report_math.h"
#include "webstat/ui_text_eng.h"

namespace tlvx {
namespace {

// The orders of the visitor list.
enum class TVisitorOrder {
    Address = 1,     // ascending, first byte most significant
    LastVisit = 2,   // newest first
    FirstVisit = 3,  // oldest first
    Hits = 4,        // most first
    Visits = 5,      // most first
};

// The address of a visitor whose first key was read; 0 without a key.
uint32_t ReadAddress(const TVisitorEntry& visitor) {
    return visitor.FirstKey ? AddressOfVisitorKey(*visitor.FirstKey) : 0;
}

// The address a row shows: the visitor's first key, read when first asked.
uint32_t AddressOf(TVisitorEntry& visitor) {
    FirstVisitorKey(visitor);
    return ReadAddress(visitor);
}

// -1, 0 or 1 as a comes before, with or after b.
template <class T>
int Compare(const T& a, const T& b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

// How x and y compare in order (by address, once AddressOf read both).
int CompareIn(TVisitorOrder order, const TVisitorEntry& x, const TVisitorEntry& y) {
    switch (order) {
        case TVisitorOrder::Address: return Compare(ReadAddress(x), ReadAddress(y));
        case TVisitorOrder::LastVisit: return Compare(y.LastTime, x.LastTime);
        case TVisitorOrder::FirstVisit: return Compare(x.FirstTime, y.FirstTime);
        case TVisitorOrder::Hits: return Compare(y.Hits, x.Hits);
        case TVisitorOrder::Visits: return Compare(y.Visits, x.Visits);
    }
    return Compare(GuidToStr(y.VisitorId), GuidToStr(x.VisitorId));
}

// A visitor a table may show, with its place in the walk of the visitor
// list: visitors that an order finds equal keep that place among them, as
// a stable sort of the whole list would keep them.
struct TListedVisitor {
    TVisitorEntry Visitor;
    uint64_t Position = 0;
};

// The order of the most active visitors: the asked one, then the walk's.
struct TMostActiveOrder {
    TVisitorOrder Order;
    bool operator()(const TListedVisitor& a, const TListedVisitor& b) const {
        const int c = CompareIn(Order, a.Visitor, b.Visitor);
        return c != 0 ? c < 0 : a.Position < b.Position;
    }
};

// The order of the history: the last visit, newest first, then the most
// active's (the history sorts the most active's list again, stably).
struct THistoryOrder {
    TMostActiveOrder Then;
    bool operator()(const TListedVisitor& a, const TListedVisitor& b) const {
        const int c = Compare(b.Visitor.LastTime, a.Visitor.LastTime);
        return c != 0 ? c < 0 : Then(a, b);
    }
};

// The most rows the history of visits lists, the period's newest, where a
// period of a site that crawlers visit may hold hundreds of thousands of
// visitors. A row is about 900 bytes (a thousand with an IPv6 address and
// long region and organisation names): beside the 100 most active, 800 rows
// keep the page under 1 MB.
constexpr size_t kHistoryRows = 800;

// The query values as given (links repeat them so) and what they mean.
struct TVisitorsQuery {
    std::string Sort, Show, Period;
    TVisitorOrder Order = TVisitorOrder::Visits;
    int32_t Rows = 10;
    std::string_view PeriodValue = "today";
    double Now = 0;

    explicit TVisitorsQuery(const TReportContext& context)
        : Sort(context.Query("sort")), Show(context.Query("show")), Period(context.Query("period")), Now(context.Now) {
        int32_t n = 0;
        if (TryStrToInt(Sort, n) && n >= 1 && n <= 5) Order = TVisitorOrder(n);
        if (TryStrToInt(Show, n) && (n == 10 || n == 25 || n == 50 || n == 100)) Rows = n;
        for (std::string_view p : {"today", "yest", "7", "30", "90"})
            if (Period == p) PeriodValue = p;
    }
};

// What the rows read besides the visitor: the geo database and the
// configuration's described networks.
struct TRowSources {
    Ref<IGeoCollection> Geo;
    const TBaseConf& Conf;
};

void WriteHeadCell(THtmlBuilder& html) {
    html.Line("<td style=\"border-bottom:1px solid white; border-left:1px solid white;\"><p class=\"tablehead\">");
}

// The seven captions; with query, "Hits", "Site views" and "The last
// visit" are links that sort the table by them.
void WriteVisitorTableHead(THtmlBuilder& html, const TReportContext& context, const TVisitorsQuery* query) {
    html.Line("<tr bgcolor=#BDCFE3>");
    struct TCaption {
        THtmlLiteral Text;
        THtmlLiteral SortArg;  // "" for a caption without a link
    };
    const TCaption captions[] = {{UiText("IP-address"), ""},          {UiText("Geography"), ""},
                                 {UiText("Organization"), ""},        {UiText("Hits"), "&sort=4"},
                                 {UiText("Site&nbsp;views"), "&sort=5"}, {UiText("The first visit"), ""},
                                 {UiText("The last visit"), "&sort=2"}};
    for (const TCaption& caption : captions) {
        WriteHeadCell(html);
        if (query && !caption.SortArg.View().empty()) {
            html.Add("<a class=\"navig2\" href=\"").Attr(context.ScriptName).Add("?page=visitors&id=").Url(context.Id);
            html.Add("&show=").Url(query->Show).Add("&period=").Url(query->Period).Add(caption.SortArg).Add("\">");
            html.Trusted(caption.Text).Add("</a>");
        } else {
            html.Trusted(caption.Text);
        }
        html.Add("</p></td>");
    }
    html.Line("</tr>");
}

void WriteVisitorRow(THtmlBuilder& html, const TVisitorEntry& visitor, size_t position, const TRowSources& sources) {
    const uint32_t address = ReadAddress(visitor);
    if (position % 2 == 0) html.Line("<tr bgcolor=#FFFFFF>");
    else html.Line("<tr bgcolor=#F7FBFF>");
    html.Line("<td style=\"border-left:1px solid #CFCFCF; border-top:1px solid #F1F1F1;\" align=left>"
              "<p class=\"tabletext\">")
        .Text(IpToStr(address))
        .Add("</p></td>");
    html.Line("<td style=\"border-left:1px solid #F1F1F1; border-top:1px solid #F1F1F1;\"><p class=\"tabletext\">")
        .Text(GeoRegionOf(address, sources.Geo))
        .Add("</p></td>");
    html.Line("<td style=\"border-left:1px solid #F1F1F1; border-top:1px solid #F1F1F1;\"><p class=\"tabletext\">")
        .Text(NetworkNameOf(address, sources.Conf))
        .Add("</p></td>");
    html.Line("<td style=\"border-left:1px solid #F1F1F1; border-top:1px solid #F1F1F1;\" align=center>"
              "<p class=\"tabletext\">")
        .Int(visitor.Hits)
        .Add("</p></td>");
    html.Line("<td style=\"border-left:1px solid #F1F1F1; border-top:1px solid #F1F1F1;\" align=center>"
              "<p class=\"tabletext\">")
        .Int(visitor.Visits)
        .Add("</p></td>");
    html.Line("<td style=\"border-left:1px solid #F1F1F1; border-top:1px solid #F1F1F1;\" align=center>"
              "<p class=\"tabletext\">")
        .Date("dd.mm.yy", visitor.FirstTime)
        .Add("</p></td>");
    html.Line("<td style=\"border-left:1px solid #F1F1F1; border-top:1px solid #F1F1F1; "
              "border-right:1px solid #CFCFCF;\" align=center><p class=\"tabletext\">")
        .Date("dd.mm.yy:hh.nn.ss", visitor.LastTime)
        .Add("</p></td>");
    html.Line("</tr>");
}

// The 1-pixel row under a table's footer, and the table's end.
void CloseVisitorTable(THtmlBuilder& html) {
    html.Line("<tr><td colspan=7 height=1 bgcolor=#CFCFCF></td></tr>");
    html.Line("</table><br>");
}

// The periods of the history of visits and the days of history each needs.
struct TPeriodChoice {
    THtmlLiteral Value;
    THtmlLiteral Label;
    int32_t DaysNeeded;
    int32_t DaysBack;  // the period starts this many days before today
};
constexpr TPeriodChoice kPeriods[] = {{"today", UiText("Today"), 1, 0},
                                      {"yest", UiText("Yesterday"), 2, 1},
                                      {"7", UiText("7 days"), 7, 7},
                                      {"30", UiText("30 days"), 30, 30},
                                      {"90", UiText("90 days"), 90, 90}};

// The days whose visitors the history of visits lists.
struct TDayRange {
    double From = 0, To = 0;
    bool Holds(double day) const { return day >= From && day <= To; }
};

TDayRange HistoryRange(const TVisitorsQuery& query) {
    const TPeriodChoice& chosen =
        *std::find_if(std::begin(kPeriods), std::end(kPeriods),
                      [&](const TPeriodChoice& p) { return p.Value == query.PeriodValue; });
    const double today = DayNumber(query.Now);
    return {today - chosen.DaysBack, query.PeriodValue == "yest" ? today - 1 : today};
}

// What the two tables show of the visitor list, from one walk of it.
struct TVisitorSelection {
    int64_t Count = 0;                       // the visitors of the list
    std::vector<TListedVisitor> MostActive;  // its first rows in the asked order
    // Visitors last seen after the period: they come before its rows in the
    // history's order, and the rows' colours count them.
    int64_t Newer = 0;
    int64_t InPeriod = 0;                 // visitors last seen in the period
    std::vector<TListedVisitor> History;  // the period's newest kHistoryRows
};

// Walks the visitors first seen on since's day or later; a visitor a table
// takes has its address read and its atom let go.
TVisitorSelection SelectVisitors(IVisitorCollection& visitors, double since, const TVisitorsQuery& query) {
    const TDayRange days = HistoryRange(query);
    const TMostActiveOrder order{query.Order};
    TBoundedTop<TListedVisitor, TMostActiveOrder> mostActive(size_t(query.Rows), order);
    TBoundedTop<TListedVisitor, THistoryOrder> history(kHistoryRows, THistoryOrder{order});
    TVisitorSelection selection;
    visitors.WalkVisitorEntries(since, [&](TVisitorEntry& entry) {
        TListedVisitor listed{std::move(entry), uint64_t(selection.Count++)};
        if (query.Order == TVisitorOrder::Address) AddressOf(listed.Visitor);
        const double day = WholeDay(listed.Visitor.LastTime);
        if (day > days.To) ++selection.Newer;
        const bool inPeriod = days.Holds(day);
        if (inPeriod) ++selection.InPeriod;
        const bool active = mostActive.Admits(listed);
        const bool recent = inPeriod && history.Admits(listed);
        if (!active && !recent) return;
        AddressOf(listed.Visitor);
        listed.Visitor.Atom.reset();
        if (active) mostActive.Push(listed);
        if (recent) history.Push(std::move(listed));
    });
    selection.MostActive = std::move(mostActive).Take();
    selection.History = std::move(history).Take();
    return selection;
}

// "The most active visitors:" with the page sizes the list can fill, the
// table of the first rows in the asked order, and the count of all.
void WriteMostActive(THtmlBuilder& html, const TReportContext& context, const TVisitorsQuery& query,
                     const TVisitorSelection& selection, const TRowSources& sources) {
    const int64_t count = selection.Count;
    html.Line("<h2>").Trusted(UiText("The most active visitors:")).Add("&nbsp;&nbsp;");
    struct TPageSize {
        int32_t Rows;
        THtmlLiteral Label;
    };
    static constexpr TPageSize kSizes[] = {{10, "10"}, {25, "25"}, {50, "50"}, {100, "100"}};
    const size_t offered = count > 50 ? 4 : count > 25 ? 3 : count > 10 ? 2 : 1;
    std::vector<TChoice> sizes;
    for (size_t i = 0; i < offered; ++i)
        sizes.push_back({kSizes[i].Rows == query.Rows, kSizes[i].Label, [&context, &query, i](THtmlBuilder& h) {
                             h.Attr(context.ScriptName).Add("?sort=").Url(query.Sort);
                             h.Add("&period=").Url(query.Period).Add("&page=visitors&id=").Url(context.Id);
                             h.Add("&show=").Int(kSizes[i].Rows);
                         }});
    html.Line();
    WriteChoices(html, sizes, "&nbsp;&nbsp;\r\n", TChoiceSpans::AroundEach);
    html.Line("</h2>");
    html.Line("<br>");

    html.Line("<table width=100% cellspacing=0 cellpadding=0 border=0>");
    WriteVisitorTableHead(html, context, &query);
    for (size_t i = 0; i < selection.MostActive.size(); ++i)
        WriteVisitorRow(html, selection.MostActive[i].Visitor, i, sources);
    html.Line("<tr><td bgcolor=#E0EEF6  style=\"border-left:1px solid #CFCFCF; border-right:1px solid #CFCFCF; "
              "border-top:1px solid #CFCFCF;\" colspan=7>")
        .Trusted(UiText("Total records"))
        .Add(" - ")
        .Int(count)
        .Add("</td></tr>");
    CloseVisitorTable(html);
}

// "History of visits:" with the periods the history covers, and the table
// of the visitors last seen in the chosen one, newest first.
void WriteHistory(THtmlBuilder& html, const TReportContext& context, const TVisitorsQuery& query,
                  const TVisitorSelection& selection, double historyDays, const TRowSources& sources) {
    html.Line("<h2>").Trusted(UiText("History of visits:")).Add("&nbsp;&nbsp;");
    std::vector<TChoice> periods;
    for (const TPeriodChoice& period : kPeriods)
        if (historyDays >= period.DaysNeeded)
            periods.push_back({period.Value == query.PeriodValue, period.Label, [&context, &query, &period](THtmlBuilder& h) {
                                   h.Attr(context.ScriptName).Add("?show=").Url(query.Show);
                                   h.Add("&page=visitors&id=").Url(context.Id).Add("&period=").Trusted(period.Value);
                               }});
    html.Line();
    WriteChoices(html, periods, "&nbsp;&nbsp;\r\n", TChoiceSpans::AroundEach);
    html.Line("</h2><br>");

    html.Line("<table cellspacing=0 cellpadding=0 border=0 width=100%>");
    WriteVisitorTableHead(html, context, nullptr);
    // A row's colour is by its place in the whole list, newer visitors first.
    const std::vector<TListedVisitor>& rows = selection.History;
    for (size_t i = 0; i < rows.size(); ++i)
        WriteVisitorRow(html, rows[i].Visitor, size_t(selection.Newer) + i, sources);
    html.Line("<tr><td bgcolor=#E0EEF6 style=\"border-left:1px solid #CFCFCF; border-right:1px solid #CFCFCF; "
              "border-top:1px solid #CFCFCF;\" colspan=7>")
        .Trusted(UiText("Total records by period"))
        .Add(" - ")
        .Int(selection.InPeriod);
    if (int64_t(rows.size()) < selection.InPeriod)
        html.Add("; ").Trusted(UiText("the newest shown")).Add(" - ").Int(int64_t(rows.size()));
    html.Add("</td></tr>");
    CloseVisitorTable(html);
}

}  // namespace

std::string BuildVisitorsPage(const TReportContext& context) {
    THtmlBuilder html;
    html.Add("<h1>").Trusted(UiText("The site visitors")).Add("</h1>");
    Ref<IVisitorCollection> visitors = context.Counter->GetVisitors();
    if (!visitors) return html.Take();

    const TVisitorsQuery query(context);
    const TCounterSettings settings = context.Counter->GetSettings();
    TRowSources sources{nullptr, context.Conf};
    if (!context.Conf.GeoDataBaseName.empty()) OpenGeoCollection(context.Conf.GeoDataBaseName, sources.Geo);
    // Calendar days of history, today's included; a damaged start time
    // counts as no history before today.
    const double start = std::isfinite(settings.StartTime) ? settings.StartTime : context.Now;
    const double historyDays = WholeDay(context.Now) - WholeDay(start) + 1;

    const TVisitorSelection selection = SelectVisitors(*visitors, settings.StartTime, query);
    // All read: the rows are formatted without the database.
    visitors.reset();
    context.ReleaseDatabase();
    WriteMostActive(html, context, query, selection, sources);
    WriteHistory(html, context, query, selection, historyDays, sources);
    return html.Take();
}

}  // namespace tlvx
