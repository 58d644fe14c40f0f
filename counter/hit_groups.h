// The groups a hit counts in. Each name of the node before a dot names a
// group ("news" and "news.sport" for "news.sport.day1"), and the node
// itself is the group of the nodes below it; the names are the node tree's
// (empty ones dropped, so "news..sport." is "news.sport"). On the cookie
// road a group counts each visit and each visitor of its nodes once,
// whatever the order in which the visitor opens them; the road without
// cookies marks the day of each group as one it could not count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "counter/hit_stages.h"
#include "model/base_conf.h"
#include "model/counter2.h"

namespace tlvx {

struct TGroupHit {
    IVisitorCollection& Visitors;
    INodeCollection& Nodes;
    const std::string& UserId;
    const std::string& Node;
    // A group's visit interval: the configured interval of the hit's own
    // node when the configuration is loaded and the query named a counter
    // id, else the group node's stored one; either replaced by
    // DefaultInterval when not set.
    bool ConfLoaded;
    const TBaseConf& Conf;
    bool HasId;
    int32_t DefaultInterval;
    double Now;
    // What the hit's node counted in its own figures.
    const TVisitorNews& News;
};

// Counts the hit in the totals and the day records of every group of its
// node that exists. Runs before the visitor's time on the node is stored:
// the visitor's times tell what the group saw before this hit. A group
// whose counting fails is noted (the hit rolls back) and the next follows.
void CountGroups(const TGroupHit& hit);

// Marks the day of now in the group day records of every group of node (a
// node the hit recorded) as holding a hit whose visitor no record tells.
void MarkGroupsUncounted(INodeCollection& nodes, std::string_view node, double now);

}  // namespace tlvx
