#include "platform/error_line.h"

#include <unistd.h>

#include <cerrno>

#include "platform/text.h"

namespace tlvx {
namespace {

std::ostream* g_sink = nullptr;

// One write(2) for the whole line; a regular file may take less, and the
// rest follows.
void WriteToStandardError(const std::string& line) {
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        left -= size_t(n);
    }
}

}  // namespace

std::string ErrorLine(std::string_view text) {
    std::string line;
    if (text.size() + 1 <= kMaxErrorLineBytes) {
        line = text;
    } else {
        const std::string mark = "...[cut, " + std::to_string(text.size()) + " bytes]";
        line = text.substr(0, Utf8CutLength(text, kMaxErrorLineBytes - 1 - mark.size()));
        line += mark;
    }
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    line += '\n';
    return line;
}

void WriteErrorLine(std::string_view text) noexcept {
    try {
        const std::string line = ErrorLine(text);
        if (g_sink) {
            g_sink->write(line.data(), std::streamsize(line.size()));
            g_sink->flush();
        } else {
            WriteToStandardError(line);
        }
    } catch (...) {
    }
}

std::ostream* SetErrorLineSink(std::ostream* sink) {
    std::ostream* const previous = g_sink;
    g_sink = sink;
    return previous;
}

}  // namespace tlvx
