/*
 * Case folding, comparison and search for single-byte text, a strict int32 parser and a cut length
 * that keeps UTF-8 sequences whole. Folding touches only a..z and A..Z, so every case-insensitive
 * routine here goes through UpperAsciiChar, and a byte from 0x80 up compares by its unsigned
 * value. SameAt is the byte match shared by FindText and StartsWithText; it checks no bounds, so
 * each caller first makes sure the needle fits.
 */
#include "platform/text.h"

namespace tlvx {

char UpperAsciiChar(char c) {
    auto u = static_cast<unsigned char>(c);
    // Through unsigned char, bytes from 0x80 up stay outside the range test; only 0x61..0x7A move,
    // by 0x20.
    return (u >= 'a' && u <= 'z') ? static_cast<char>(u - 'a' + 'A') : c;
}

char LowerAsciiChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<char>(u - 'A' + 'a') : c;
}

std::string UpperAscii(std::string_view text) {
    std::string r(text);
    for (char& c : r) c = UpperAsciiChar(c);
    return r;
}

std::string LowerAscii(std::string_view text) {
    std::string r(text);
    for (char& c : r) c = LowerAsciiChar(c);
    return r;
}

// The common prefix is compared first; when it is equal the shorter text sorts first, so ("ab",
// "AbC") gives -1 and ("a", "A") gives 0.
int CompareText(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(UpperAsciiChar(a[i]));
        auto y = static_cast<unsigned char>(UpperAsciiChar(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareText(a, b) == 0;
}

// Requires pos + needle.size() <= text.size().
static bool SameAt(std::string_view text, size_t pos, std::string_view needle, bool caseSensitive) {
    for (size_t j = 0; j < needle.size(); ++j) {
        char x = text[pos + j], y = needle[j];
        if (caseSensitive ? x != y : UpperAsciiChar(x) != UpperAsciiChar(y)) return false;
    }
    return true;
}

size_t FindText(std::string_view text, std::string_view needle, bool caseSensitive, size_t from) {
    if (caseSensitive) return text.find(needle, from);
    // This guard keeps text.size() - from from wrapping and keeps SameAt in bounds; an empty
    // needle returns from, as std::string_view::find does.
    if (from > text.size() || needle.size() > text.size() - from) return std::string_view::npos;
    for (size_t i = from; i + needle.size() <= text.size(); ++i)
        if (SameAt(text, i, needle, false)) return i;
    return std::string_view::npos;
}

bool StartsWithText(std::string_view text, std::string_view prefix, bool caseSensitive) {
    // The length test comes first, so SameAt never reads past text.
    return prefix.size() <= text.size() && SameAt(text, 0, prefix, caseSensitive);
}

bool TryStrToInt(std::string_view text, int32_t& value) {
    size_t b = 0, e = text.size();
    while (b < e && IsBlankByte(text[b])) ++b;
    while (e > b && IsBlankByte(text[e - 1])) --e;
    if (b == e) return false;
    bool negative = false;
    if (text[b] == '+' || text[b] == '-') {
        negative = text[b] == '-';
        // A lone sign is refused.
        if (++b == e) return false;
    }
    int64_t v = 0;
    for (size_t i = b; i < e; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > int64_t(INT32_MAX) + 1) return false;  // stops growth long before overflow
    }
    if (negative) v = -v;
    // The bound above admits 2147483648, so "-2147483648" becomes INT32_MIN here, while
    // "2147483648" is refused.
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

// Example: "a\xC3\xA9" with maxBytes 2 walks lead back from 2 to 1, finds a two-byte lead there,
// sees it end after 2 and returns 1.
size_t Utf8CutLength(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    auto continuation = [&](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    // The lead byte of the sequence maxBytes falls into lies at most three
    // bytes back.
    size_t lead = maxBytes;
    while (lead > 0 && maxBytes - lead < 3 && continuation(lead)) --lead;
    const unsigned char c = static_cast<unsigned char>(text[lead]);
    // F8..FF fall into the three-byte case here but are rejected on the next line.
    const size_t length = c >= 0xF0 && c <= 0xF7 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // maxBytes stands when the byte at maxBytes is not a continuation, when no lead byte was found
    // within three bytes, or when the sequence ends at or before maxBytes.
    if (lead == maxBytes || c < 0xC0 || c > 0xF7 || lead + length <= maxBytes) return maxBytes;
    for (size_t i = lead + 1; i < lead + length; ++i)
        if (i >= text.size() || !continuation(i)) return maxBytes;  // no sequence: nothing to split
    return lead;
}

}  // namespace tlvx
