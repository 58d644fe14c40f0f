// Whether a commit left its journal behind, for tests that kill one.
#pragma once

#include <string>

namespace tlvx::test {

// A journal beside the database at path that is neither empty nor idle (the
// 16 bytes "TLVX-JOURNAL-0" and zeros): a commit that may need rolling back.
// Read through the installed file system.
bool HasLeftoverJournal(const std::string& path);

}  // namespace tlvx::test
