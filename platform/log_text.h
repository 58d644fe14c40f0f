// Text from outside (a request, a file) as a line of a log may carry it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tlvx {

// A counter id longer than this is cut in a line: a request may send
// kilobytes.
inline constexpr size_t kMaxIdInLogLine = 40;

// The end of a text cut short in a line: "...[cut, N bytes]", N the length
// of the whole text.
std::string CutMark(size_t textSize);

// c as the four characters \xNN, appended to out.
void AppendHexEscape(std::string& out, unsigned char c);

// text with a control byte as \xNN and the backslash doubled, so that no
// request can end the line or steer a terminal, and the escapes read back
// unambiguously. Past maxBytes of output the text is cut, and the cut says
// how long the text was: "...[cut, N bytes]".
std::string LogText(std::string_view text, size_t maxBytes = std::string::npos);

// True for text a shell reads as one plain word: one or more letters,
// digits, '.', '_' or '-' (ASCII).
bool IsPlainWord(std::string_view text);

// A counter id as a line shows it: the bytes of a plain word, and whole
// UTF-8 characters from U+00A0 up (but for the spaces, separators and
// direction marks of U+2000 to U+206F), as they are; every other byte as
// \xNN. Nothing of it is then a shell's or a terminal's: no blank, quote,
// ';', '$', '|', control byte or line separator. Past maxBytes of output
// it is cut, never inside a character, with "...[cut, N bytes]".
std::string LogId(std::string_view id, size_t maxBytes = kMaxIdInLogLine);

}  // namespace tlvx
