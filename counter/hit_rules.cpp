/*
 * Implements the hit rules that need no database: it matches an IPv4 client against skip networks,
 * finds a node's configured interval, tests dotted group membership, trims a session path to its
 * byte limit and takes the first Accept-Language entry.
 */
#include "counter/hit_rules.h"

#include "model/client_address.h"

namespace tlvx {

bool IsInSkipNetworks(uint32_t ip, const TBaseConf& conf) {
    if (IsIPv6Key(ip)) return false;
    for (const TNetWork& network : conf.SkipNetworks)
        if (InNetwork(ip, network)) return true;
    return false;
}

int32_t GetConfiguredInterval(std::string_view node, const TBaseConf& conf) {
    int32_t interval = -1;
    for (const TNodeInterval& entry : conf.NodeIntervals)
        if (entry.NodeName == node) interval = entry.Interval;
    return interval;
}

bool IsInGroup(std::string_view name, std::string_view group) {
    // The size test comes first, so name[group.size()] is read only when name is longer than
    // group.
    return name.starts_with(group) && (name.size() == group.size() || name[group.size()] == '.');
}

std::string ExtendedSessionPath(std::string_view path, std::string_view node) {
    static constexpr std::string_view kStep = "->";
    std::string extended(path);
    if (!extended.empty()) extended += kStep;
    extended += node;
    if (extended.size() <= kSessionPathBytes) return extended;
    // The first step mark from which the rest fits.
    const size_t cut = extended.find(kStep, extended.size() - kSessionPathBytes - kStep.size());
    // A remainder shorter than node means the mark lies inside node's own name.
    if (cut == std::string::npos || extended.size() - cut - kStep.size() < node.size()) return std::string(node);
    return extended.substr(cut + kStep.size());
}

std::string GetFirstAcceptLanguage(const TWebRequest& request) {
    std::string text = request.AcceptLanguage().substr(0, 254);
    size_t comma = text.find(',');
    if (comma != std::string::npos) text.resize(comma);
    return text;
}

}  // namespace tlvx
