#include "platform/error_line.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/log_text.h"
#include "platform/text.h"

namespace tlvx {
namespace {

std::ostream* g_sink = nullptr;
std::string g_program;
std::optional<std::string> g_counterId;

// Who wrote the line and for which counter.
std::string LinePrefix() {
    std::string prefix = g_program.empty() ? std::string() : g_program + ": ";
    if (g_counterId) prefix += g_counterId->empty() ? "no id: " : "id " + LogId(*g_counterId) + ": ";
    return prefix;
}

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

void SetErrorLineProgram(std::string_view name) { g_program = name; }

std::optional<std::string> SetErrorLineCounterId(std::optional<std::string> id) {
    std::swap(g_counterId, id);
    return id;
}

std::string ErrorLine(std::string_view text) {
    const std::string whole = LinePrefix() + std::string(text);
    // Request text reaches some lines (a node's name in a warning, an
    // exception's text): no byte of it may steer the terminal that shows
    // the log.
    std::string line;
    for (const char byte : whole) {
        const unsigned char c = static_cast<unsigned char>(byte);
        if (c == '\r' || c == '\n')
            line += ' ';
        else if ((c < 0x20 && c != '\t') || c == 0x7f)
            AppendHexEscape(line, c);
        else
            line += byte;
    }
    if (line.size() + 1 > kMaxErrorLineBytes) {
        const std::string mark = CutMark(whole.size());
        line.resize(Utf8CutLength(line, kMaxErrorLineBytes - 1 - mark.size()));
        line += mark;
    }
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
