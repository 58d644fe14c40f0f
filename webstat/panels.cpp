/*
 * Builds the HTML fragments that head a report page: the block of site and mail links, the summary
 * panel of counts and today's hot items, and the server-time strip. Each public builder fills its
 * own THtmlBuilder and returns the text with Take. BuildImportantPanel turns the time into one day
 * number and passes it to both of its tables, so both read the same day. The private helpers only
 * append to the builder they are given and keep no state between calls.
 */
#include "webstat/panels.h"

#include <array>
#include <cmath>

#include "model/host.h"
#include "model/time_split.h"
#include "platform/html_builder.h"
#include "webstat/report_queries.h"
#include "webstat/ui_tables.h"
#include "webstat/ui_text_eng.h"

namespace tlvx {
namespace {

// ---- links block ----

// A pair of the configuration with its caption, the address when it has
// none.
TStringPair WithCaption(TStringPair pair) {
    // Second can then be empty only when First is too, and callers rely on that to skip a link.
    if (pair.Second.empty()) pair.Second = pair.First;
    return pair;
}

void ConfiguredSiteLink(THtmlBuilder& html, const TStringPair& pair) {
    // Both halves of a configured pair go through ConfiguredMarkup, while RequestSiteLink writes
    // request values through Attr and Text.
    html.Line("<p class=\"links\"><a target=_blank class=\"links\" href=\"http://")
        .ConfiguredMarkup(pair.First).Add("\">").ConfiguredMarkup(pair.Second).Add("</a></p>");
}

void ConfiguredMailLink(THtmlBuilder& html, const TStringPair& pair) {
    html.Line("<p class=\"links\"><a class=\"links\" href=\"mailto:")
        .ConfiguredMarkup(pair.First).Add("\">").ConfiguredMarkup(pair.Second).Add("</a></p>");
}

void RequestSiteLink(THtmlBuilder& html, std::string_view address, std::string_view caption) {
    html.Line("<p class=\"links\"><a target=_blank class=\"links\" href=\"http://")
        .Attr(address).Add("\">").Text(caption).Add("</a></p>");
}

// ---- summary panel ----

struct TFigures {
    // Total comes from the counter's settings; Yesterday and Today come from the period queries.
    int64_t Total = 0, Yesterday = 0, Today = 0;
    double Growth = 0;
};

// The mean day-to-day change of a root figure over the seven days ending
// yesterday.
double WeekGrowth(INodeInfo& root, int32_t (INodeInfo::*dayFigure)(double, double), double today) {
    // For today = 100 the loop asks for days 93 to 99, one at a time through the (day, day) range,
    // so today itself is left out.
    std::array<int32_t, 7> days{};
    for (int i = 0; i < 7; ++i) {
        const double day = today - 7 + i;
        days[size_t(i)] = (root.*dayFigure)(day, day);
    }
    return AverageIncrease(days);
}

// A figure cell up to its value; FigureCellClose writes the rest and the
// separator after it.
THtmlBuilder& FigureCellOpen(THtmlBuilder& html, THtmlLiteral colour, bool lastRow, bool head, bool wide) {
    // Growth columns are 120 pixels wide and the others 80.
    html.Line("<td align=center width=");
    if (wide) html.Add("120");
    else html.Add("80");
    html.Add(" bgcolor=").Trusted(colour).Add(" style=\"border-top: 1px solid ").Trusted(TableBorderColor)
        .Add("; border-left: 1px solid ").Trusted(TableBorderColor)
        .Add("; border-right: 1px solid ").Trusted(TableBorderColor);
    // Every cell draws its top border, but only the last row draws a bottom one, so two rows
    // meeting show a single line.
    if (lastRow) html.Add("; border-bottom: 1px solid ").Trusted(TableBorderColor);
    html.Add(";\">");
    if (head) html.Add("<p class=\"minitablehead\">");
    else html.Add("<p class=\"minitabletext\">");
    return html;
}

void FigureCellClose(THtmlBuilder& html) {
    html.Add("</p></td>");
    // The 1-pixel cell after each figure keeps the columns apart and matches the spacers in the
    // header row.
    html.Line("<td width=1></td>");
}

void FigureCell(THtmlBuilder& html, THtmlLiteral colour, bool lastRow, bool head, bool wide, THtmlLiteral text) {
    FigureCellOpen(html, colour, lastRow, head, wide).Trusted(text);
    FigureCellClose(html);
}

void FigureRow(THtmlBuilder& html, THtmlLiteral label, THtmlLiteral colour, bool lastRow, const TFigures& f) {
    html.Line("<tr><td width=1></td>");
    FigureCell(html, colour, lastRow, false, false, label);
    // The three counts come in the same order as the Total, Yesterday and Today headings.
    for (int64_t count : {f.Total, f.Yesterday, f.Today}) {
        FigureCellOpen(html, colour, lastRow, false, false).Int(count);
        FigureCellClose(html);
    }
    // The three sections of the format give a signed figure with one decimal, and zero is written
    // without a sign.
    FigureCellOpen(html, colour, lastRow, false, true).Float("+0.0;-0.0;0.0", f.Growth);
    FigureCellClose(html);
    html.Line("</tr>");
}

void FiguresTable(THtmlBuilder& html, ICounter2& counter, double today) {
    const TCounterSettings settings = counter.GetSettings();
    Ref<INodeInfo> root = counter.GetNodes()->GetRoot()->GetInfo();
    // Hits use PeriodHits directly, while visits and visitors dereference what their queries
    // return. Each row gets its week growth from the matching per-day member of the root node.
    const TFigures hits{settings.TotalHits, PeriodHits(counter, TPeriod::Yesterday, "", false, today),
                        PeriodHits(counter, TPeriod::Today, "", false, today),
                        WeekGrowth(*root, &INodeInfo::GetDayHits, today)};
    const TFigures views{settings.TotalVisits, *PeriodVisits(counter, TPeriod::Yesterday, "", false, today),
                         *PeriodVisits(counter, TPeriod::Today, "", false, today),
                         WeekGrowth(*root, &INodeInfo::GetDayVisits, today)};
    const TFigures visitors{settings.TotalVisitors, *PeriodVisitors(counter, TPeriod::Yesterday, "", false, today),
                            *PeriodVisitors(counter, TPeriod::Today, "", false, today),
                            WeekGrowth(*root, &INodeInfo::GetDayVisitors, today)};

    html.Line("<table cellspacing=0 cellpadding=0 border=0>");
    html.Line("<tr><td width=1></td>");
    // The header row has 1 + 1 + 1 + 4×2 = 11 cells, the same as a data row's 1 + 2 + 3×2 + 2, so
    // the columns line up.
    html.Line("<td width=90>&nbsp;</td>");
    html.Line("<td width=1></td>");
    FigureCell(html, TableHeadColor, false, true, false, UiText("Total"));
    FigureCell(html, TableHeadColor, false, true, false, UiText("Yesterday"));
    FigureCell(html, TableHeadColor, false, true, false, UiText("Today"));
    FigureCell(html, TableHeadColor, false, true, true, UiText("Week growth"));
    html.Line("</tr>");
    FigureRow(html, UiText("Hits"), LightRowColor, false, hits);
    FigureRow(html, UiText("Site&nbsp;views"), GreenRowColor, false, views);
    // Only the Visitors row passes lastRow, which closes the table's bottom border.
    FigureRow(html, UiText("Visitors"), LightRowColor, true, visitors);
    html.Line("</table>");
}

// One row of the hot-page table: two cells of 150 pixels with a 1-pixel
// gap, each written by cell(html, 0) and cell(html, 1) after its opening.
template <typename TCell>
void HotRow(THtmlBuilder& html, THtmlLiteral colour, bool head, const TCell& cell) {
    html.Line("<tr><td width=10></td>");
    for (int side = 0; side < 2; ++side) {
        // The 1-pixel gap goes only between the two cells, not before the first.
        if (side == 1) html.Line("<td width=1></td>");
        html.Line("<td width=150 align=center bgcolor=").Trusted(colour)
            .Add(" style=\"border: 1px solid ").Trusted(TableBorderColor).Add(";\">");
        if (head) html.Add("<p class=\"minitablehead\">");
        else html.Add("<p class=\"minitabletext\">");
        // The lambda writes only the cell's content. The opening and closing tags come from this
        // loop.
        cell(html, side);
        html.Add("</p></td>");
    }
    html.Line("</tr>");
}

// Today's page with the most hits and referrer host with the most
// transitions, with their counts.
void HotTable(THtmlBuilder& html, ICounter2& counter, std::string_view host, double today) {
    const THotItem page = HotPage(counter, today);
    const THotItem referral = HotReferral(counter, host, today);
    html.Line("<table border=0 width=100% cellspacing=0 cellpadding=0>");
    HotRow(html, TableHeadColor, true, [](THtmlBuilder& h, int side) {
        h.Trusted(side == 0 ? UiText("Today's hot page") : UiText("Today's hot referral"));
    });
    HotRow(html, LightRowColor, false, [&](THtmlBuilder& h, int side) {
        // TextOr is given "&nbsp;" so that an empty name still gives the row its height.
        h.TextOr(side == 0 ? page.Name : referral.Name, "&nbsp;");
    });
    HotRow(html, GreenRowColor, false,
           [&](THtmlBuilder& h, int side) { h.Int(side == 0 ? page.Count : referral.Count); });
    html.Line("<tr>");
    html.Line("<td></td>");
    // colspan=4 covers the 10-pixel spacer, both 150-pixel cells and the gap between them.
    html.Line("<td colspan=4><p class=title2>");
    html.Line("</p>");
    html.Line("</td></tr>");
    html.Line("</table>");
}

}  // namespace

std::string BuildLinksBlock(bool confLoaded, const TBaseConf& conf, std::string_view host,
                            std::string_view requestUrl) {
    THtmlBuilder html;
    if (!confLoaded) {
        // Without a configuration there is no site name, so the host normalised from the request
        // URL serves as both the heading and the link's caption.
        const std::string urlHost = NormaliseHost(requestUrl);
        html.Line("<p class=\"links\">").Text(urlHost).Add("</p>");
        RequestSiteLink(html, host, urlHost);
        return html.Take();
    }
    const TStringPair site = WithCaption(conf.SiteURL);
    const TStringPair webMaster = WithCaption(conf.WebMasterMail);
    const TStringPair admin = WithCaption(conf.SiteAdminMail);
    html.Line("<p class=\"links\">").ConfiguredMarkup(conf.SiteName).Add("</p>");
    // An empty SiteURL falls back to a link to the request's host.
    if (!site.Second.empty()) ConfiguredSiteLink(html, site);
    else RequestSiteLink(html, host, host);
    // Each mail line appears only when its address is set, because WithCaption fills in an empty
    // caption from the address.
    if (!webMaster.Second.empty()) ConfiguredMailLink(html, webMaster);
    if (!admin.Second.empty()) ConfiguredMailLink(html, admin);
    return html.Take();
}

std::string BuildImportantPanel(ICounter2& counter, std::string_view host, double now) {
    // Working out the day once here stops FiguresTable and HotTable from disagreeing when the call
    // falls just after midnight.
    const double today = DayNumber(now);
    THtmlBuilder html;
    html.Line("<table cellspacing=0 cellpadding=0 border=0>");
    html.Line("<tr><td valign=top>");
    FiguresTable(html, counter, today);
    html.Line("</td>");
    html.Line("<td valign=top>");
    HotTable(html, counter, host, today);
    html.Line("</td>");
    html.Line("</tr>");
    html.Line("</table>");
    return html.Take();
}

std::string BuildTimePanel(double now, const TGmtOffset& offset) {
    THtmlBuilder html;
    // Two rows with a 1-pixel bottom border each, dark then light, are drawn both above and below
    // the time row.
    const auto rules = [&html] {
        for (THtmlLiteral colour : {ThreadDarkColor, ThreadLightColor}) {
            html.Line("<tr>");
            html.Line("<td colspan=2 style=\"border-bottom: 1px solid ").Trusted(colour)
                .Add(";\"><img src=\"\" width=1 height=1></td>");
            html.Line("</tr>");
        }
    };
    rules();
    html.Line("<tr>");
    html.Line("<td><img src=\"\" width=10 height=1></td>");
    html.Line("<td width=100%>");
    html.Line("<p style=\"margin-top:5px; margin-bottom:5px;\"><span class=\"smaller\">")
        .Trusted(UiText("Now at server")).Add(": ").Date("dd.mm.yyyy", now).Add(", ")
        .Trusted(EnglishText.WeekdayNames[size_t(IsoDayOfWeek(now) - 1)]).Add(",<br> ")
        .Date("hh.nn.ss", now).Add("(GMT ").Text(GmtOffsetText(offset)).Add(")</span></p>");
    html.Line("</td>");
    html.Line("</tr>");
    rules();
    return html.Take();
}

}  // namespace tlvx
