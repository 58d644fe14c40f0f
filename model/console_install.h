// The console install road of both programs: "tlvxcount -INSTALL ID" and
// "tlvxstat -install ID", the switch in any letter case.
#pragma once

#include <ostream>
#include <string_view>

#include "model/program_start.h"

namespace tlvx {

// What a program's install road prints on the console: the line for a
// database that is there now, the line for one that is not, and what ends
// either.
struct TInstallLines {
    std::string_view Done;
    std::string_view Failed;
    std::string_view End;
};

// The console install road: the database of the id the command line names
// (start.InstallId(), found through the configuration beside the program as
// a request finds it) is created with the default skin, or opened as it is
// when it is there (read-only when readOnly), and let go; the creation was
// committed as it opened. Then the console gets lines.Done or lines.Failed
// and lines.End, and standard error one line that names the file and says
// what became of it or why it is not there. Returns the exit status: 0 when
// the database is there, 1 when not.
int RunConsoleInstall(const TProgramStart& start, std::ostream& console, const TInstallLines& lines, bool readOnly);

}  // namespace tlvx
