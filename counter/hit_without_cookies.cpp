#include "counter/hit_groups.h"
#include "counter/hit_roads.h"
#include "counter/hit_rules.h"
#include "counter/hit_stages.h"
#include "model/error_notes.h"

namespace tlvx {
namespace {

// A hit is a transition, and enters the site, when it begins a visit of the
// site (from its outside referrer, or from nowhere), or when it brings an
// outside referrer and begins a visit of its page. Any other hit is the
// visit's next page, a step inside the site: a reload, which browsers send
// with the referrer they sent before, is no second transition. This road
// cannot name the page before, so the step is filed under the site's own
// host.
THitSources FindSources(const THit& h, const TVisitorNews& news) {
    std::string referrer = ReadReferrers(h.Request).First();
    if (IsOwnHost(h, referrer)) referrer.clear();
    if (news.NewSiteVisit || (!referrer.empty() && news.NewNodeVisit))
        return {.Referrer = std::move(referrer), .Entry = true};
    return {.PrevNode = h.OwnHosts.empty() ? h.Node : h.OwnHosts.front(), .Entry = false};
}

// The address's last hits on the node and on the site tell the news: 0 for
// a node not there yet, -1 for an address never seen. The address's first
// hit is a new visitor and its first hit of today a visitor of the day, as
// the cookie road marks a visitor, so the day's visitors, the root's and
// the site's total agree.
TVisitorNews AddressNews(const THit& h, INodeCollection& nodes, const TCounterSettings& settings) {
    const double nodeLast = nodes.GetIPLastHit(h.IP, h.Node);
    const double siteLast = nodes.GetIPLastHit(h.IP, "");
    const THitIntervals intervals = ReadIntervals(h, nodes, settings);
    return {.NewSiteVisit = OlderThan(siteLast, intervals.Site, h.Now),
            .NewVisitor = siteLast <= 0,
            .NewNodeVisit = OlderThan(nodeLast, intervals.Node, h.Now),
            .FirstNodeVisit = nodeLast <= 0,
            .NewDayNode = BeforeToday(nodeLast, h.Now),
            .NewDaySite = BeforeToday(siteLast, h.Now)};
}

// Everything the hit changes in the database; nothing past the main node
// for a hit without a node or from a skipped address. closedToNewNodes: the
// configuration's CanAddNode=0, which holds on this road too. The address
// is no visitor a group can count once: the hit marks its day in each group
// of its page instead.
void CountAddressHit(const THit& h, bool closedToNewNodes) {
    NameMainNode(h);
    if (h.Node.empty() || InSkipList(h)) return;
    Ref<INodeCollection> nodes = h.Counter.GetNodes();
    const TCounterSettings settings = h.Counter.GetSettings();
    const TVisitorNews news = AddressNews(h, *nodes, settings);
    const THitSources sources = FindSources(h, news);
    const bool canCreate = !closedToNewNodes && CanCreateNodes(h, settings);
    if (RecordNodeAndSite(h, *nodes, sources, news, canCreate, false))
        MarkGroupsUncounted(*nodes, h.Node, h.Now);
    CountTotals(h.Counter, news);
    CountLanguage(h, *nodes);
    CountBrowsers(h, *nodes, canCreate);
}

}  // namespace

void HitWithoutCookies(const TWebRequest& request, TWebResponse&, ICounter2& counter, bool confLoaded,
                       const TBaseConf& conf) {
    // Of the configuration this road consults only the site's own hosts and
    // a CanAddNode=0: its main node and intervals are the database's own,
    // and so is its node rule, unless the site closed itself to new pages
    // (anyone may send a hit without cookies).
    THit h = MakeHit(request, counter, confLoaded, conf);
    h.ConfLoaded = false;
    const bool closed = confLoaded && !conf.CanAddNode;
    RecordGuarded(kNoteAddressHit, [&] { CountAddressHit(h, closed); });
}

}  // namespace tlvx
