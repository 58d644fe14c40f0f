/*
 * Builds a day-ordered list of a node's day figures and adds up runs of them. The constructor
 * gathers the figures in a map keyed by day, so days_ comes out sorted, which the binary search in
 * Sum relies on. For a group, hits come from the node's figures while visits and visitors come
 * from the group's own records. Known marks days whose visit counts can be added; Sum drops all
 * three counts when the start day or any summed day is unknown.
 */
#include "webstat/report_days.h"

#include <algorithm>
#include <map>

namespace tlvx {

TReportDays::TReportDays(INode& node, bool group, int64_t first, int64_t last) {
    if (last < first) return;
    std::map<int64_t, TCounts> days;
    for (const TDayFigures& d : node.GetDayFigures(group, double(first), double(last))) {
        TCounts& c = days[d.Day];
        c.Hits = d.Hits;
        // For a group only the hits are taken here; the other counts come from the group records
        // read below.
        if (group) continue;
        c.Visits = d.Visits;
        c.Visitors = d.Visitors;
        c.NewVisitors = d.NewVisitors;
    }
    if (group) {
        Ref<INodeInfo> info = node.GetInfo();
        knownFrom_ = info ? info->GetGroupDaysFrom() : kGroupDaysNever;
        // A day with hits in the group is known only with its record.
        for (auto& [day, c] : days) c.Known = false;
        if (info)
            for (const TDayFigures& d : info->GetGroupDayFigures(double(first), double(last))) {
                TCounts& c = days[d.Day];
                c.Visits = d.Visits;
                c.Visitors = d.Visitors;
                c.NewVisitors = d.NewVisitors;
                // A record for a day without node hits adds that day with 0 hits; an Uncounted
                // record leaves the day unknown.
                c.Known = !d.Uncounted;
            }
    }
    for (auto& [day, c] : days) {
        c.Day = day;
        // Days before knownFrom_ stay unknown whatever their records say; a non-group node keeps
        // knownFrom_ at kGroupDaysAlways.
        c.Known = c.Known && day >= knownFrom_;
        days_.push_back(c);
    }
}

TReportDay TReportDays::Sum(int64_t first, int64_t last) const {
    TCounts sum;
    sum.Known = first >= knownFrom_;
    // Finds the first kept day at or after first: with days 3, 5 and 9, Sum(4, 9) adds days 5 and
    // 9.
    auto day = std::lower_bound(days_.begin(), days_.end(), first,
                                [](const TCounts& c, int64_t d) { return c.Day < d; });
    for (; day != days_.end() && day->Day <= last; ++day) {
        sum.Hits += day->Hits;
        sum.Visits += day->Visits;
        sum.Visitors += day->Visitors;
        sum.NewVisitors += day->NewVisitors;
        sum.Known = sum.Known && day->Known;
    }
    if (!sum.Known) return {sum.Hits, std::nullopt, std::nullopt, std::nullopt};
    return {sum.Hits, sum.Visits, sum.Visitors, sum.NewVisitors};
}

}  // namespace tlvx
