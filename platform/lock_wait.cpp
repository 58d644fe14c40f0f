#include "platform/lock_wait.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/file.h"
#include "platform/lock_activity.h"
#include "platform/path_names.h"

namespace tlvx {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The signal that ends a wait. A real-time signal, so that it cannot clash
// with what a program or a test harness does with SIGALRM.
int WakeSignal() { return SIGRTMIN + 4; }

extern "C" void IgnoreWake(int) {}

// Installed once, without SA_RESTART, so that the signal makes a blocked
// flock return EINTR instead of resuming it. It replaces an ignoring
// disposition inherited from the web server as well.
void InstallWakeHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = IgnoreWake;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(WakeSignal(), &action, nullptr);
    });
}

// The wake signal let through to this thread while it waits. A CGI program
// inherits its signal mask from the server that starts it; with the signal
// blocked, the wait could not be ended and outlived its ceiling. The mask
// is put back afterwards, and a wake that came too late for the wait is
// taken off the thread rather than left pending.
class TWakeLetThrough {
public:
    TWakeLetThrough() {
        sigset_t wake;
        sigemptyset(&wake);
        sigaddset(&wake, WakeSignal());
        pthread_sigmask(SIG_UNBLOCK, &wake, &old_);
    }
    ~TWakeLetThrough() {
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
        if (!sigismember(&old_, WakeSignal())) return;
        sigset_t wake;
        sigemptyset(&wake);
        sigaddset(&wake, WakeSignal());
        const timespec none{};
        while (sigtimedwait(&wake, nullptr, &none) > 0) {
        }
    }
    TWakeLetThrough(const TWakeLetThrough&) = delete;
    TWakeLetThrough& operator=(const TWakeLetThrough&) = delete;

private:
    sigset_t old_;
};

int TryOnce(int fd, int op) {
    for (;;) {
        if (::flock(fd, op | LOCK_NB) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

// Whether the path names another file than fd's. The watch only reads,
// and a check that cannot be made leaves it watching fd's own line: the
// waiter, once it holds the lock, makes the same check and says its failure.
bool RenamedOver(int fd, const std::string& path) {
    try {
        return PathNamesOf(fd, path) == TPathNames::AnotherFile;
    } catch (const EPlatformError&) {
        return false;
    }
}

// The line of the database the path names now: of fd while the path still
// names its file, else of the file there now, opened for the reading only.
TLockActivity ReadLineActivity(int fd, const std::string& path) {
    if (RenamedOver(fd, path)) {
        int now;
        do now = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        while (now < 0 && errno == EINTR);
        if (now >= 0) {
            TLockActivity activity = ReadLockActivity(now);
            ::close(now);  // holds no lock: closing drops nothing of anyone's
            return activity;
        }
    }
    return ReadLockActivity(fd);
}

// Often enough to notice a stall soon after its bound, rarely enough that a
// line of waiting requests costs the machine nothing to speak of.
milliseconds PollInterval(const TLockPatience& patience) {
    return milliseconds(std::clamp(patience.stallMs / 10, 5, 100));
}

// The second thread of a wait in the kernel's line: checks the line's
// progress every little while and, once the wait has to give up, signals the
// waiting thread, and again every few milliseconds in case the first signal
// came just before the thread entered flock.
class TLineWatch {
public:
    TLineWatch(TRequestWait& wait, int fileFd, const std::string& path)
        : wait_(wait), fileFd_(fileFd), path_(path), waiter_(::gettid()) {
        thread_ = std::thread([this] { Watch(); });
    }
    ~TLineWatch() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    TLineWatch(const TLineWatch&) = delete;
    TLineWatch& operator=(const TLineWatch&) = delete;

    // Stalled or Ceiling once the wait has to give up; Held until then.
    TLockWaitEnd Verdict() {
        std::lock_guard<std::mutex> lock(mutex_);
        return verdict_;
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_ && verdict_ == TLockWaitEnd::Held) {
            wake_.wait_for(lock, PollInterval(wait_.Patience()));
            if (done_) return;
            lock.unlock();
            const TLockWaitEnd verdict = wait_.Check(fileFd_, path_);
            lock.lock();
            verdict_ = verdict;
        }
        while (!done_) {
            ::tgkill(::getpid(), waiter_, WakeSignal());
            wake_.wait_for(lock, milliseconds(5));
        }
    }

    TRequestWait& wait_;
    const int fileFd_;
    const std::string& path_;
    const pid_t waiter_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    TLockWaitEnd verdict_ = TLockWaitEnd::Held;
    std::thread thread_;
};

// The tasks of the whole machine: the count of /proc/loadavg
// ("0.52 0.58 0.59 2/431 8841"), since sysinfo(2) gives it in 16 bits only;
// sysinfo's where /proc is missing.
uint64_t MachineTasks() {
    char text[128] = {};
    int fd;
    do fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        const char* slash = n > 0 ? std::strchr(text, '/') : nullptr;
        if (slash && std::isdigit(static_cast<unsigned char>(slash[1]))) return std::strtoull(slash + 1, nullptr, 10);
    }
    struct sysinfo machine {};
    return ::sysinfo(&machine) == 0 ? machine.procs : UINT64_MAX;
}

// A second thread is a second task against the user's limit of processes
// (RLIMIT_NPROC, which shared hosts set per user), so that a line of waiters
// with a watch each meets the limit at half its length. The thread is used
// only where the limit is out of reach: none, or at least twice the tasks
// of the whole machine, which the user's own cannot outnumber.
bool WatchThreadAffordable() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    const uint64_t tasks = MachineTasks();
    return tasks <= UINT64_MAX / 2 && uint64_t(limit.rlim_cur) >= 2 * tasks;
}

// Blocked in the kernel's line, watched from a second thread; nullopt when
// the thread cannot be made.
std::optional<TLockWaitResult> WaitInLine(int fd, int op, TRequestWait& wait, int fileFd,
                                          const std::string& path) {
    InstallWakeHandler();
    TWakeLetThrough letThrough;  // outlives the watch: no wake comes after it
    std::unique_ptr<TLineWatch> watch;
    try {
        watch = std::make_unique<TLineWatch>(wait, fileFd, path);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    for (;;) {
        if (::flock(fd, op) == 0) return TLockWaitResult{TLockWaitEnd::Held, 0};
        if (errno != EINTR) return TLockWaitResult{TLockWaitEnd::Failed, errno};
        // Another signal, not the watch's, costs the place in the line.
        const TLockWaitEnd verdict = watch->Verdict();
        if (verdict != TLockWaitEnd::Held) return TLockWaitResult{verdict, 0};
    }
}

// Without a second thread: tries the lock every few milliseconds and checks
// the line's progress between tries. The try does not keep a place in the
// kernel's line, so a request that comes later may be served first; the
// rules that end the wait are the same.
TLockWaitResult WaitByTrying(int fd, int op, TRequestWait& wait, int fileFd, const std::string& path) {
    constexpr milliseconds kTryEvery{10};
    auto check = Clock::now() + PollInterval(wait.Patience());
    for (;;) {
        std::this_thread::sleep_for(kTryEvery);
        const int tried = TryOnce(fd, op);
        if (tried == 0) return {TLockWaitEnd::Held, 0};
        if (tried != EWOULDBLOCK) return {TLockWaitEnd::Failed, tried};
        if (Clock::now() < check) continue;
        check = Clock::now() + PollInterval(wait.Patience());
        const TLockWaitEnd verdict = wait.Check(fileFd, path);
        if (verdict != TLockWaitEnd::Held) return {verdict, 0};
    }
}

}  // namespace

TRequestWait::TRequestWait(TLockPatience patience)
    : patience_(patience), ceiling_(Clock::now() + milliseconds(patience.ceilingMs)), moved_(Clock::now()) {}

TLockWaitEnd TRequestWait::Check(int fd, const std::string& path) {
    TLockActivity now = ReadLineActivity(fd, path);
    if (!seen_ || now != *seen_) {
        if (seen_) moved_ = Clock::now();
        seen_ = std::move(now);
    }
    if (Clock::now() - moved_ >= milliseconds(patience_.stallMs)) return TLockWaitEnd::Stalled;
    if (PastCeiling()) return TLockWaitEnd::Ceiling;
    return TLockWaitEnd::Held;
}

TLockWaitResult WaitForShareLock(int fd, int op, TRequestWait& wait, int fileFd, const std::string& path) {
    const int first = TryOnce(fd, op);
    if (first == 0) return {TLockWaitEnd::Held, 0};
    if (first != EWOULDBLOCK) return {TLockWaitEnd::Failed, first};
    const TLockPatience& patience = wait.Patience();
    if (patience.stallMs <= 0 || patience.ceilingMs <= 0) return {TLockWaitEnd::OneTry, 0};
    // The first reading of the line, taken now (or at the request's first
    // wait): what the watch compares with.
    if (const TLockWaitEnd now = wait.Check(fileFd, path); now != TLockWaitEnd::Held) return {now, 0};
    if (WatchThreadAffordable())
        if (const auto result = WaitInLine(fd, op, wait, fileFd, path)) return *result;
    return WaitByTrying(fd, op, wait, fileFd, path);
}

void RaiseUnlessHeld(const TLockWaitResult& result, const TLockPatience& patience, const std::string& path,
                     const std::string& lockPath) {
    const std::string locked = "still locked by another open";
    switch (result.end) {
        case TLockWaitEnd::Held: return;
        case TLockWaitEnd::OneTry: throw EFileLocked(path, locked);
        case TLockWaitEnd::Stalled:
            throw EFileLocked(path, locked + ": no request finished with it for " +
                                        std::to_string(patience.stallMs) + " ms");
        case TLockWaitEnd::Ceiling:
            throw EFileLocked(path, locked + " after " + std::to_string(patience.ceilingMs) +
                                        " ms in line, the longest wait");
        case TLockWaitEnd::Failed: break;
    }
    throw EPlatformError("Error locking \"" + lockPath + "\"", result.error, lockPath);
}

}  // namespace tlvx
