/*
 * Runs the report program inside the test process as a CGI request against a scratch site, with no
 * web server. TReportSite lays out the directories, database copies, images and configuration. Get
 * builds a GET environment, adds the caller's extra variables and swaps in a settable clock for
 * the run. RunReportInProcess drives the main module through RunCgi, and ParseCgiReply splits the
 * captured output into status, headers and body.
 */
#include "webstat/testing/report_site.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "model/error_notes.h"
#include "platform/text.h"
#include "platform/cgi_run.h"
#include "platform/clock.h"
#include "platform/testing/error_line_capture.h"
#include "platform/testing/fixed_sources.h"
#include "webstat/main_module.h"
#include "webstat/static_images.h"

namespace tlvx::test {
namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // The stream state is checked after the write, so a failed open or a failed write throws.
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

// Header names are matched with SameText and the first match wins. A missing header yields "", the
// same as an empty value.
std::string TReportAnswer::Header(const std::string& name) const {
    for (const auto& [n, v] : Headers)
        if (SameText(n, name)) return v;
    return "";
}

TReportAnswer ParseCgiReply(std::string out) {
    TReportAnswer answer;
    answer.Out = out;
    // Output with no blank line is all body and keeps the default Status. Otherwise Status starts
    // at 200.
    const size_t end = out.find("\r\n\r\n");
    if (end == std::string::npos) {
        answer.Body = std::move(out);
        return answer;
    }
    answer.Status = 200;
    answer.Body = out.substr(end + 4);
    for (size_t pos = 0; pos < end;) {
        // The search always stops at or before end, because the blank line itself begins with
        // "\r\n". Lines without a colon are skipped.
        size_t next = out.find("\r\n", pos);
        const std::string line = out.substr(pos, next - pos);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ') ++v;
            answer.Headers.emplace_back(line.substr(0, colon), line.substr(v));
        }
        pos = next + 2;
    }
    if (const std::string status = answer.Header("Status"); !status.empty())
        answer.Status = std::stoi(status.substr(0, 3));
    return answer;
}

TMapEnvironment ReportRequestEnvironment(const std::string& query) {
    TMapEnvironment env;
    env.Set("GATEWAY_INTERFACE", "CGI/1.1");
    env.Set("REQUEST_METHOD", "GET");
    env.Set("QUERY_STRING", query);
    env.Set("SCRIPT_NAME", "/cgi-bin/tlvxstat");
    env.Set("HTTP_HOST", std::string(kFixtureHost));
    env.Set("REMOTE_ADDR", "127.0.0.1");
    return env;
}

TReportAnswer RunReportInProcess(const std::vector<std::string>& args, const ICgiEnvironment& env) {
    // A fresh process: no notes from an earlier run.
    ResetErrorNotes();
    std::ostringstream out;
    // The program's warnings and the runner's own lines, as the process
    // would write them to standard error.
    TErrorLineCapture err;
    TMainM module(args, out, env);
    std::istringstream noBody;
    const int status = RunCgi([&module](const TWebRequest& r, TWebResponse& w) { module.MainItemAction(r, w); },
                              env, &noBody, out);
    TReportAnswer answer = ParseCgiReply(out.str());
    // A nonzero result from RunCgi wins; otherwise the module's own exit status is reported.
    answer.ExitCode = status != 0 ? status : module.ExitStatus();
    answer.Err = err.Text();
    return answer;
}

TReportSite::TReportSite(TReportFixture fixture) : TReportSite(FixtureDatabase(fixture)) {}

TReportSite::TReportSite(const std::string& databaseFile) {
    namespace fs = std::filesystem;
    fs::create_directories(Dir() + "/cgi-bin");
    fs::create_directories(Images());
    fs::copy_file(databaseFile, Database());
    // The database is copied to both its configured place and the default place.
    fs::copy_file(databaseFile, DefaultDatabase());
    WriteStaticImages(Images());
    WriteConf(StandardConf());
}

std::string TReportSite::StandardConf() const {
    return "HostInterval=720\n"
           "<Base:site>\n"
           "DataBaseName=" + Database() + "\n"
           "ImagesDirectory=" + Images() + "\n"
           "SiteName=<b>Test site</b>\n"
           "SiteURL=www.mysite.example,The test site\n"
           "WebMasterMail=webmaster@mysite.example,Webmaster\n"
           "ShowServerTime=1\n"
           "</Base>\n";
}

void TReportSite::WriteConf(const std::string& text) const { WriteFile(ConfFile(), text); }

TReportAnswer TReportSite::Get(const std::string& query, const std::map<std::string, std::string>& extra) const {
    TMapEnvironment env = ReportRequestEnvironment(query);
    for (const auto& [name, value] : extra) env.Set(name, value);
    // The settable clock replaces the global one only for this run. The previous clock is restored
    // on both the normal and the exception path, so later code never sees the test clock.
    TSettableClock clock(now_, bias_);
    IClock* previous = &Clock();
    SetClock(&clock);
    TReportAnswer answer;
    try {
        answer = RunReportInProcess({Program()}, env);
    } catch (...) {
        SetClock(previous);
        throw;
    }
    SetClock(previous);
    return answer;
}

std::string FileBytes(const std::string& path) {
    // Opening at the end lets tellg give the size. An unopenable file returns "", and resize to
    // gcount drops any bytes the read did not fill.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return "";
    std::string bytes(size_t(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

}  // namespace tlvx::test
