// Text from outside (a request, a file) as a line of a log may carry it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tlvx {

// A counter id longer than this is cut in a line: a request may send
// kilobytes.
inline constexpr size_t kMaxIdInLogLine = 40;

// text with a control byte as \xNN and the backslash doubled, so that no
// request can end the line or steer a terminal, and the escapes read back
// unambiguously. Past maxBytes of output the text is cut, and the cut says
// how long the text was: "...[cut, N bytes]".
std::string LogText(std::string_view text, size_t maxBytes = std::string::npos);

}  // namespace tlvx
