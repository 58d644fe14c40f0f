#include "platform/file_owner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string_view>

#include "platform/whole_file.h"

namespace tlvx {
namespace {

// The name field of the line of an /etc/passwd or /etc/group style file
// whose third field is id; "" when none is. The files are read, not asked
// of the system's name service: the counter program is linked statically,
// and a static program that asks it loads the service's shared libraries
// of whatever C library is installed then, which may no longer be the one
// it was built with. The names these lines need (the web server's user,
// the owner of a data folder) are local accounts.
std::string NameInTable(const char* path, uint32_t id) {
    const std::optional<std::string> table = ReadRegularFile(path, size_t(16) << 20);
    if (!table) return "";
    std::string_view rest = *table;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const size_t first = line.find(':');
        const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        const size_t third = second == std::string_view::npos ? second : line.find(':', second + 1);
        if (third == std::string_view::npos || first == 0) continue;
        const std::string_view field = line.substr(second + 1, third - second - 1);
        uint32_t value = 0;
        const auto [stop, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        if (error == std::errc{} && stop == field.data() + field.size() && !field.empty() && value == id)
            return std::string(line.substr(0, first));
    }
    return "";
}

}  // namespace

std::optional<TFileOwner> OwnerOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return TFileOwner{uint32_t(st.st_uid), uint32_t(st.st_gid)};
}

uint32_t ProcessUser() { return uint32_t(::geteuid()); }

std::string UserName(uint32_t user) { return NameInTable("/etc/passwd", user); }

std::string GroupName(uint32_t group) { return NameInTable("/etc/group", group); }

}  // namespace tlvx
