#include "platform/lock_activity.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

namespace tlvx {
namespace {

// The marks lie in [kMarksFrom, kMarksFrom + kMarksSpan): far beyond any
// file this code writes, and below the largest offset a lock may reach.
constexpr int64_t kMarksFrom = int64_t(1) << 62;
constexpr int64_t kMarksSpan = int64_t(1) << 61;

// A position no other holder is likely to have drawn. Not secret, only
// distinct: a clash merely hides one holder while the other holds too.
int64_t DrawMarkPosition() {
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits) {
        bits = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15u ^
               uint64_t(::getpid()) << 32;
    }
    return kMarksFrom + int64_t(bits % uint64_t(kMarksSpan));
}

int RecordLock(int fd, int command, struct flock& lock) {
    int result;
    do result = ::fcntl(fd, command, &lock);
    while (result != 0 && errno == EINTR);
    return result;
}

// The marks in [from, to]: the kernel names one lock that stands in the way
// of a write lock over a range, so each answer splits its range in two.
std::vector<int64_t> ReadMarks(int fd) {
    std::vector<int64_t> marks;
    std::vector<std::pair<int64_t, int64_t>> ranges{{kMarksFrom, kMarksFrom + kMarksSpan - 1}};
    while (!ranges.empty() && marks.size() < kMaxMarksRead) {
        const auto [from, to] = ranges.back();
        ranges.pop_back();
        if (from > to) continue;
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = from;
        probe.l_len = to - from + 1;
        if (RecordLock(fd, F_OFD_GETLK, probe) != 0 || probe.l_type == F_UNLCK) continue;
        const int64_t start = std::max<int64_t>(probe.l_start, from);
        const int64_t end = probe.l_len == 0 ? to : std::min<int64_t>(probe.l_start + probe.l_len - 1, to);
        marks.push_back(start);
        ranges.push_back({from, start - 1});
        ranges.push_back({end + 1, to});
    }
    std::sort(marks.begin(), marks.end());
    return marks;
}

}  // namespace

void MarkLockHolder(int fd) {
    struct flock mark {};
    mark.l_type = F_RDLCK;
    mark.l_whence = SEEK_SET;
    mark.l_start = DrawMarkPosition();
    mark.l_len = 1;
    (void)RecordLock(fd, F_OFD_SETLK, mark);  // unmarked, the commits still show
}

TLockActivity ReadLockActivity(int fd) {
    TLockActivity activity;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return activity;
    activity.size = st.st_size;
    activity.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    activity.marks = ReadMarks(fd);
    return activity;
}

}  // namespace tlvx
