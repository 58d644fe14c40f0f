#include "counter/hit_groups.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "counter/hit_rules.h"
#include "model/error_notes.h"
#include "model/node_path.h"

namespace tlvx {
namespace {

// The groups of a node as the node tree names them: "a.b.c" (and "a..b.c.")
// gives "a", "a.b" and "a.b.c", each once, the node's own last.
std::vector<std::string> GroupsOf(std::string_view node) {
    std::vector<std::string> groups;
    for (const std::string& name : SplitNodePath(node))
        groups.push_back(groups.empty() ? name : groups.back() + "." + name);
    return groups;
}

using TNodeTimes = std::vector<std::pair<std::string, double>>;

// The visitor's latest hit on any node of the group; 0 when none. times
// name their nodes as the tree does.
double LatestInGroup(const TNodeTimes& times, const std::string& group) {
    double latest = 0;
    for (const auto& [name, time] : times)
        if (IsInGroup(name, group)) latest = std::max(latest, time);
    return latest;
}

// own: the group is the hit's node itself.
void CountGroup(const TGroupHit& w, const std::string& group, bool own, double latest) {
    if (!w.Nodes.NodeExists(group)) return;
    Ref<INode> node = w.Nodes.FindNode(group, false);
    if (!node) return;
    Ref<INodeInfo> info = node->GetInfo();
    // The hit's own node's configured interval, as the counter always did,
    // not the group's.
    const int32_t interval = w.ConfLoaded && w.HasId ? GetConfiguredInterval(w.Node, w.Conf) : info->GetInterval();
    THitFacts facts{.when = w.Now};
    facts.newVisit = OlderThan(latest, OrDefaultInterval(interval, w.DefaultInterval), w.Now);
    facts.newDay = BeforeToday(latest, w.Now);
    facts.newVisitor = latest <= 0;
    if (own) {
        // The group's total is its node's own figures plus the group's: a
        // visit or visitor the node counts that the group had already
        // (from a node below it) is taken back from the group's.
        const int32_t visits = int32_t(facts.newVisit) - int32_t(w.News.NewNodeVisit);
        const int32_t visitors = int32_t(facts.newVisitor) - int32_t(w.News.FirstNodeVisit);
        if (visits != 0) info->AddGroupVisits(visits);
        if (visitors != 0) info->AddGroupVisitors(visitors);
    } else {
        if (facts.newVisit) info->IncGroupVisits();
        if (facts.newVisitor) info->IncGroupVisitors();
    }
    info->AddGroupHit(facts);
}

}  // namespace

void CountGroups(const TGroupHit& w) {
    // A hit inside a visit of the node that saw it today already is inside
    // a visit of each of its groups on a day they saw the visitor: most hits
    // read nothing more.
    if (!w.News.NewNodeVisit && !w.News.NewDayNode) return;
    const std::vector<std::string> groups = GroupsOf(w.Node);
    if (groups.empty()) return;
    // Times kept before name their nodes as the hits sent them.
    TNodeTimes times;
    for (const std::string& name : w.Visitors.ListVisitorNodes(w.UserId))
        times.emplace_back(TreeNodePath(name), w.Visitors.GetVisitorNodeTime(name, w.UserId));
    for (const std::string& group : groups) {
        const double latest = LatestInGroup(times, group);
        // A hit inside a visit the node counted already, by a visitor the
        // group has seen today, changes nothing of the group's.
        if (!w.News.NewNodeVisit && latest > 0 && !BeforeToday(latest, w.Now)) continue;
        try {
            CountGroup(w, group, &group == &groups.back(), latest);
        } catch (const std::exception& e) {
            NoteError(kNoteParentVisits, "group figures of " + group + ": " + e.what());
        }
    }
}

void MarkGroupsUncounted(INodeCollection& nodes, std::string_view node, double now) {
    for (const std::string& group : GroupsOf(node))
        if (Ref<INode> found = nodes.FindNode(group, false)) found->GetInfo()->MarkGroupDayUncounted(now);
}

}  // namespace tlvx
