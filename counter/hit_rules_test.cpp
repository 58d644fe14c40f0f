/*
 * Tests for the hit rules that both hit roads share: which skip networks match an address, how a
 * node's interval is looked up and defaulted, when a last hit counts as old, how the first
 * Accept-Language entry is cut, and how a session path stays within kSessionPathBytes.
 */
#include "counter/hit_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tlvx {
namespace {

// Builds a configuration whose SkipNetworks holds each text's network, in the given order; a text
// that ParseNetwork rejects fails the calling test.
TBaseConf WithSkip(std::initializer_list<const char*> networks) {
    TBaseConf conf;
    for (const char* text : networks) {
        TNetWork n;
        EXPECT_TRUE(ParseNetwork(text, n)) << text;
        conf.SkipNetworks.push_back(n);
    }
    return conf;
}

TEST(HitRules, SkipNetworksMatchOnlyWhenWrittenAsNetworkAddress) {
    const uint32_t ip = uint32_t(ParseIPv4("10.1.2.3"));
    EXPECT_FALSE(IsInSkipNetworks(ip, TBaseConf{}));
    EXPECT_TRUE(IsInSkipNetworks(ip, WithSkip({"0.0.0.0/0"})));
    EXPECT_TRUE(IsInSkipNetworks(0xFFFFFFFF, WithSkip({"0.0.0.0/0"})));
    EXPECT_TRUE(IsInSkipNetworks(ip, WithSkip({"10.1.2.3/32"})));
    EXPECT_FALSE(IsInSkipNetworks(ip + 1, WithSkip({"10.1.2.3/32"})));
    EXPECT_FALSE(IsInSkipNetworks(ip, WithSkip({"10.1.2.3/24"})));
    EXPECT_TRUE(IsInSkipNetworks(ip, WithSkip({"192.168.0.0/16", "10.1.2.0/24"})));
}

TEST(HitRules, LastConfiguredIntervalWinsAndNamesAreExact) {
    TBaseConf conf;
    conf.NodeIntervals = {{"news", 30}, {"News", 5}, {"news", 60}};
    EXPECT_EQ(60, GetConfiguredInterval("news", conf));
    EXPECT_EQ(5, GetConfiguredInterval("News", conf));
    EXPECT_EQ(-1, GetConfiguredInterval("NEWS", conf));
    EXPECT_EQ(-1, GetConfiguredInterval("", conf));
    EXPECT_EQ(720, OrDefaultInterval(-1, 720));
    EXPECT_EQ(0, OrDefaultInterval(0, 720));
    // Times are in days and intervals in minutes: 720 minutes is half a day, so a hit at 100 is
    // old at 100.6 but not at 100.4.
    EXPECT_TRUE(OlderThan(0, 720, 1));
    EXPECT_FALSE(OlderThan(100, 720, 100.4));
    EXPECT_TRUE(OlderThan(100, 720, 100.6));
}

TEST(HitRules, FirstAcceptLanguage) {
    auto first = [](const std::string& header) {
        TMapEnvironment env({{"HTTP_ACCEPT_LANGUAGE", header}});
        return GetFirstAcceptLanguage(TWebRequest(env, nullptr));
    };
    EXPECT_EQ("ru", first("ru,en;q=0.5"));
    EXPECT_EQ("en-US;q=0.8", first("en-US;q=0.8"));
    EXPECT_EQ("", first(""));
    // A first entry of 300 bytes comes back cut to its first 254.
    EXPECT_EQ(std::string(254, 'x'), first(std::string(300, 'x') + ",ru"));
}

// A session that never ends keeps a bounded tail of whole steps, its
// newest last; an older database's longer path is cut by the next hit.
TEST(HitRules, SessionPathKeepsItsLastWholeSteps) {
    EXPECT_EQ("a", ExtendedSessionPath("", "a"));
    EXPECT_EQ("a->b", ExtendedSessionPath("a", "b"));
    std::string path;
    std::vector<std::string> steps;
    for (int i = 0; i < 3000; ++i) {
        steps.push_back("page" + std::to_string(i) + std::string(size_t(i % 41), 'x'));
        path = ExtendedSessionPath(path, steps.back());
        ASSERT_LE(path.size(), kSessionPathBytes) << i;
    }
    EXPECT_GT(path.size(), kSessionPathBytes - 50);
    std::string expected = steps.back();
    // Walks back from the newest step, prepending each whole step and its arrow while the result
    // still fits the path's length.
    for (size_t i = steps.size() - 1; i-- > 0 && expected.size() + 2 + steps[i].size() <= path.size();)
        expected.insert(0, steps[i] + "->");
    EXPECT_EQ(expected, path);

    // A stored path beyond the bound keeps only its last step before the new one, and a single
    // oversized step is dropped entirely.
    const std::string old = std::string(800000, 'y') + "->z";
    EXPECT_EQ("z->n", ExtendedSessionPath(old, "n"));
    EXPECT_EQ("n", ExtendedSessionPath(std::string(800000, 'y'), "n"));
    const std::string longest(255, 'n');
    EXPECT_EQ(longest, ExtendedSessionPath(std::string(kSessionPathBytes, 'y'), longest));
}

}  // namespace
}  // namespace tlvx
