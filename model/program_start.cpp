/*
 * Gathers what a run needs before it serves a request: the command line, the program's directory,
 * and whether this is the console install. Only an install run loads the default skin.
 * ReleaseCounterDatabase drops the counter reference and turns any exception into a warning line.
 */
#include "model/program_start.h"

#include "platform/error_line.h"
#include "platform/program_path.h"
#include "raster/default_skin.h"

namespace tlvx {

TProgramStart::TProgramStart(std::vector<std::string> args, std::string_view name, const ICgiEnvironment& env)
    : args_(std::move(args)) {
    // args_[0] must exist, because ProgramDirectory here and ProgramPath later both read it.
    if (args_.empty()) args_.emplace_back(name);
    programDir_ = ProgramDirectory(args_[0]);
    consoleInstall_ = tlvx::IsConsoleInstall(args_, env);
    // A request does not pay for drawing pictures only a new database takes.
    if (consoleInstall_) LoadDefaultSkin(defSkin_);
}

std::string TProgramStart::ProgramPath() const { return tlvx::ProgramPath(args_[0]); }

void ReleaseCounterDatabase(Ref<ICounter2>& counter) noexcept {
    try {
        counter.reset();
    } catch (...) {
        WriteErrorLine("warning: the counter database could not be released");
    }
}

}  // namespace tlvx
