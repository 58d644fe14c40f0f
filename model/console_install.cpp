#include "model/console_install.h"

#include <filesystem>
#include <optional>

#include "model/counter_opening.h"
#include "platform/error_line.h"
#include "platform/file.h"
#include "platform/file_owner.h"
#include "platform/log_text.h"
#include "platform/share_gate.h"
#include "store/journaled_file.h"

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

// What to do about a database a root shell's install left root's in a folder
// that belongs to another user (the web server's, as the install steps give
// it): a hit of that user could neither write the database nor make its
// journal's files. "" in any other case.
std::string RootOwnedNote(const TProgramStart& start, const TCounterOpening& opening) {
    if (ProcessUser() != 0) return "";
    const std::string file = ExpandFileName(opening.FileName);
    const std::string folder = std::filesystem::path(file).parent_path().string();
    const std::optional<TFileOwner> database = OwnerOf(file), keeper = OwnerOf(folder);
    if (!database || !keeper || database->user != 0 || keeper->user == 0) return "";
    const std::string user = UserName(keeper->user), group = GroupName(keeper->group);
    const std::string owner = (user.empty() ? std::to_string(keeper->user) : user) + ":" +
                              (group.empty() ? std::to_string(keeper->group) : group);
    std::string files = LogText(file);
    for (const std::string& beside : {JournalPathOf(file), GatePathOf(file)})
        if (FileSystem().Exists(beside)) files.append(" ").append(LogText(beside));
    std::string note = "; it belongs to root, and the web server's user may not be able to write it: give it to "
                       "the folder's owner with chown " + owner + " " + files;
    if (IsPlainWord(user) && IsPlainWord(opening.Id))
        note += " (an install run as that user makes it so: runuser -u " + user + " -- " +
                LogText(start.ProgramPath()) + " " + start.Args()[1] + " " + opening.Id + ")";
    return note;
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
    WriteErrorLine(InstallLine(opening, done) + (done ? RootOwnedNote(start, opening) : ""));
    return done ? 0 : 1;
}

}  // namespace tlvx
