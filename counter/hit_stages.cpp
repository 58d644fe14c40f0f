/*
 * Builds each request's THit once, reading the clock and the site's own hosts up front, and
 * supplies the stages both hit roads share. These stages name the main node, check the skip list,
 * read referrers and intervals, record the hit on its node and the site, and count totals,
 * browsers and languages.
 */
#include "counter/hit_stages.h"

#include <algorithm>

#include "counter/hit_roads.h"
#include "counter/hit_rules.h"
#include "model/client_address.h"
#include "model/host.h"
#include "platform/clock.h"

namespace tlvx {
namespace {

// The counter's own address: the server's URL variable where it sets one,
// else the address the request was sent to (CGI/1.1 servers set no URL).
std::string OwnURL(const TWebRequest& request) {
    // With no URL variable, the address is rebuilt as http plus Host and ScriptName; only its host
    // is used afterwards.
    if (!request.URL().empty()) return request.URL();
    return "http://" + request.Host() + request.ScriptName();
}

// Read without NormaliseHost's dot rule: a site reached as "localhost" or
// "[::1]" is its own all the same.
std::vector<std::string> OwnHostsOf(const TWebRequest& request, bool confLoaded, const TBaseConf& conf) {
    std::vector<std::string> hosts{HostOfURL(OwnURL(request))};
    if (confLoaded)
        for (const std::string& url : conf.OwnURLs) hosts.push_back(HostOfURL(url));
    // Hosts that reduce to empty are dropped, so an unparsable URL cannot turn an empty host into
    // one of the site's own.
    std::erase(hosts, std::string());
    return hosts;
}

}  // namespace

THit MakeHit(const TWebRequest& request, ICounter2& counter, bool confLoaded, const TBaseConf& conf) {
    return THit{.Request = request,
                .Counter = counter,
                .ConfLoaded = confLoaded,
                .Conf = conf,
                .Node = request.QueryFields().Value("node"),
                .IP = ClientAddressKey(request.RemoteAddr()),
                .Now = Clock().Now(),
                .OwnHosts = OwnHostsOf(request, confLoaded, conf)};
}

bool IsOwnHost(const THit& h, std::string_view host) {
    return !host.empty() && std::find(h.OwnHosts.begin(), h.OwnHosts.end(), host) != h.OwnHosts.end();
}

void NameMainNode(const THit& h) {
    if (h.ConfLoaded && !h.Conf.MainNodeName.empty())
        h.Counter.SetMainNodeName(h.Conf.MainNodeName);
    else
        SetDefaultMainNode(h.Node, h.Counter);
}

bool InSkipList(const THit& h) {
    // An IPv6 key has no 32-bit form the skip list could hold, so it is never looked up; an IPv4
    // key is cast to the list's signed type.
    return !IsIPv6Key(h.IP) && h.Counter.GetSkipList()->IsSkipped(int32_t(h.IP));
}

TRequestReferrers ReadReferrers(const TWebRequest& request) {
    return {NormaliseHost(request.QueryFields().Value("referer")), NormaliseHost(request.Referer())};
}

THitIntervals ReadIntervals(const THit& h, INodeCollection& nodes, const TCounterSettings& settings) {
    // The empty node name is the root, whose interval stands for the whole site.
    const int32_t site = h.ConfLoaded ? h.Conf.HostInterval : nodes.GetNodeInterval("");
    const int32_t node =
        h.ConfLoaded ? GetConfiguredInterval(h.Node, h.Conf) : nodes.GetNodeInterval(h.Node);
    return {OrDefaultInterval(site, settings.DefaultInterval),
            OrDefaultInterval(node, settings.DefaultInterval)};
}

bool CanCreateNodes(const THit& h, const TCounterSettings& settings) {
    return h.ConfLoaded ? h.Conf.CanAddNode : settings.CanAddNode != 0;
}

bool RecordNodeAndSite(const THit& h, INodeCollection& nodes, const THitSources& sources,
                       const TVisitorNews& news, bool canCreate, bool countsAsExit) {
    // One set of facts serves both records: the node's flags are set first, then overwritten for
    // the site, which is never an entry or an exit.
    THitFacts hit{.ip = h.IP, .when = h.Now, .referrer = sources.Referrer,
                  .prevNode = sources.PrevNode, .sessionRef = sources.SessionRef};
    bool recorded = false;
    if (!h.Node.empty()) {
        hit.newVisit = news.NewNodeVisit;
        hit.isEntry = sources.Entry;
        hit.isExit = countsAsExit;
        hit.newDay = news.NewDayNode;
        hit.newVisitor = news.FirstNodeVisit;
        recorded = nodes.RecordNodeHit(h.Node, canCreate, hit);
    }
    hit.newVisit = news.NewSiteVisit;
    hit.isEntry = false;
    hit.isExit = false;
    hit.newDay = news.NewDaySite;
    hit.newVisitor = news.NewVisitor;
    nodes.RecordSiteHit(hit);
    return recorded;
}

void CountTotals(ICounter2& counter, const TVisitorNews& news) {
    // Reads, bumps and writes back the whole settings block; each hit adds one, and visitors and
    // visits are added only when the news says so.
    TCounterSettings settings = counter.GetSettings();
    settings.TotalHits += 1;
    if (news.NewVisitor) settings.TotalVisitors += 1;
    if (news.NewSiteVisit) settings.TotalVisits += 1;
    counter.SetSettings(settings);
}

void CountBrowsers(const THit& h, INodeCollection& nodes, bool canCreate) {
    if (!h.Node.empty()) nodes.CountBrowser(h.Request.UserAgent(), h.Node, canCreate);
    // The root's count never creates nodes; with an empty node, only this line counts.
    nodes.CountBrowser(h.Request.UserAgent(), "", false);
}

void CountLanguage(const THit& h, INodeCollection& nodes) {
    const std::string language = GetFirstAcceptLanguage(h.Request);
    // With no language in the header, neither the site nor the node is counted.
    if (language.empty()) return;
    nodes.CountLanguage(language);
    nodes.CountNodeLanguage(h.Node, language);
}

}  // namespace tlvx
