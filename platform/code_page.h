// How stored text reads as Unicode.
//
// Names reach the database as the visitor's browser wrote them: a page in
// UTF-8 sends UTF-8, a page in Windows-1251 (and every database written
// before the reports spoke UTF-8) holds Windows-1251. The bytes are stored
// and compared as they came; only where a text is shown is it read, as a
// whole: text that is valid UTF-8 as that, any other as Windows-1251.
// ASCII reads the same either way. A Windows-1251 text is valid UTF-8 only
// by rare accident (a capital letter followed by one of the signs 0x80 to
// 0xBF, and nothing else outside ASCII that breaks the pattern), so whole
// texts are tested, never single sequences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tlvx {

// The length (2 to 4) of the well-formed UTF-8 sequence of a character from
// U+0080 up that text starts with, its code point in code; 0 for anything
// else (ASCII, a stray or short sequence, an overlong form, a surrogate, a
// value past U+10FFFF).
size_t Utf8SequenceLength(std::string_view text, uint32_t& code);

// True when every byte of text belongs to a well-formed UTF-8 sequence.
bool IsUtf8(std::string_view text);

// Windows-1251 text in UTF-8. 0x98, which the code page leaves unassigned,
// becomes U+FFFD, the replacement character.
std::string Windows1251ToUtf8(std::string_view text);

// The Windows-1251 bytes of UTF-8 text; nothing when the text is no valid
// UTF-8 or holds a character the code page lacks.
std::optional<std::string> Utf8ToWindows1251(std::string_view text);

// A stored text as UTF-8: itself when it is valid UTF-8, otherwise read as
// Windows-1251.
std::string StoredTextAsUtf8(std::string_view text);

}  // namespace tlvx
