#include "model/counter_opening.h"

#include "model/counter_install.h"
#include "platform/file.h"
#include "platform/file_owner.h"
#include "platform/log_text.h"
#include "platform/program_path.h"

namespace tlvx {
namespace {

// Why the file is missing and what makes it. The console command is given
// only for an id a shell reads as one plain word: the id is the request's,
// and anyone may send one that reads as a command of its own. An id without
// a configuration block needs that block, not an install, which would make
// the file beside this program, where the other program does not look.
std::string MissingReason(const TCounterOpening& opening, std::string_view installSwitch) {
    std::string command = LogText(opening.ProgramFile) + " " + std::string(installSwitch);
    // A database the install makes as root, as written, is root's, and the
    // web server's user may then not write it.
    if (IsPlainWord(opening.ServerUser)) command = "runuser -u " + opening.ServerUser + " -- " + command;
    if (opening.Id.empty())
        return "does not exist (the request names no counter id, so the file beside the program is used); "
               "to create it run: " + command;
    const std::string id = LogId(opening.Id);
    if (opening.Lookup != TConfLookup::Loaded)
        return "does not exist (the configuration has no block for id " + id +
               ", so the file beside the program is used); to count this id, add a block for it to tlvx2.conf "
               "beside the program";
    if (IsPlainWord(opening.Id) && opening.Id.size() <= kMaxIdInLogLine)
        return "does not exist; to create it run: " + command + " " + opening.Id;
    return "does not exist; create it with the install switch and id " + id +
           " (shown escaped: no command is given for an id that is not a plain word)";
}

}  // namespace

TCounterOpening OpenCounterDatabase(const TProgramStart& start, TConfLookup lookup, const TBaseConf& conf,
                                    std::string_view id, bool readOnly) {
    TCounterOpening opening;
    opening.Lookup = lookup;
    opening.Id = std::string(id);
    const std::string programPath = start.ProgramPath();
    opening.ProgramFile = programPath;
    opening.FileName = CounterDatabasePath(programPath, lookup == TConfLookup::Loaded, conf, id);
    if (opening.FileName.empty()) return opening;
    try {
        opening.Creating = start.IsConsoleInstall() && !CounterDatabaseExists(opening.FileName);
        // Only the install road creates a database: a request for a counter
        // that is not there yet leaves no file behind.
        if (!opening.Creating && !FileSystem().Exists(opening.FileName)) {
            // Looked up only for the line on a missing database: a name
            // lookup reads the user database, which no served hit needs.
            if (ProcessUser() != 0) opening.ServerUser = UserName(ProcessUser());
            return opening;
        }
    } catch (const EPlatformError& e) {
        // Neither there nor missing as far as we can tell (a directory that
        // may not be searched, a loop of links).
        opening.State = TCounterOpenState::Unchecked;
        opening.Failure = e.what();
        return opening;
    }
    opening.Failure =
        opening.Creating
            ? CreateCounterDatabase(opening.FileName, start.DefSkin(), opening.Counter)
            : TryOpenCounter2(opening.FileName, opening.Counter, TSkinStreams{}, readOnly, &opening.NotADatabase);
    opening.State = opening.Counter ? TCounterOpenState::Opened : TCounterOpenState::Unopened;
    return opening;
}

std::string NoDatabaseLine(std::string_view prefix, const TCounterOpening& opening,
                           std::string_view installSwitch) {
    std::string why;
    switch (opening.State) {
        case TCounterOpenState::Opened:
            return "";
        case TCounterOpenState::Missing:
            if (opening.Lookup == TConfLookup::Unusable) return "";
            if (opening.FileName.empty())
                return std::string(prefix) + "the configuration block of id " + LogId(opening.Id) +
                       " names no counter database (its DataBaseName is empty)";
            why = MissingReason(opening, installSwitch);
            break;
        case TCounterOpenState::Unchecked:
            why = "could not be checked: " + LogText(opening.Failure);
            break;
        case TCounterOpenState::Unopened:
            why = "could not be opened: " + LogText(opening.Failure);
            break;
    }
    return std::string(prefix) + "the counter database " + LogText(opening.FileName) + " " + why;
}

}  // namespace tlvx
