#include "platform/file_owner.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>

#include <map>

namespace tlvx {
namespace {

// The names read from the files agree with the system's own lookups for
// every local account (the first name of a number, as the lookups give it).
TEST(FileOwner, NamesAgreeWithTheSystemsLookups) {
    std::map<uint32_t, std::string> users, groups;
    ::setpwent();
    while (const passwd* entry = ::getpwent()) users.emplace(entry->pw_uid, entry->pw_name);
    ::endpwent();
    ::setgrent();
    while (const group* entry = ::getgrent()) groups.emplace(entry->gr_gid, entry->gr_name);
    ::endgrent();
    ASSERT_FALSE(users.empty());
    for (const auto& [id, name] : users) EXPECT_EQ(UserName(id), name) << id;
    for (const auto& [id, name] : groups) EXPECT_EQ(GroupName(id), name) << id;
    EXPECT_EQ(UserName(4000000000u), "");
    EXPECT_EQ(GroupName(4000000000u), "");
}

}  // namespace
}  // namespace tlvx
