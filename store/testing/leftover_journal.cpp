/*
 * Tells a test whether a killed commit left its journal beside a database, reading the whole
 * journal through the installed file system.
 */
#include "store/testing/leftover_journal.h"

#include "platform/file.h"
#include "store/journaled_file.h"

namespace tlvx::test {

bool HasLeftoverJournal(const std::string& path) {
    const std::string journal = JournalPathOf(ExpandFileName(path));
    IFileSystem& fs = FileSystem();
    if (!fs.Exists(journal)) return false;
    auto j = fs.Open(journal, TFileAccess::Read, TDisposition::OpenExisting, TFileOptions{false, false, false, 0});
    const std::string idle("TLVX-JOURNAL-0\0\0", 16);
    std::string bytes(size_t(j->Size()), '\0');
    // A short read trims the buffer, so only the bytes actually read are compared.
    bytes.resize(j->ReadAt(bytes.data(), bytes.size(), 0));
    return !bytes.empty() && bytes != idle;
}

}  // namespace tlvx::test
