/*
 * Answers the report pages' questions about a counter database by reading its nodes through
 * ICounter2 and writing nothing back: period sums of hits, visits and visitors for one node or its
 * group, a day's top page and referrer, the top entry and exit pages, and lists of node paths. The
 * four period routines all go through PeriodSum. It finds the node, then either takes lifetime
 * totals for AllTime or sums TReportDays over the period's day range.
 */
#include "webstat/report_queries.h"

#include "model/time_split.h"
#include "platform/integer_ratio.h"
#include "platform/text.h"
#include "webstat/report_math.h"

namespace tlvx {
namespace {

// Returns null when the counter has no node collection or when no node has this path.
Ref<INode> NodeOf(ICounter2& counter, std::string_view path) {
    Ref<INodeCollection> nodes = counter.GetNodes();
    if (!nodes) return nullptr;
    return path.empty() ? nodes->GetRoot() : nodes->FindNode(path, false);
}

// The node's totals since its creation, with subtree its group's.
TReportDay AllTimeFigures(INodeInfo& info, bool subtree) {
    // One visitor figure fills both visitor fields of TReportDay, so for AllTime new visitors
    // always equal visitors.
    const int64_t visitors = int64_t(info.GetVisitors()) + (subtree ? info.GetGroupVisitors() : 0);
    return {int64_t(info.GetHits()) + (subtree ? info.GetGroupHits() : 0),
            int64_t(info.GetVisits()) + (subtree ? info.GetGroupVisits() : 0), visitors, visitors};
}

TReportDay PeriodSum(ICounter2& counter, TPeriod period, std::string_view path, bool subtree, double now) {
    // Codes outside the enum give zeros here, for example -1, 7 or 1000, before PeriodRange is
    // ever dereferenced below.
    if (period < TPeriod::Today || period > TPeriod::AllTime) return {0, 0, 0, 0};
    Ref<INode> node = NodeOf(counter, path);
    if (!node) return {0, 0, 0, 0};
    // The root takes no subtree, because its own figures already cover the whole site.
    subtree = subtree && !path.empty();
    if (period == TPeriod::AllTime) {
        Ref<INodeInfo> info = node->GetInfo();
        return info ? AllTimeFigures(*info, subtree) : TReportDay{0, 0, 0, 0};
    }
    // Only codes from Today up to but not including AllTime reach this point.
    const TDayRange range = *PeriodRange(period, now);
    // Both ends are whole day numbers and the sum includes both of them.
    const auto first = int64_t(range.From), last = int64_t(range.To);
    return TReportDays(*node, subtree, first, last).Sum(first, last);
}

}  // namespace

int64_t PeriodHits(ICounter2& counter, TPeriod period, std::string_view path, bool subtree, double now) {
    return PeriodSum(counter, period, path, subtree, now).Hits;
}

TCount PeriodVisits(ICounter2& counter, TPeriod period, std::string_view path, bool subtree, double now) {
    return PeriodSum(counter, period, path, subtree, now).Visits;
}

TCount PeriodNewVisitors(ICounter2& counter, TPeriod period, std::string_view path, bool subtree, double now) {
    return PeriodSum(counter, period, path, subtree, now).NewVisitors;
}

TCount PeriodVisitors(ICounter2& counter, TPeriod period, std::string_view path, bool subtree, double now) {
    return PeriodSum(counter, period, path, subtree, now).Visitors;
}

TCount HistoryDayVisitors(INode& node, bool subtree, double now, double startTime) {
    const auto today = int64_t(WholeDay(now));
    // With HistoryDays of 5 and today as day 100, the sum runs over days 96 to 100, five days in
    // all.
    const int64_t first = today - HistoryDays(now, startTime) + 1;
    return TReportDays(node, subtree, first, today).Sum(first, today).Visitors;
}

THotItem HotPage(ICounter2& counter, double day) {
    THotItem best;
    Ref<INodeCollection> nodes = counter.GetNodes();
    if (!nodes) return best;
    const std::string mainNode = counter.GetMainNodeName();
    for (const std::string& path : nodes->GetAllLinkPaths()) {
        // The main node is skipped, so it is never named even when it has the most hits.
        if (path == mainNode) continue;
        Ref<INodeInfo> info = nodes->GetNodeInfo(path, false);
        if (!info) continue;
        const int32_t hits = info->GetDayHits(day, day);
        // The comparison is strict, so the first of equal counts keeps its place. A day with no
        // hits leaves Count at 0 and Name empty.
        if (hits > best.Count) {
            best.Count = hits;
            best.Name = path;
        }
    }
    return best;
}

THotItem HotReferral(ICounter2& counter, std::string_view ownHost, double day) {
    THotItem best;
    Ref<INode> root = NodeOf(counter, "");
    if (!root) return best;
    Ref<INodeInfo> info = root->GetInfo();
    // Source names are compared in upper case, so an own host of mysite.example matches
    // MYSITE.EXAMPLE.
    const std::string own = UpperAscii(ownHost);
    for (const std::string& source : info->GetSourceNames()) {
        if (source == "UNKNOWN" || source == own) continue;
        const int32_t transitions = info->GetSourceDayTransitions(source, day, day);
        if (transitions > best.Count) {
            best.Count = transitions;
            best.Name = source;
        }
    }
    return best;
}

void BestEntryExitPages(ICounter2& counter, TEntryExitPages& best) {
    Ref<INodeCollection> nodes = counter.GetNodes();
    if (!nodes) return;
    const std::string mainNode = counter.GetMainNodeName();
    int32_t entryMax = 0, exitMax = 0;
    int64_t entryTotal = 0, exitTotal = 0;
    std::string entryPage, exitPage;
    for (const std::string& path : nodes->GetAllLinkPaths()) {
        Ref<INodeInfo> info = nodes->GetNodeInfo(path, false);
        if (!info) continue;
        const int32_t entries = info->GetEntries(), exits = info->GetExits();
        // The shares are of all entries and exits; the main page, where
        // most visits begin, is counted there but never named.
        entryTotal += entries;
        exitTotal += exits;
        // This skip comes after the totals, so the main page's entries and exits still count
        // toward every share.
        if (path == mainNode) continue;
        if (entries > entryMax) {
            entryMax = entries;
            entryPage = path;
        }
        if (exits > exitMax) {
            exitMax = exits;
            exitPage = path;
        }
    }
    best.EntryPage = entryPage;
    best.ExitPage = exitPage;
    // Count and share are set only for a positive total, which avoids dividing by zero. For
    // example, 1 entry out of 8 is 12.5 per cent, which rounds half to even to 12.
    if (entryTotal > 0) {
        best.EntryCount = entryMax;
        best.EntryShare = int32_t(RoundShare(entryMax, entryTotal, 100));
    }
    if (exitTotal > 0) {
        best.ExitCount = exitMax;
        best.ExitShare = int32_t(RoundShare(exitMax, exitTotal, 100));
    }
}

StringArray ListAllNodePaths(ICounter2& counter) {
    Ref<INodeCollection> nodes = counter.GetNodes();
    return nodes ? nodes->GetAllLinkPaths() : StringArray();
}

// This overload lists every path once and then filters that list.
StringArray ListGroupPaths(ICounter2& counter) { return ListGroupPaths(counter, ListAllNodePaths(counter)); }

StringArray ListGroupPaths(ICounter2& counter, const StringArray& allPaths) {
    Ref<INodeCollection> nodes = counter.GetNodes();
    StringArray groups;
    if (!nodes) return groups;
    for (const std::string& path : allPaths)
        if (nodes->GetChildCount(path) > 0) groups.push_back(path);
    return groups;
}

}  // namespace tlvx
