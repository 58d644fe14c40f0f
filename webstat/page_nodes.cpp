// NODES: every page of the site with its hits and visitors, the forms that
// lead to one group's or one page's reports, and the time diagram of the
// pages from their first to their latest day.
#include <cmath>
#include <string>
#include <vector>

#include "model/cobject.h"
#include "model/time_split.h"
#include "platform/html_builder.h"
#include "platform/integer_ratio.h"
#include "webstat/choice_links.h"
#include "webstat/page_builders.h"
#include "webstat/page_rows.h"
#include "webstat/report_math.h"
#include "webstat/time_diagram.h"
#include "webstat/ui_text_eng.h"

namespace tlvx {
namespace {

// One node path with what both tables show of it.
struct TPageFigures {
    // The node path as read from the collection; the Pages table shows it escaped as text, and the
    // page form uses it as an option value.
    std::string Path;
    // Counts are kept as the node's info gives them; the Pages table later drops pages whose Hits
    // is zero.
    int32_t Hits = 0;
    int32_t Visitors = 0;
    int32_t First = 0;  // day of creation
    // The latest day with a record, never after today; a group's is the
    // latest of its own and its pages'.
    int32_t Last = 0;
};

// Everything the three sections of the page read, gathered once so that the table, the forms and
// the diagram agree. GroupPaths can hold a path that Pages lacks, because a node with children but
// no info is still offered in the group form.
struct TNodesData {
    std::vector<TPageFigures> Pages;  // in the order of the node paths
    StringArray GroupPaths;           // the paths of nodes with children
    // Read for TotalHits and TotalVisitors, the denominators of the percentage columns, and for
    // StartTime, the left end of the time diagram.
    TCounterSettings Settings;
    // The report's current time as passed in; DayNumber of it is today for the state colours, and
    // WholeDay of it ends the diagram's span.
    double Now = 0;
};

// Every figure of the page in one walk over the node paths: each node is
// found and read once.
TNodesData CollectNodes(ICounter2& counter, double now) {
    TNodesData data;
    data.Now = now;
    data.Settings = counter.GetSettings();
    Ref<INodeCollection> nodes = counter.GetNodes();
    // Paths that no longer resolve to a node are skipped entirely, so they appear neither among
    // the groups nor among the pages.
    for (const std::string& path : nodes->GetAllLinkPaths()) {
        Ref<INode> node = nodes->FindNode(path, false);
        if (!node) continue;
        // The group test comes before the info check, so a group is listed in the group form even
        // when it has no info and is left out of Pages.
        const bool group = HasEntries(*node);
        if (group) data.GroupPaths.push_back(path);
        Ref<INodeInfo> info = node->GetInfo();
        if (!info) continue;
        TPageFigures page;
        page.Path = path;
        page.Hits = info->GetHits();
        page.Visitors = info->GetVisitors();
        page.First = DayNumber(info->GetCreated());
        page.Last = DayNumber(node->GetLastDay(group));
        // A latest day after now (the clock went back) shows the creation
        // day; so does one before the creation.
        if (page.Last > data.Now) page.Last = page.First;
        // After both corrections First never exceeds Last, so a page's span is never negative; for
        // example, First 120 with a recorded Last of 118 gives Last 120.
        if (page.First > page.Last) page.Last = page.First;
        data.Pages.push_back(std::move(page));
    }
    return data;
}

// Writes the heading and the head row: an empty first cell over the path column, then Hits, its
// share, Visitors, its share, and the Diagram column whose caption carries the sort choices.
void PagesTableHead(THtmlBuilder& html, const TReportContext& ctx, const std::string& kind) {
    html.Line("<h2>").Trusted(UiText("Pages")).Add(":</h2><br>");
    html.Line("<table  cellspacing=0 cellpadding=0 border=0 width=100% name=\"nodes_pages\" id=\"nodes_pages\">");
    html.Line("<tr><td>&nbsp;</td>");
    const auto head = [&](THtmlLiteral caption) {
        html.Line("<td bgcolor=#BDCFE3 align=center style=\"border-bottom:1px solid white; border-left:1px solid white;\">"
                  "<p class=\"tablehead\">")
            .Trusted(caption)
            .Add("</p></td>");
    };
    head(UiText("Hits"));
    head("%");
    html.Line("<td align=center bgcolor=#BDCFE3 style=\"border-bottom:1px solid white; border-left:1px solid white;\">"
              "<p class=\"tablehead\">")
        .Trusted(UiText("Visitors"))
        .Add("</p></td>");
    head("%");
    html.Line("<td bgcolor=#BDCFE3 style=\"border-bottom:1px solid white; border-left:1px solid white;\"><p class=\"tablehead\">")
        .Trusted(UiText("Diagram"))
        .Add(":&nbsp;<span class=\"navig2\">(");
    // Each choice is marked current when the query's kind matches it: hits, visitors, or no kind
    // at all for alphabetical order. Any other kind marks none of them, while PagesTable then
    // sorts by text.
    WriteChoices(html,
                 {{kind == "hits", UiText("Hits"), [&](THtmlBuilder& h) { PageHref(h, ctx, "page=nodes&kind=hits"); }},
                  {kind == "visitors", UiText("Visitors"),
                   [&](THtmlBuilder& h) { PageHref(h, ctx, "page=nodes&kind=visitors"); }},
                  {kind.empty(), UiText("Alphabet"), [&](THtmlBuilder& h) { PageHref(h, ctx, "page=nodes"); }}},
                 "&nbsp;:&nbsp;", TChoiceSpans::None);
    html.Add(")</span></p><td>");
}

// Rows follow the kind query, by visitors, by hits or otherwise alphabetically by path, and each
// row ends in a bar scaled against the largest count of that kind.
void PagesTable(THtmlBuilder& html, const TReportContext& ctx, const TNodesData& data) {
    const std::string kind = ctx.Query("kind");
    PagesTableHead(html, ctx, kind);
    const bool byVisitors = kind == "visitors";
    // Paths and figures go into a TCObjectList so that SortCObjects can order them; the two plain
    // vectors feed MaxIndex.
    TCObjectList items;
    std::vector<int32_t> hits, visitors;
    for (const TPageFigures& page : data.Pages) {
        items.push_back({page.Path, TCObject(page.Hits, 0, page.Visitors)});
        hits.push_back(page.Hits);
        visitors.push_back(page.Visitors);
    }
    size_t at = 0;
    // The maximum is taken over every collected page, before the zero-hit ones are dropped; at
    // receives an index and is not read again.
    const int64_t maximum = byVisitors ? MaxIndex(visitors, at) : MaxIndex(hits, at);
    SortCObjects(items, byVisitors ? TListOrder::Visitors : kind == "hits" ? TListOrder::Hits : TListOrder::Text);
    // Pages nobody has opened yet are not listed.
    std::erase_if(items, [](const TCObjectLine& item) { return item.Object.Hits == 0; });

    const TCounterSettings& s = data.Settings;
    // Even rows keep the default background and odd ones get light blue, while k and last pick the
    // top and bottom borders that frame the first and last row.
    for (size_t k = 0; k < items.size(); ++k) {
        const TCObject& o = items[k].Object;
        const bool last = k + 1 == items.size();
        k % 2 == 0 ? html.Line("<tr>") : html.Line("<tr bgcolor=#F3F9FF>");
        html.Line("<td style=\"border-top:1px solid #");
        TopBorder(html, k).Add(";border-left:1px solid #CFCFCF;");
        BottomBorder(html, last).Add("\"><p class=\"tableleft\">").Text(items[k].Text).Add("</p></td>");
        const auto cell = [&]() -> THtmlBuilder& {
            html.Line("<td align=center style=\"border-top:1px solid #");
            TopBorder(html, k).Add(";border-left:1px solid #F1F1F1;");
            return BottomBorder(html, last).Add("\"><p class=\"tabletext\">");
        };
        cell().Int(o.Hits).Add("</p></td>");
        // The page's share of all the counter's hits, in percent with one decimal.
        cell().Float("0.0", SharePercent(o.Hits, s.TotalHits)).Add("</p></td>");
        cell().Int(o.Visitors).Add("</p></td>");
        html.Line("<td align=center style=\"border-top:1px solid #");
        TopBorder(html, k).Add(";border-left:1px solid #F1F1F1;border-right:1px solid #CFCFCF;");
        BottomBorder(html, last)
            .Add("\"><p class=\"tabletext\">")
            .Float("0.0", SharePercent(o.Visitors, s.TotalVisitors))
            .Add("</p></td>");
        html.Line("<td valign=middle align=left width=310 bgcolor=white>");
        html.Line("<table cellspacing=0 cellpadding=0 border=0 height=10>");
        // With a maximum of zero no bar width is computed, which keeps RoundShare from dividing by
        // zero; the row gets empty cells instead.
        if (maximum > 0) {
            html.Line("<tr><td width=10><img width=10 height=1 src=\"\"></td><td width=")
                .Int(RoundShare(byVisitors ? o.Visitors : o.Hits, maximum, 300));
            // Red bars for visitors, green for hits.
            byVisitors ? html.Add(" bgcolor=#E2908C") : html.Add(" bgcolor=#63A795");
            html.Add("></td><td></td></tr>");
        } else {
            html.Line("<tr><td width=10><img width=10 height=1 src=\"\"></td><td></td><td></td></tr>");
        }
        html.Line("</table>");
        html.Line("</td>");
        html.Line("</tr>");
    }
    html.Line("</table><br><br>");
}

// A box with a caption above a framed body: the body's three-column table
// is opened here and closed by the form's last row.
void FormBoxTop(THtmlBuilder& html, THtmlLiteral caption) {
    html.Line("<table cellspacing=0 cellpadding=0 border=0><tr><td bgcolor=#D7E1FF><p class=\"formname\">")
        .Trusted(caption)
        .Add(":</p></td></tr></table>");
    html.Line("<table cellspacing=0 cellpadding=0 border=0 style=\"border:1px solid #CBD8FF;\"><tr><td>");
    html.Line("<table cellspacing=0 cellpadding=0 border=0 style=\"border:1px solid white;\"><tr><td>");
    html.Line("<table cellspacing=0 cellpadding=0 border=0 style=\"border:1px solid #0172CF;\" bgcolor=#F3F9FF>");
    html.Line("<tr><td colspan=3 height=20><img width=1 height=20 src=\"\"></td></tr>");
    // Opens the left margin cell and the middle cell, which FormBoxBottom closes after the form's
    // table.
    html.Line("<tr><td width=20><img width=20 height=1 src=\"\"></td><td>");
    // The rows of the form go into this table; SubmitRow closes it.
    html.Line("<table cellspacing=0 cellpadding=0 border=0>");
}

// Must follow SubmitRow: it closes the middle cell opened by FormBoxTop, adds the right margin and
// the bottom spacer, and closes the three framing tables.
void FormBoxBottom(THtmlBuilder& html) {
    html.Line("</td><td width=20><img width=20 height=1 src=\"\"></td></tr>");
    html.Line("<tr><td colspan=3 height=10><img width=1 height=10 src=\"\"></td></tr>");
    html.Line("</table></td></tr></table></td></tr></table>");
}

void SpacerRow(THtmlBuilder& html) {
    html.Line("<tr><td colspan=3 height=20><img width=1 height=20 src=\"\"></td></tr>");
}

// All radios share the name page, so the form sends only the chosen one as page=value; none is
// checked when the form is written.
void Radio(THtmlBuilder& html, THtmlLiteral page, THtmlLiteral label) {
    html.Line("<p class=\"formvalue\"><input type=radio name=\"page\" value=\"").Add(page).Add("\">").Trusted(label).Add("</p>");
}

void PathOptions(THtmlBuilder& html, const StringArray& paths) {
    for (const std::string& path : paths)
        html.Line("<option value=\"").Attr(path).Add("\">").Text(path);
}

// The last row of a form: the id twice, as the form always sent it.
void SubmitRow(THtmlBuilder& html, const TReportContext& ctx) {
    html.Line("<td>&nbsp;</td><td align=right>");
    // ctx.Id is escaped as an attribute in both copies.
    html.Line("<input name=id type=hidden value=\"").Attr(ctx.Id).Add("\">");
    html.Line("<input type=submit value=\"").Trusted(UiText("Show"))
        .Add("\" style=\"border:1px solid black; background-color:white; width:150px;\">");
    html.Line("<input name=id value=\"").Attr(ctx.Id).Add("\" type=hidden>");
    // Closes the form, its row and the table that FormBoxTop opened for the rows.
    html.Line("</form></td><td>&nbsp;</td></tr></table>");
}

// The group form lists only paths of nodes with children, and it sends group=1 and kind=GROUP
// along with the chosen report.
void GroupForm(THtmlBuilder& html, const TReportContext& ctx, const TNodesData& data) {
    FormBoxTop(html, UiText("Group detailed statistics"));
    // The form element opens right after the box's row table, so the select, radios and submit of
    // the rows below all belong to it.
    html.Line("<form name=\"f2\" id=\"f2\" action=").Attr(ctx.ScriptName).Add(">");
    html.Line("<tr><td valign=top><p class=\"field\">").Trusted(UiText("Group")).Add("</p></td>");
    html.Line("<td><select name=\"nodename\" style=\"width:200px;\">");
    PathOptions(html, data.GroupPaths);
    html.Line("</select></td>");
    html.Line("<td>&nbsp;</td></tr>");
    SpacerRow(html);
    html.Line("<tr><td valign=top><p class=\"field\">").Trusted(UiText("Statistics")).Add("</p></td>");
    html.Line("<td><input type=hidden name=group value=\"1\">");
    html.Line("<input type=hidden name=kind value=\"GROUP\">");
    Radio(html, "main", UiText("Detailed general"));
    Radio(html, "calendar", UiText("Calendar"));
    Radio(html, "geo", UiText("Geography of the page group"));
    html.Line("</td>");
    html.Line("<td valign=bottom align=right>");
    html.Line("<td>&nbsp;</td></tr>");
    SpacerRow(html);
    SubmitRow(html, ctx);
    FormBoxBottom(html);
}

// Unlike the group form, this form sends kind=page and offers a transitions report. Its list holds
// every collected path, including groups and pages with no hits, which the Pages table leaves out.
void PageForm(THtmlBuilder& html, const TReportContext& ctx, const TNodesData& data) {
    FormBoxTop(html, UiText("Page detailed statistics"));
    html.Line("<form name=\"f1\" id=\"f1\" action=").Attr(ctx.ScriptName).Add(">");
    html.Line("<tr><td valign=top><p class=\"field\">").Trusted(UiText("Page")).Add("</p></td>");
    html.Line("<td><select name=\"nodename\" style=\"width:200px;\">");
    StringArray paths;
    for (const TPageFigures& page : data.Pages) paths.push_back(page.Path);
    PathOptions(html, paths);
    html.Line("</select></td>");
    html.Line("<td>&nbsp;</td></tr>");
    SpacerRow(html);
    html.Line("<tr><td valign=top><p class=\"field\">").Trusted(UiText("Statistics")).Add("</p></td>");
    html.Line("<td>");
    Radio(html, "main", UiText("Detailed general"));
    Radio(html, "calendar", UiText("Calendar"));
    html.Line("<input type=hidden name=\"kind\" value=\"page\">");
    Radio(html, "refs", UiText("Transitions to page"));
    Radio(html, "geo", UiText("Geography of page"));
    html.Line("</td>");
    html.Line("<td valign=bottom align=right>");
    html.Line("<td>&nbsp;</td></tr>");
    SpacerRow(html);
    SubmitRow(html, ctx);
    FormBoxBottom(html);
}

// Two columns: the group form right-aligned in the first, a 10% gap, then the page form
// left-aligned in a 45% column.
void SelectionForms(THtmlBuilder& html, const TReportContext& ctx, const TNodesData& data) {
    html.Line("<table width=100% cellspacing=0 cellpadding=0 border=0><tr>");
    html.Line("<td align=right valign=top>");
    GroupForm(html, ctx, data);
    html.Line("</p></td>");
    html.Line("<td width=10%>&nbsp;</td>");
    html.Line("<td width=45% align=left>");
    PageForm(html, ctx, data);
    html.Line("</p></td>");
    html.Line("</tr></table>");
}

// The state of a page by its latest day: today, within a week, earlier.
THtmlBuilder& StateColour(THtmlBuilder& html, int64_t last, int64_t today) {
    if (last == today) return html.Add("5AA27A");
    // With today 100, a latest day from 93 to 99 is yellow and 92 or earlier is red; the three
    // colours match the legend that TimeDiagram passes.
    if (today - 7 <= last) return html.Add("EFE5A3");
    return html.Add("C7593B");
}

// One row of the time diagram: the path, the first day, the 400-pixel span cell, the state square
// and the latest day.
void TimeDiagramRow(THtmlBuilder& html, const TCObjectLine& item, size_t k, bool last, int64_t start,
                    int64_t today, int32_t days) {
    // TimeDiagram stores the first day in the Hits slot and the latest in the Visitors slot; they
    // are read back here as day numbers.
    const int32_t first = item.Object.Hits, latest = item.Object.Visitors;
    k % 2 == 0 ? html.Line("<tr>") : html.Line("<tr bgcolor=#F3F9FF>");
    html.Line("<td style=\"border-top:1px solid #");
    TopBorder(html, k).Add("; border-left:1px solid #CFCFCF;");
    BottomBorder(html, last).Add("\"><p class=\"tableleft\">").Text(item.Text).Add("</p></td>");
    html.Line("<td style=\"border-top:1px solid #");
    TopBorder(html, k).Add("; border-left:1px solid #F1F1F1;");
    BottomBorder(html, last)
        .Add(" border-right:1px solid black;\" align=center><p class=\"tabletext\">&nbsp;")
        .Date("dd.mm.yy", first)
        .Add("&nbsp;</p></td>");
    html.Line("<td width=400 valign=middle bgcolor=white>");
    html.Line("<table cellspacing=0 cellpadding=0 border=0 width=100% heignt=12><tr height=10>");
    // Without a positive number of days there is no scale, so the row shows three empty cells
    // instead of the span.
    if (days <= 0) {
        for (int i = 0; i < 3; ++i) html.Line("<td>&nbsp;</td>");
    } else {
        // SpanWidths divides the 400 pixels into the part before the page's first day, the span up
        // to its latest day and the rest up to today, measured from start over days.
        const TSpanWidths w = SpanWidths(start, first, latest, today, days, 400);
        html.Line("<td height=12 width=").Int(w.Before).Add("></td>");
        html.Line("<td height=12 width=").Int(w.Span).Add(" bgcolor=#B2D5ED></td>");
        html.Line("<td height=4 width=").Int(w.After).Add("></td>");
    }
    html.Line("</tr></table>");
    html.Line("</td>");
    html.Line("<td width=20 style=\"border-right:1px solid black;\" align=center valign=middle bgcolor=white>");
    html.Line("<table width=12 height=12 cellspacing=0 cellpadding=0 border=0>");
    html.Line("<tr><td bgcolor=#");
    StateColour(html, latest, today).Add(">");
    html.Line("</td></tr>");
    html.Line("</table>");
    html.Line("</td>");
    html.Line("<td style=\"border-top:1px solid #");
    TopBorder(html, k).Add("; border-right:1px solid #CFCFCF;");
    BottomBorder(html, last)
        .Add("\" align=center><p class=\"tabletext\">&nbsp;")
        .Date("dd.mm.yy", latest)
        .Add("&nbsp;</p></td></tr>");
}

// The diagram runs from the counter's start to today; the dates query orders it by first day, by
// latest day or alphabetically.
void TimeDiagram(THtmlBuilder& html, const TReportContext& ctx, const TNodesData& data) {
    const std::string dates = ctx.Query("dates");
    const double start = data.Settings.StartTime;
    // The calendar days of the history, as the Referrals page counts them,
    // so that the ruler's last label is today whatever the start's time of
    // day.
    const double span = WholeDay(data.Now) - WholeDay(start) + 1;
    // A span that is not finite or is huge would overflow the conversion to int32_t, so it becomes
    // 0, and every row is then drawn without a span.
    const int32_t days = std::isfinite(span) && std::fabs(span) < 1e9 ? int32_t(span) : 0;
    html.Line("<h2>").Trusted(UiText("Time diagram of pages")).Add(":</h2><br><br>");
    html.Line("<table cellspacing=0 cellpadding=0 border=0 width=100%>");
    html.Line("<tr bgcolor=#BDCFE3><td bgcolor=white>&nbsp;</td><td width=80 align=center "
              "style=\"border-left:1px solid white; border-bottom:1px solid white;\"><p class=\"tablehead\">")
        .Trusted(UiText("The first"))
        .Add("</p></td>");
    html.Line("<td  style=\"border-left:1px solid white; border-bottom:1px solid white;\" width=400><p class=\"tablehead\">")
        .Trusted(UiText("Diagram"))
        .Add(": (");
    WriteChoices(html,
                 {{dates == "first", UiText("The first"),
                   [&](THtmlBuilder& h) { PageHref(h, ctx, "page=nodes&dates=first"); }},
                  {dates == "last", UiText("The last"), [&](THtmlBuilder& h) { PageHref(h, ctx, "page=nodes&dates=last"); }},
                  {dates.empty(), UiText("Alphabet"), [&](THtmlBuilder& h) { PageHref(h, ctx, "page=nodes"); }}},
                 "&nbsp;:&nbsp;", TChoiceSpans::AroundEach);
    html.Add(")</p></td>");
    html.Line("<td style=\"border-bottom:1px solid white;\" width=20>&nbsp;</td><td width=80 align=center "
              "style=\"border-left:1px solid white; border-bottom:1px solid white;\"><p class=\"tablehead\">")
        .Trusted(UiText("The last"))
        .Add("</p></td></tr>");

    TCObjectList items;
    // First and Last go into the Hits and Visitors slots so that SortCObjects' orders apply:
    // ascending hits puts the earliest first day on top, and the visitors order sorts by latest
    // day.
    for (const TPageFigures& page : data.Pages) items.push_back({page.Path, TCObject(page.First, 0, page.Last)});
    SortCObjects(items, dates == "first"  ? TListOrder::HitsAscending
                        : dates == "last" ? TListOrder::Visitors
                                          : TListOrder::Text);
    const int64_t today = DayNumber(data.Now);
    for (size_t k = 0; k < items.size(); ++k)
        TimeDiagramRow(html, items[k], k, k + 1 == items.size(), DayNumber(start), today, days);

    // The legend's colours are the three that StateColour writes, in the same order.
    WriteTimeDiagramTail(html, start, days,
                         {{UiText("The page has been visited today"), "5AA27A"},
                          {UiText("The page has been visited within one week"), "EFE5A3"},
                          {UiText("Other pages"), "C7593B"}});
}

}  // namespace

// A node counts as a group exactly when it has at least one child.
bool HasEntries(INode& node) { return node.GetChildCount() > 0; }

// Writes the sections in order: heading, Pages table, the two selection forms, then the time
// diagram, all reading the one TNodesData collected first.
std::string BuildNodesPage(const TReportContext& context) {
    const TNodesData data = CollectNodes(*context.Counter, context.Now);
    THtmlBuilder html;
    html.Add("<h1>").Trusted(UiText("Statistics of pages")).Add("</h1><br>");
    PagesTable(html, context, data);
    SelectionForms(html, context, data);
    TimeDiagram(html, context, data);
    return html.Take();
}

}  // namespace tlvx
