// The programs' diagnostics: each one line on standard error, which the web
// server keeps in its error log.
//
// A line is composed whole and handed to the kernel in one write(2). A web
// server reads a CGI program's standard error as it comes, and Apache's
// mod_cgi logs each piece it reads as an entry of its own: a warning written
// piece by piece (a stream's insertions, one write each) became four
// entries. A pipe takes a write of up to PIPE_BUF bytes whole and never
// mixes it with another writer's, so a line is cut to fit that, and the cut
// says so. CR and LF inside the text become spaces: one call, one line.
//
// A web server's error log holds the lines of every program it runs, often
// as they came, without the program's name. So each line begins with the
// name of the program that wrote it and, while it serves a request, the
// counter id the request named: "tlvxcount: id mysite: warning: ...".
#pragma once

#include <limits.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tlvx {

// The most bytes one line takes, its '\n' included.
inline constexpr size_t kMaxErrorLineBytes = PIPE_BUF;

// The program the lines are written for: from here on each line begins
// "NAME: ". Each program sets it once at start, from its own constant: a
// server may start it under any path. "" (as before any call): no name.
void SetErrorLineProgram(std::string_view name);

// The counter id of the request being served: from here on each line names
// it after the program's name, as "id ID: " with ID as LogId shows an id
// (platform/log_text.h), or "no id: " when the request named none.
// std::nullopt (as before any call): the lines concern no request. Returns
// what was set before.
std::optional<std::string> SetErrorLineCounterId(std::optional<std::string> id);

// text as the line WriteErrorLine writes: after the program's name and the
// counter id, with CR and LF folded to spaces, every other control byte but
// the tab as \xNN, '\n' at the end; a line too long for kMaxErrorLineBytes
// is cut (never inside a UTF-8 character) and ends in "...[cut, N bytes]",
// N the length it had.
std::string ErrorLine(std::string_view text);

// Writes ErrorLine(text) where the lines go: standard error, unless a test
// pointed them elsewhere. Never throws; a line that cannot be written is
// lost, as nobody would read why.
void WriteErrorLine(std::string_view text) noexcept;

// Sends the lines to sink instead (nullptr: standard error again) and
// returns where they went before. The caller keeps ownership. For tests,
// which read what a run said.
std::ostream* SetErrorLineSink(std::ostream* sink);

}  // namespace tlvx
