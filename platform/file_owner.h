// Who owns a file, and the names of users and groups: what the lines about
// files made by the wrong user name (a database a root shell made, the user
// an install must run as).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tlvx {

struct TFileOwner {
    uint32_t user = 0;
    uint32_t group = 0;
};

// The owner of the file or folder at path; none when it cannot be read.
std::optional<TFileOwner> OwnerOf(const std::string& path);

// The user the process acts as (its effective user).
uint32_t ProcessUser();

// The name of a local user or group (a line of /etc/passwd or /etc/group);
// "" when none has that number.
std::string UserName(uint32_t user);
std::string GroupName(uint32_t group);

}  // namespace tlvx
