#include "counter/hit_roads.h"
#include "counter/hit_rules.h"
#include "counter/hit_stages.h"
#include "model/error_notes.h"

namespace tlvx {
namespace {

// A referrer on one of the site's own hosts is the page before this one: a
// step inside the site, no entry and no outside source.
THitSources FindSources(const THit& h) {
    std::string referrer = ReadReferrers(h.Request).First();
    if (IsOwnHost(h, referrer)) return {.PrevNode = std::move(referrer), .Entry = false};
    return {.Referrer = std::move(referrer), .Entry = true};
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
// for a hit without a node or from a skipped address.
void CountAddressHit(const THit& h) {
    NameMainNode(h);
    if (h.Node.empty() || InSkipList(h)) return;
    const THitSources sources = FindSources(h);
    Ref<INodeCollection> nodes = h.Counter.GetNodes();
    const TCounterSettings settings = h.Counter.GetSettings();
    const TVisitorNews news = AddressNews(h, *nodes, settings);
    const bool canCreate = CanCreateNodes(h, settings);
    RecordNodeAndSite(h, *nodes, sources, news, canCreate, false);
    CountTotals(h.Counter, news);
    CountLanguage(h, *nodes);
    CountBrowsers(h, *nodes, canCreate);
}

}  // namespace

void HitWithoutCookies(const TWebRequest& request, TWebResponse&, ICounter2& counter, bool confLoaded,
                       const TBaseConf& conf) {
    // Of the configuration this road consults only the site's own hosts: its
    // main node, intervals and node rule are the database's own.
    THit h = MakeHit(request, counter, confLoaded, conf);
    h.ConfLoaded = false;
    RecordGuarded(kNoteAddressHit, [&] { CountAddressHit(h); });
}

}  // namespace tlvx
