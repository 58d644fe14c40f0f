// The figures of the whole site, a page or a group day by day, as the
// report pages show them. The site's and a page's are their own day
// records. A group's hits are its nodes' hits added up; its site views,
// visitors and new visitors come from the group's own day records, which
// count each visit and visitor of the group once (a visitor of three of
// its pages is one of its visitors, not three). They are unknown on the
// days before the database kept them, on a day whose record says the group
// had hits there whose visitors it could not tell (the road without
// cookies), and on a day with hits in the group but no record (the hits of
// an older counter program).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/counter2.h"

namespace tlvx {

// A count of visits or visitors; none where the database cannot count each
// one once.
using TCount = std::optional<int64_t>;

struct TReportDay {
    int64_t Hits = 0;
    TCount Visits;
    TCount Visitors;  // each day's visitors added up over several days
    TCount NewVisitors;
};

class TReportDays {
public:
    // No days: every sum is 0.
    TReportDays() = default;
    // Reads the days first to last (day numbers) of node, as a group with
    // group (never for the root, whose own records are the site's). Only
    // the days with records are kept: a long span costs what it holds.
    TReportDays(INode& node, bool group, int64_t first, int64_t last);

    // The figures of the days first to last added up, the days outside the
    // read ones counting nothing; a count is none when a group's day of the
    // run is unknown.
    TReportDay Sum(int64_t first, int64_t last) const;
    TReportDay Day(int64_t day) const { return Sum(day, day); }

private:
    struct TCounts {
        int64_t Day = 0;
        int64_t Hits = 0, Visits = 0, Visitors = 0, NewVisitors = 0;
        bool Known = true;
    };
    // The first day whose group figures are known; a day without records
    // from then on counts nothing.
    int64_t knownFrom_ = kGroupDaysAlways;
    std::vector<TCounts> days_;  // in day order
};

}  // namespace tlvx
