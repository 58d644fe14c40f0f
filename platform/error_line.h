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
#pragma once

#include <limits.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace tlvx {

// The most bytes one line takes, its '\n' included.
inline constexpr size_t kMaxErrorLineBytes = PIPE_BUF;

// text as the line WriteErrorLine writes: CR and LF folded to spaces, every
// other control byte but the tab as \xNN, '\n' at the end; a text too long for kMaxErrorLineBytes is cut (never inside a
// UTF-8 character) and ends in "...[cut, N bytes]", N the text's length.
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
