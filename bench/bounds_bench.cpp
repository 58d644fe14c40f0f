// What the visitor list and a long session cost as a database grows: both
// should be bounded by what they show and keep, not by what the database
// has gathered.
//
//   bench_bounds [--dir PATH] [--runs N]
//
// 1. The visitors page of 90 days with the 100 most active ("show=100"), and
//    the same ordered by address (which reads every visitor's address), as
//    one whole report process on databases of 2,000, 15,000 and 20,000 visitors
//    without cookies, one hit each over 90 days, made through the counter
//    program's hit road (bench/counter_road.h) for a fixed day and kept in
//    --dir (default /tmp) for the next run. The report runs at 18:00 of that
//    day (its clocked build). Each row: the page's bytes, the process's peak
//    memory (its peak RSS, from the kernel) and its time, medians of --runs
//    (default 5) processes.
// 2. One session of 3,000 hits that replays its cookies, on two 40-byte page
//    names by turns, 10 seconds apart, on a fresh database: the file's size
//    after the 300th hit and after the 3,000th, and the path it keeps.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_args.h"
#include "bench/counter_road.h"
#include "model/counter2.h"
#include "model/path_collection.h"
#include "platform/clock.h"
#include "platform/testing/file_clock.h"
#include "platform/testing/run_program.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/web_server.h"

using namespace tlvx;

namespace {

struct TOptions {
    std::string dir = "/tmp";
    int runs = 5;
};

TOptions ParseOptions(int argc, char** argv) {
    using namespace tlvx::bench;
    TOptions o;
    ParseBenchArgs(argc, argv, "bench_bounds [--dir PATH] [--runs N]",
                   {TextOption("--dir", o.dir), NumberOption("--runs", o.runs, 1)});
    return o;
}

// The day the kept databases are made for: a kept one stays valid.
const double kCrowdDay = EncodeDateTime(2026, 12, 8);

// The programs' folder: the configuration, the report program and its clock.
class TProgramFolder {
public:
    TProgramFolder() { std::filesystem::copy_file(TLVX_TLVXSTAT_CLOCKED, dir_.File("tlvxstat")); }

    // The counter program's path (the hit road runs in this process).
    std::string Counter() const { return dir_.File("tlvxcount"); }
    std::string Report() const { return dir_.File("tlvxstat"); }
    std::string ClockFile() const { return dir_.File("clock"); }
    std::string File(const std::string& name) const { return dir_.File(name); }

    // One block per (id, database).
    void WriteConf(const std::vector<std::pair<std::string, std::string>>& bases) const {
        std::string conf;
        for (const auto& [id, path] : bases) conf += "<Base:" + id + ">\nDataBaseName=" + path + "\n</Base>\n";
        test::WriteWholeFile(dir_.File("tlvx2.conf"), conf);
    }

private:
    TTestTempDir dir_;
};

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The database of count visitors in the kept folder, made when missing.
std::string CrowdDatabase(const TProgramFolder& programs, const std::string& keptDir, int count) {
    const std::string path = keptDir + "/tlvx_bench_bounds_" + std::to_string(count) + ".orv";
    if (std::filesystem::exists(path)) return path;
    // Made beside the programs (with its journal and gate), then copied.
    const std::string building = programs.File("crowd.orv");
    std::filesystem::remove(building);
    programs.WriteConf({{"crowd", building}});
    const double t0 = Seconds();
    bench::BuildCrowd(programs.Counter(), "crowd", count, kCrowdDay);
    std::filesystem::copy_file(building, path + ".part");
    std::filesystem::rename(path + ".part", path);
    std::printf("made %s through the hit road in %.0f s\n", path.c_str(), Seconds() - t0);
    return path;
}

struct TPageFigures {
    size_t Bytes = 0;
    double PeakMb = 0, Ms = 0;
};

TPageFigures MeasurePage(const TProgramFolder& programs, const std::string& query, int runs) {
    test::WriteClockFile(programs.ClockFile(), kCrowdDay + 18.0 / 24, 0);
    const std::vector<std::string> env = {"GATEWAY_INTERFACE=CGI/1.1", "REQUEST_METHOD=GET",
                                          "QUERY_STRING=" + query, "SCRIPT_NAME=/cgi-bin/tlvxstat",
                                          "HTTP_HOST=www.example.com", "REMOTE_ADDR=127.0.0.1",
                                          std::string(test::kClockFileVariable) + "=" + programs.ClockFile()};
    std::vector<double> peaks, times;
    TPageFigures figures;
    for (int r = 0; r < runs; ++r) {
        const double t0 = Seconds();
        const test::TProgramRun run = test::RunProgram({programs.Report()}, env);
        times.push_back((Seconds() - t0) * 1e3);
        if (run.ExitCode != 0 || run.Out.find("Status: 200") == std::string::npos ||
            run.Out.find("The site visitors") == std::string::npos) {
            std::fprintf(stderr, "%s failed: %s\n", query.c_str(), run.Err.c_str());
            std::exit(1);
        }
        figures.Bytes = run.Out.size();
        peaks.push_back(double(run.PeakKilobytes) / 1024);
    }
    figures.PeakMb = Median(peaks);
    figures.Ms = Median(times);
    return figures;
}

// One kept database of the visitor list and its counter id.
struct TCrowd {
    int Visitors = 0;
    std::string Id, Path;
};

void VisitorPages(const TProgramFolder& programs, const TOptions& o) {
    std::vector<TCrowd> crowds;
    std::vector<std::pair<std::string, std::string>> bases;
    // 15,000 visitors make a database under the 32 MB that a report copies
    // into its memory (store/snapshot_file.h), 20,000 one over it.
    for (int count : {2000, 15000, 20000}) {
        TCrowd crowd{count, "v", CrowdDatabase(programs, o.dir, count)};
        crowd.Id += std::to_string(count);
        bases.emplace_back(crowd.Id, crowd.Path);
        crowds.push_back(std::move(crowd));
    }
    programs.WriteConf(bases);

    std::printf("\n1. the visitors page of 90 days, one report process, medians of %d\n", o.runs);
    std::printf("%-10s %-6s %12s %12s %12s %10s\n", "visitors", "sort", "database MB", "page bytes", "peak MB",
                "ms");
    for (const TCrowd& crowd : crowds)
        for (const std::string sort : {"5", "1"}) {
            const std::string query = "id=" + crowd.Id + "&page=visitors&period=90&show=100&sort=" + sort;
            const TPageFigures f = MeasurePage(programs, query, o.runs);
            std::printf("%-10d %-6s %12.1f %12zu %12.1f %10.0f\n", crowd.Visitors, sort.c_str(),
                        double(std::filesystem::file_size(crowd.Path)) / 1e6, f.Bytes, f.PeakMb, f.Ms);
            std::fflush(stdout);
        }
}

void LongSession(const TProgramFolder& programs) {
    const std::string path = programs.File("session.orv");
    programs.WriteConf({{"session", path}});
    TSettableClock clock(kCrowdDay + 8.0 / 24);
    SetClock(&clock);
    bench::InstallCounter(programs.Counter(), "session");
    const std::string pages[2] = {"first-page" + std::string(30, 'a'), "other-page" + std::string(30, 'b')};
    std::string cookies;
    uintmax_t at300 = 0;
    const double t0 = Seconds();
    for (int hit = 1; hit <= 3000; ++hit) {
        clock.now += 10.0 / 86400;
        cookies = bench::CounterHit(programs.Counter(), "session", pages[hit % 2], "10.1.2.3", cookies);
        if (hit == 300) at300 = std::filesystem::file_size(path);
    }
    SetClock(nullptr);
    const uintmax_t at3000 = std::filesystem::file_size(path);
    size_t pathBytes = 0;
    {
        Ref<ICounter2> counter;
        OpenCounter2(path, counter, TSkinStreams{}, true, "");
        for (const TPathCount& line : counter->GetPaths()->GetPathStatistics())
            pathBytes = std::max(pathBytes, line.Path.size());
    }
    std::printf("\n2. one session of 3,000 hits on two 40-byte pages (%.0f s)\n", Seconds() - t0);
    std::printf("%-14s %14s %14s %12s %12s\n", "", "after 300", "after 3,000", "growth KB", "path bytes");
    std::printf("%-14s %14ju %14ju %12.1f %12zu\n", "database bytes", at300, at3000,
                double(at3000 - at300) / 1024, pathBytes);
}

}  // namespace

int main(int argc, char** argv) {
    const TOptions o = ParseOptions(argc, argv);
    const TProgramFolder programs;
    VisitorPages(programs, o);
    LongSession(programs);
    return 0;
}
