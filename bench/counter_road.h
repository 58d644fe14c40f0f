// The counter program's request road run inside a benchmark's process, as
// the benchmarks grow their databases: the program's own module on a CGI
// request, under the process clock (a settable one puts each hit on its
// day), each hit committed durably as the program commits it. Thousands of
// hits take seconds instead of the minutes as many processes would.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "counter/main_module.h"
#include "model/error_notes.h"
#include "platform/cgi_environment.h"
#include "platform/cgi_run.h"
#include "platform/clock.h"
#include "platform/testing/error_line_capture.h"
#include "platform/testing/fixed_sources.h"

namespace tlvx::bench {

inline constexpr const char* kBrowserAgent = "Mozilla/5.0 (X11; Linux x86_64)";

// The CGI variables of a counter request from a browser.
inline std::vector<std::pair<std::string, std::string>> CounterVariables(const std::string& query) {
    return {{"GATEWAY_INTERFACE", "CGI/1.1"},      {"REQUEST_METHOD", "GET"},
            {"QUERY_STRING", query},               {"REMOTE_ADDR", "127.0.0.1"},
            {"SERVER_PROTOCOL", "HTTP/1.1"},       {"SCRIPT_NAME", "/cgi-bin/tlvxcount"},
            {"HTTP_USER_AGENT", kBrowserAgent},    {"HTTP_ACCEPT_LANGUAGE", "en,ru;q=0.5"},
            {"HTTP_REFERER", "http://www.example.com/index.html"}, {"PATH", "/usr/bin:/bin"}};
}

// One hit on counter id at node, from address, sending cookieHeader ("" for
// a browser without cookies); the Cookie header that sends back what the
// answer set. program is the counter program's path (its folder holds the
// configuration). Raises when the hit wrote an error line.
inline std::string CounterHit(const std::string& program, const std::string& id, const std::string& node,
                              const std::string& address, const std::string& cookieHeader = "") {
    ResetErrorNotes();
    TMapEnvironment env;
    for (const auto& [name, value] : CounterVariables("id=" + id + "&node=" + node)) env.Set(name, value);
    env.Set("REMOTE_ADDR", address);
    if (!cookieHeader.empty()) env.Set("HTTP_COOKIE", cookieHeader);
    std::ostringstream out;
    test::TErrorLineCapture err;
    TMain module({program}, out, env);
    RunCgi([&](const TWebRequest& r, TWebResponse& w) { module.MainMainActionAction(r, w); }, env, nullptr, out);
    if (!err.Text().empty()) throw std::runtime_error("counter hit: " + err.Text());
    std::string cookies;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line) && line != "\r";)
        if (line.starts_with("Set-Cookie: "))
            cookies += (cookies.empty() ? "" : "; ") + line.substr(12, line.find(';') - 12);
    return cookies;
}

// Creates the database of counter id as the counter program's install does,
// at the process clock's time.
inline void InstallCounter(const std::string& program, const std::string& id) {
    const TMapEnvironment console;
    std::ostringstream out;
    TMain install({program, "-INSTALL", id}, out, console);
    RunCgi([&](const TWebRequest& r, TWebResponse& w) { install.MainMainActionAction(r, w); }, console, nullptr,
           out);
    if (out.str().find("successfully") == std::string::npos) throw std::runtime_error("install failed: " + out.str());
}

// visitors visitors without cookies, one hit each on node "main" from an
// address of its own, spread over the 90 days up to today (a day number)
// before 17:00; the database of counter id installed on the first of them,
// so that the report offers the 90 days.
inline void BuildCrowd(const std::string& program, const std::string& id, int visitors, double today) {
    TSettableClock clock(today - 89);
    SetClock(&clock);
    InstallCounter(program, id);
    for (int v = 0; v < visitors; ++v) {
        clock.now = today - 89 + v % 90 + (v % 997) / 1440.0;
        const uint32_t a = 0x0A000000u + uint32_t(v) * 2654435761u % 0x00FFFFFFu;
        CounterHit(program, id, "main",
                   std::to_string(a >> 24) + "." + std::to_string(a >> 16 & 255) + "." +
                       std::to_string(a >> 8 & 255) + "." + std::to_string(a & 255));
    }
    SetClock(nullptr);
}

}  // namespace tlvx::bench
