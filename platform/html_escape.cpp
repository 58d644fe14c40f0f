/*
 * Escapes a value for its place in a page. HtmlText and HtmlAttr first convert text that is not
 * valid UTF-8 to UTF-8 by reading it as Windows-1251, then replace its bytes one at a time. UrlArg
 * instead percent-encodes the raw bytes without converting them.
 */
#include "platform/html_escape.h"

#include "platform/code_page.h"
#include "platform/web_fields.h"

namespace tlvx {
namespace {

// The named reference of a byte that HtmlText escapes, or nullptr.
const char* NamedReference(char c) {
    switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        case '\'': return "&#39;";
        default: return nullptr;
    }
}

// Bytes that the named references leave alone but that could end an unquoted attribute or start
// another one: each of these becomes a decimal reference, so a blank becomes "&#32;" and "="
// becomes "&#61;".
bool NeedsNumericInAttr(unsigned char c) { return c <= 0x20 || c == 0x7F || c == '=' || c == '`'; }

}  // namespace

std::string HtmlText(std::string_view text) {
    // The recursion goes only one level deep: the converted text is valid UTF-8, so the second
    // call goes straight on to the loop.
    if (!IsUtf8(text)) return HtmlText(Windows1251ToUtf8(text));  // which is UTF-8
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (const char* ref = NamedReference(c)) out += ref;
        else out += c;
    }
    return out;
}

std::string HtmlAttr(std::string_view text) {
    if (!IsUtf8(text)) return HtmlAttr(Windows1251ToUtf8(text));  // which is UTF-8
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (const char* ref = NamedReference(c)) {
            out += ref;
        } else if (NeedsNumericInAttr(u)) {
            out += "&#";
            out += std::to_string(u);
            out += ';';
        } else {
            out += c;
        }
    }
    return out;
}

std::string UrlArg(std::string_view text) {
    return PercentEncode(text, [](unsigned char u) {
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
               u == '.' || u == '_' || u == '~';
    });
}

}  // namespace tlvx
