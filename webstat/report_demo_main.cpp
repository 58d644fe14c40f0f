// tlvx_demo_history PATH: a counter database with 40 days of synthetic
// history ending now, made through the counter's hit road with the clock set
// to each hit's time, so that every report page has something to show.
// scripts/serve uses it for its second demo counter.
#include <exception>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/error_line.h"
#include "webstat/testing/report_fixtures.h"

int main(int argc, char** argv) {
    tlvx::SetErrorLineProgram("tlvx_demo_history");
    if (argc != 2) {
        tlvx::WriteErrorLine("usage: tlvx_demo_history PATH");
        return 2;
    }
    if (std::filesystem::exists(argv[1])) {
        tlvx::WriteErrorLine(std::string("error: ") + argv[1] + " exists already");
        return 1;
    }
    try {
        const double now = tlvx::Clock().Now();
        tlvx::test::BuildFixtureDatabase(tlvx::test::TReportFixture::FortyDays, argv[1], now, false);
    } catch (const std::exception& e) {
        tlvx::WriteErrorLine(std::string("error: ") + e.what());
        return 1;
    }
    return 0;
}
