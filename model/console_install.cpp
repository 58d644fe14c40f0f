#include "model/console_install.h"

#include "model/counter_opening.h"
#include "platform/error_line.h"
#include "platform/log_text.h"

namespace tlvx {
namespace {

// Why the install took the file beside the program ("" when the
// configuration named the file), to end its line.
std::string InstallFileChoice(const TCounterOpening& opening) {
    const std::string beside = "; it is the file beside the program, since ";
    if (opening.Id.empty()) return beside + "no counter id was given";
    switch (opening.Lookup) {
        case TConfLookup::Loaded:
            return "";
        case TConfLookup::Unusable:
            return beside + "the configuration could not be read";
        case TConfLookup::NoFile:
        case TConfLookup::NoBlock:
            break;
    }
    return beside + "the configuration has no block for id " + LogText(opening.Id, kMaxIdInLogLine);
}

// The install's line on standard error: the file and what became of it, or
// why it is not there.
std::string InstallLine(const TCounterOpening& opening, bool done) {
    const std::string file = LogText(opening.FileName), failure = LogText(opening.Failure);
    std::string line;
    if (done)
        line = opening.Creating ? "install: created the counter database " + file
                                : "install: the counter database " + file + " is there already and was left as it was";
    else if (opening.FileName.empty())
        return "error: install: the configuration block of id " + LogText(opening.Id, kMaxIdInLogLine) +
               " names no counter database (its DataBaseName is empty)";
    else if (opening.State == TCounterOpenState::Unchecked)
        line = "error: install: the counter database " + file + " could not be checked: " + failure;
    else if (opening.NotADatabase)
        line = "error: install: " + file + " exists and is not a counter database (" + failure +
               "); move it away and run the install again";
    else if (!opening.Creating)
        line = "error: install: the counter database " + file + " is there but could not be opened: " + failure;
    else
        line = "error: install: the counter database " + file + " was not created: " + failure;
    return line + InstallFileChoice(opening);
}

}  // namespace

int RunConsoleInstall(const TProgramStart& start, std::ostream& console, const TInstallLines& lines, bool readOnly) {
    const std::string id = start.InstallId();
    TBaseConf conf;
    const TConfLookup lookup = LoadConfBlock(start.ProgramDir() + "tlvx2.conf", id, conf);
    TCounterOpening opening = OpenCounterDatabase(start, lookup, conf, id, readOnly);
    const bool done = bool(opening.Counter);
    ReleaseCounterDatabase(opening.Counter);
    console << (done ? lines.Done : lines.Failed) << lines.End;
    console.flush();
    WriteErrorLine(InstallLine(opening, done));
    return done ? 0 : 1;
}

}  // namespace tlvx
