/*
 * Holds the texts of the report page frame as string constants whose <#name> tags are answered
 * elsewhere, builds the menu text from the report page table, and keeps the built-in style sheet
 * as ordered selector and property pairs. The body template places the header, important,
 * content-and-menu and footer areas, and each of those has its own template with further tags for
 * colours, links and content. The header bar is written once as a macro and expanded twice, for
 * the coloured header and for its white copy under the footer. StyleRules exposes the rules as a
 * span, and BuiltInStyleSheet joins them into the style element's text.
 */
#include "webstat/page_templates.h"

#include <array>

#include "webstat/page_table.h"

namespace tlvx {

// The instyle tag sits inside the style element and inscript inside an HTML comment within the
// script element, so their answers land there unchanged.
const std::string_view kHeadTemplate =
    "<html>\r\n"
    "<head>\r\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
    "<meta http-equiv=\"Content-Language\" content=\"ru\">\r\n"
    "<style type=\"text/css\">\r\n"
    "<#instyle>\r\n"
    "</style>\r\n"
    "<script language=\"JavaScript\">\r\n"
    "<!--\r\n"
    "<#inscript>\r\n"
    "//-->\r\n"
    "</script>\r\n"
    "<title>Tallyvex2 web interface: <#titlestring></title>\r\n"
    "</head>\r\n";

// The colour tags stand inside bgcolor attributes without quotes, so an answer containing a space
// would end the attribute early; the 800-pixel image row keeps the table at least that wide.
const std::string_view kBodyTemplate =
    "<body>\r\n"
    "<table align=center width=100% cellspacing=0 cellpadding=0 border=0>\r\n"
    "<tr><td><img src=\"\" width=800 height=1></td></tr>\r\n"
    "<tr><td width=100% bgcolor=<#headerbgcolor>><#header></td></tr>\r\n"
    "<tr><td width=100% bgcolor=<#importantbgcolor>><#important></td></tr>\r\n"
    "<tr><td width=100% bgcolor=<#contentbgcolor>><#contentandmenu></td></tr>\r\n"
    "<tr><td width=100% bgcolor=<#footerbgcolor>><#footer><#headfooter></td></tr>\r\n"
    "</table>\r\n"
    "</body>\r\n"
    "</html>\r\n";

// The header bar and its copy under the footer differ only in the
// background; both are answered by one handler.
#define TLVX_HEADER_BAR(background)                                                            \
    "<table width=100% cellspacing=0 cellpadding=0 border=0 bgcolor=" background ">\r\n"       \
    "<tr>\r\n"                                                                                 \
    "<td width=10 valign=top><table width=10 cellspacing=0 cellpadding=0 border=0>"            \
    "<tr><td height=1 bgcolor=<#threaddark>></td></tr>"                                        \
    "<tr><td height=1 bgcolor=<#light>></td></tr>"                                             \
    "<tr><td height=1 bgcolor=<#threadlight>></td></tr></table></td>\r\n"                      \
    "<td width=150 align=center valign=middle><img src=\"<#logo>\" alt=\"LOGO\"></td>\r\n"     \
    "<td valign=middle><img src=\"<#name>\" alt=\"Tallyvex2\">\r\n"                            \
    "<div class=\"copyright\"><#version></div></td>\r\n"                                       \
    "</tr>\r\n"                                                                                \
    "<tr><td colspan=3 height=1 bgcolor=<#threaddark>></td></tr>\r\n"                          \
    "<tr><td colspan=3 height=1 bgcolor=<#light>></td></tr>\r\n"                               \
    "<tr><td colspan=3 height=1 bgcolor=<#threadlight>></td></tr>\r\n"                         \
    "<tr><td colspan=3 height=4></td></tr>\r\n"                                                \
    "<tr><td colspan=3 height=1 bgcolor=<#threadlight>></td></tr>\r\n"                         \
    "</table>\r\n"

// The macro splices its argument between literal pieces by string literal concatenation, so the
// background must itself be a literal: here it is the tag text, answered like the others.
const std::string_view kHeaderTemplate = TLVX_HEADER_BAR("<#headerbgcolor>");

// The footer's copy of the bar has a fixed white background and is followed by a 1 by 1 image.
const std::string_view kHeadFooterTemplate =
    TLVX_HEADER_BAR("#FFFFFF")
    "<img src=\"\" width=1 height=1 border=0>\r\n";

#undef TLVX_HEADER_BAR

// Six columns, matching the colspan=6 rules: the 150-pixel links cell, three 1-pixel divider
// columns in dark, blank and light, a 10-pixel gap and the summary panel.
const std::string_view kImportantTemplate =
    "<table width=100% cellspacing=0 cellpadding=0 border=0>\r\n"
    "<tr><td colspan=6 height=1 bgcolor=<#threaddark>></td></tr>\r\n"
    "<tr><td colspan=6 height=1 bgcolor=<#threadlight>></td></tr>\r\n"
    "<tr>\r\n"
    "<td width=150 height=80 valign=middle><#links></td>\r\n"
    "<td width=1 bgcolor=<#threaddark>></td>\r\n"
    "<td width=1></td>\r\n"
    "<td width=1 bgcolor=<#threadlight>></td>\r\n"
    "<td width=10></td>\r\n"
    "<td valign=middle><#important></td>\r\n"
    "</tr>\r\n"
    "<tr><td colspan=6 height=1 bgcolor=<#threaddark>></td></tr>\r\n"
    "<tr><td colspan=6 height=1 bgcolor=<#threadlight>></td></tr>\r\n"
    "</table>\r\n";

// The left column is 150 wide, as the menu and the time table inside it are; the timestring tag
// stands inside a table, so its answer is placed among table rows. The right column's border
// colours come from the thread tags.
const std::string_view kContentAndMenuTemplate =
    "<table width=100% cellspacing=0 cellpadding=0 border=0>\r\n"
    "<tr>\r\n"
    "<td width=150 valign=top>\r\n"
    "<#menu>\r\n"
    "<br><br>\r\n"
    "<table width=150 cellspacing=0 cellpadding=0 border=0>\r\n"
    "<#timestring>\r\n"
    "</table>\r\n"
    "</td>\r\n"
    "<td valign=top bgcolor=#FFFFFF style=\"border-top: 1px solid <#threaddark>; "
    "border-bottom: 1px solid <#threaddark>; border-left: 1px solid <#threadlight>; "
    "padding: 8px;\">\r\n"
    "<#content>\r\n"
    "</td>\r\n"
    "</tr>\r\n"
    "</table>\r\n";

// The content area is nothing but the tag that the page builder's HTML answers.
const std::string_view kContentTemplate = "<#contentmain>";

const std::string_view kFooterTemplate =
    "<table width=100% cellspacing=0 cellpadding=0 border=0>\r\n"
    "<tr><td height=30></td></tr>\r\n"
    "<tr><td height=1 bgcolor=<#threaddark>></td></tr>\r\n"
    "<tr><td height=1 bgcolor=<#light>></td></tr>\r\n"
    "<tr><td height=1 bgcolor=<#threadlight>></td></tr>\r\n"
    "</table>\r\n";

// Entries without a menu entry are skipped. Each row's tags are built from the tag names the entry
// carries, so an entry whose MarkerTag is m, LinkTag l and CaptionTag c yields <#m> in the first
// cell and a link to <#l> that shows <#c>.
std::string MenuTemplate() {
    std::string text = "<table width=150 cellspacing=0 cellpadding=0 border=0>\r\n";
    for (const TReportPage& page : ReportPages()) {
        if (!page.HasMenuEntry()) continue;
        const TMenuEntry& entry = page.Menu;
        text.append("<tr><td width=15 valign=middle align=center><#").append(entry.MarkerTag);
        text.append("></td><td><p class=\"navig1\"><a class=\"navig1\" href=\"<#").append(entry.LinkTag);
        text.append(">\"><#").append(entry.CaptionTag).append("></a></p></td></tr>\r\n");
        // The spacer spans both columns of the menu's rows.
        if (entry.SpacerAfter) text.append("<tr><td colspan=2 height=10></td></tr>\r\n");
    }
    return text.append("</table>\r\n");
}

namespace {

// The declared size must match the initializers: more fail to compile, while fewer leave empty
// rules at the end that BuiltInStyleSheet would still write. Of the two rules for A.navig2:active
// and A.navig2:hover, the later one's colour wins.
const std::array<TStyleRule, 41> kStyleRules{{
    {"BODY, P, TABLE, DIV, BR, FORM", "margin: 0px 0px 0px 0px; font-family: sans-serif, Verdana, Arial, Tahoma; font-weight: normal; font-size: 12px; font-style: normal"},
    {"IMG", "border-width: 0"},
    {"A, A:link, A:visited", "text-decoration: none; color: navy; font-weight: bold"},
    {"A:active, A:hover", "text-decoration: underline; color: maroon"},
    {"P.mainvalue", "font-size: 12px"},
    {"P.compactvalue", "font-size: 10px"},
    {"H1", "margin: 18px 0px 12px 0px; font-family: Tahoma, Verdana, Arial, sans-serif; font-size: 14pt; font-weight: bold; color: #3F66AD; text-align: center"},
    {"H2, H3", "margin: 4px 0px 4px 0px; font-family: Arial, sans-serif, Verdana, Tahoma; font-size: 11pt; font-weight: bold; color: navy; align: center"},
    {"P.title1", "margin: 4px 0px 4px 0px; font-family: Arial, sans-serif, Verdana, Tahoma; font-size: 12px; font-weight: bold; color: navy"},
    {"P.title2", "font-family: Arial, sans-serif, Verdana, Tahoma; font-size: 12px; font-weight: bold"},
    {"P.navig1, P.navig2", "margin: 0px 4px 0px 4px; font-family: Arial, sans-serif, Verdana, Tahoma; font-size: 11px"},
    {"SPAN.navig1, SPAN.navig2", "font-family: Arial, sans-serif, Verdana, Tahoma; font-size: 11px"},
    {"A.navig1, A.navig1:link, A.navig1:visited", "font-family: sans-serif, Verdana, Arial, Tahoma; font-weight: normal; color: #016706"},
    {"A.navig1c, A.navig1c:link, A.navig1c:visited", "font-family: sans-serif, Verdana, Arial, Tahoma; font-weight: normal; color: #1F4384"},
    {"A.navig2, A.navig2:link, A.navig2:visited", "font-weight: normal; color: #098B49; font-weight: bold"},
    {"A.navig1:active, A.navig1:hover, A.navig1c:active, A.navig1c:hover", "color: #B91510"},
    {"A.navig2:active, A.navig2:hover", "color: #A80F0A"},
    {"P.links", "margin: 0px 8px 2px 8px; font-family: Tahoma, Arial, sans-serif, Verdana; font-size: 11px; font-weight: bold; color: #000000"},
    {"A.links, A.links:link, A.links:visited", "color: #6570CD"},
    {"A.navig2:active, A.navig2:hover", "color: #6570CD; text-decoration: underline"},
    {"P.prodversion", "margin: 0px 6px 4px 6px; font-family: Arial, sans-serif, Verdana, Tahoma; font-size: 12px; color: #000000"},
    {"P.TableHead", "margin: 2px 4px 2px 4px; font-size: 11px; font-weight: bold; text-align: center"},
    {"P.TableText", "margin: 0px 2px 0px 2px; font-size: 12px"},
    {"P.TableLeft", "margin: 0px 4px 0px 4px; color: navy"},
    {"P.TableHead2", "margin: 0px 0px 0px 0px; font-weight: bold; font-family: Verdana, Tahoma, Arial, sans-serif; font-size: 9px; text-align: center"},
    {"P.TableText2", "font-size: 10px; margin: 0px 2px 0px 2px; text-align: center"},
    {"SPAN.Special", "font-weight: bold; color: navy"},
    {"P.MiniTableHead", "font-weight: bold; font-size: 11px"},
    {"P.MiniTableText", "font-size: 11px"},
    {"P.Field", "font-family: Verdana, Arial, sans-serif, Tahoma; font-size: 11px; font-weight: bold; color: navy"},
    {"P.FormValue", "font-family: Verdana, Arial, sans-serif, Tahoma; font-size: 11px"},
    {"P.FormName", "margin: 3px 10px 2px 10px; font-family: Verdana, Arial, sans-serif, Tahoma; font-size: 11px; font-weight: bold; color: navy"},
    {"P.Copyright", ""},
    {"A.Copyright, A.Copyright:link, A.Copyright:visited", "text-decoration: none; color: navy; font-weight: normal"},
    {"A.Copyright:active, A.Copyright:hover", "text-decoration: underline; color: maroon"},
    {"SPAN.Smaller", "font-size: 11px"},
    {"SPAN.Attention", "color: maroon; font-weight: bold"},
    {"SPAN.Remark", "color: navy; font-weight: bold"},
    {"SPAN.InGrow", "font-size: 10px; color: #3B8A5E"},
    {"SPAN.InFall", "font-size: 10px; color: #A93432"},
    {"SPAN.Beta", "color: red"},
}};

}  // namespace

// The span views the static array, so it stays valid for the whole run of the program.
std::span<const TStyleRule> StyleRules() { return kStyleRules; }

std::string BuiltInStyleSheet() {
    std::string text;
    for (const TStyleRule& rule : kStyleRules) {
        // The separator goes before every rule but the first, so no trailing line break is
        // written.
        if (!text.empty()) text += "\r\n";
        text.append(rule.Selector).append(" { ").append(rule.Properties).append(" }");
    }
    return text;
}

}  // namespace tlvx
