#include "platform/file_owner.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace tlvx {

std::optional<TFileOwner> OwnerOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return TFileOwner{uint32_t(st.st_uid), uint32_t(st.st_gid)};
}

uint32_t ProcessUser() { return uint32_t(::geteuid()); }

// getpwuid_r and getgrgid_r: the plain lookups share one static entry per
// process, and a line may name a user and a group.
std::string UserName(uint32_t user) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid_t(user), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return "";
    return found->pw_name;
}

std::string GroupName(uint32_t group) {
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(gid_t(group), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return "";
    return found->gr_name;
}

}  // namespace tlvx
