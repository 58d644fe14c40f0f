/*
 * Turns text from outside into text a log line can carry: LogText escapes control bytes as \xNN
 * and doubles backslashes, while LogId keeps plain-word bytes and whole UTF-8 characters from
 * U+00A0 up and escapes every other byte. Both build their output piece by piece and, before each
 * piece, check that it still fits within maxBytes. The first piece that does not fit ends the
 * output with CutMark of the whole input's length, so a cut never splits an escape or a character.
 */
#include "platform/log_text.h"

#include <cstdint>

#include "platform/code_page.h"

namespace tlvx {
namespace {

bool IsWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// The length of the UTF-8 character text starts with when LogId shows it as
// it is; 0 for anything else (no such character, a short or overlong
// sequence, a C1 control, a surrogate).
size_t ShownUtf8Length(std::string_view text) {
    uint32_t code = 0;
    const size_t length = Utf8SequenceLength(text, code);
    if (length == 0 || code < 0xA0) return 0;
    if ((code >= 0x2000 && code <= 0x206F) || code == 0xFEFF) return 0;
    return length;
}

}  // namespace

std::string CutMark(size_t textSize) { return "...[cut, " + std::to_string(textSize) + " bytes]"; }

void AppendHexEscape(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

std::string LogText(std::string_view text, size_t maxBytes) {
    std::string out;
    for (const char byte : text) {
        const unsigned char c = static_cast<unsigned char>(byte);
        const bool control = c < 0x20 || c == 0x7f;
        // A control byte costs four output bytes (\xNN), a backslash two, any other byte one; the
        // cut is judged on that width.
        const size_t width = control ? 4 : c == '\\' ? 2 : 1;
        if (out.size() + width > maxBytes) return out + CutMark(text.size());
        if (control) {
            AppendHexEscape(out, c);
        } else {
            if (c == '\\') out += '\\';
            out += byte;
        }
    }
    return out;
}

bool IsPlainWord(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (!IsWordByte(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string LogId(std::string_view id, size_t maxBytes) {
    std::string out;
    for (size_t i = 0; i < id.size();) {
        const unsigned char c = static_cast<unsigned char>(id[i]);
        const size_t shown = IsWordByte(c) ? 1 : ShownUtf8Length(id.substr(i));
        // Example with maxBytes 40: after 39 'a' a two-byte character needs 39 + 2 > 40 and cuts,
        // while after 38 'a' it fits exactly.
        if (out.size() + (shown ? shown : 4) > maxBytes) return out + CutMark(id.size());
        if (shown)
            out += id.substr(i, shown);
        else
            AppendHexEscape(out, c);
        // A rejected byte advances by one only, so a bad sequence is escaped byte by byte and each
        // following byte is judged afresh.
        i += shown ? shown : 1;
    }
    return out;
}

}  // namespace tlvx
