#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "counter/hit_roads.h"
#include "counter/hit_rules.h"
#include "counter/visitor_cookies.h"
#include "model/ipv4.h"
#include "model/testing/counter_database.h"
#include "platform/cgi_environment.h"
#include "platform/clock.h"

namespace tlvx {
namespace {

// Moves on a second at every reading: a stage that reads the clock for
// itself stores a later time than the hit's.
class TTickingClock : public IClock {
public:
    explicit TTickingClock(double start) : next_(start) {}
    double Now() override {
        const double now = next_;
        next_ += 1.0 / 86400;
        return now;
    }
    int32_t BiasMinutes() override { return 0; }
    uint32_t TickCount() override { return 0; }

private:
    double next_;
};

class HitRoadsTest : public test::CounterDatabaseTest {
protected:
    void TearDown() override {
        SetClock(&env.clock);
        test::CounterDatabaseTest::TearDown();
    }

    // One hit at the clock's next reading; the cookies it set.
    std::vector<TWebCookie> Hit(ICounter2& counter, const std::string& query, const std::string& address,
                                double when, const std::string& cookies = "") {
        TMapEnvironment cgi;
        if (!cookies.empty()) cgi.Set("HTTP_COOKIE", cookies);
        cgi.Set("GATEWAY_INTERFACE", "CGI/1.1");
        cgi.Set("QUERY_STRING", query);
        cgi.Set("REMOTE_ADDR", address);
        cgi.Set("HTTP_REFERER", "http://outside.example/page");
        cgi.Set("HTTP_ACCEPT_LANGUAGE", "ru,en");
        const TWebRequest request(cgi, nullptr);
        std::ostringstream sink;
        TWebResponse response(sink);
        TTickingClock clock(when);
        SetClock(&clock);
        const TBaseConf conf;
        if (query.find("nocookies") != std::string::npos)
            HitWithoutCookies(request, response, counter, false, conf);
        else
            HitWithCookies(request, response, counter, false, conf);
        SetClock(&env.clock);
        return response.Cookies();
    }
};

// Every record a hit makes carries the one time the hit read, on both roads.
TEST_F(HitRoadsTest, EveryRecordOfAHitCarriesItsOneTime) {
    Ref<ICounter2> counter = Open();
    ASSERT_TRUE(counter);
    const double t1 = env.clock.now + 0.25, t2 = t1 + 0.125;

    // The roads write what the test must not hold open: each check takes its
    // collection afresh.
    const auto lastHit = [&](const char* address, const char* node) {
        return counter->GetNodes()->GetIPLastHit(uint32_t(ParseIPv4(address)), node);
    };
    const std::vector<TWebCookie> cookies = Hit(*counter, "node=news.a", "10.0.0.7", t1);
    ASSERT_EQ(cookies.size(), 5u);
    EXPECT_EQ(cookies[1].Expires, t1 + 365);  // the last-date cookie
    EXPECT_EQ(lastHit("10.0.0.7", "news.a"), t1);
    EXPECT_EQ(lastHit("10.0.0.7", ""), t1);
    EXPECT_EQ(counter->GetVisitors()->GetVisitorNodeTime("news.a", "{" + cookies[3].Value + "}"), t1);

    EXPECT_TRUE(Hit(*counter, "node=b&nocookies=1", "10.0.0.8", t2).empty());
    EXPECT_EQ(lastHit("10.0.0.8", "b"), t2);
    EXPECT_EQ(lastHit("10.0.0.8", ""), t2);
    EXPECT_EQ(counter->GetSettings().TotalHits, 2);
    EXPECT_FALSE(ErrorFlag());
}

// A session's next hit cuts the path an older program let grow to its last
// whole steps.
TEST_F(HitRoadsTest, SessionHitCutsALongPath) {
    Ref<ICounter2> counter = Open();
    ASSERT_TRUE(counter);
    const TGUID session = *StrToGuid("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    std::string old;
    for (int i = 0; i < 20000; ++i) old += (i ? "->page" : "page") + std::to_string(i);
    counter->GetPaths()->SetPath(session, old);
    Hit(*counter, "node=next", "10.0.0.7", env.clock.now + 0.25,
        WithoutBraces(counter->GetDatabaseGUIDString()) + "=" + WithoutBraces(GuidToStr(session)));
    const std::string path = counter->GetPaths()->GetPath(session);
    EXPECT_LE(path.size(), kSessionPathBytes);
    EXPECT_TRUE(path.starts_with("page")) << path.substr(0, 20);
    EXPECT_TRUE(old.ends_with("->" + path.substr(0, path.size() - 6)));
    EXPECT_TRUE(path.ends_with("page19999->next"));
    EXPECT_FALSE(ErrorFlag());
}

}  // namespace
}  // namespace tlvx
