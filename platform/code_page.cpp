/*
 * Converts between Windows-1251 bytes and UTF-8, and checks whether text is well-formed UTF-8.
 * Utf8SequenceLength is the only UTF-8 decoder and serves both IsUtf8 and Utf8ToWindows1251. The
 * 64-entry table covers bytes 0x80 to 0xBF in both directions, while plain arithmetic covers the
 * Cyrillic letters.
 */
#include "platform/code_page.h"

#include <array>

namespace tlvx {
namespace {

// Windows1251Byte refuses to map this back, so a U+FFFD in UTF-8 input fails conversion instead of
// becoming byte 0x98.
constexpr char16_t kReplacement = 0xFFFD;

// The characters of Windows-1251 bytes 0x80 to 0xBF; 0xC0 to 0xFF are the
// Cyrillic capitals and small letters U+0410 to U+044F in order.
constexpr std::array<char16_t, 64> kUpperSigns{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    kReplacement, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
};

char16_t Windows1251Char(unsigned char byte) {
    if (byte < 0x80) return byte;
    if (byte < 0xC0) return kUpperSigns[byte - 0x80];
    // For example, byte 0xC1 becomes 0x0410 + 1 = U+0411.
    return char16_t(0x0410 + (byte - 0xC0));
}

// The byte of a character from U+0080 up in Windows-1251; 0 for none.
unsigned char Windows1251Byte(uint32_t code) {
    // This is the inverse arithmetic: U+0430 gives 0xC0 + 0x20 = 0xE0.
    if (code >= 0x0410 && code <= 0x044F) return static_cast<unsigned char>(0xC0 + (code - 0x0410));
    for (size_t i = 0; i < kUpperSigns.size(); ++i)
        if (kUpperSigns[i] == code && code != kReplacement) return static_cast<unsigned char>(0x80 + i);
    return 0;
}

// A char16_t never exceeds 0xFFFF, so three bytes are enough. For example, U+0411 gives 0xC0|0x10
// = 0xD0, then 0x80|0x11 = 0x91.
void AppendUtf8(std::string& out, char16_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

size_t Utf8SequenceLength(std::string_view text, uint32_t& code) {
    if (text.empty()) return 0;
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    // Lead bytes 0xC0 and 0xC1 can only start overlong forms, and 0xF5 up would pass U+10FFFF, so
    // these get length 0.
    const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (length == 0 || text.size() < length) return 0;
    // The mask keeps the lead's payload bits: 0x1F for length 2, 0x0F for 3 and 0x07 for 4.
    uint32_t value = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return 0;
        value = value << 6 | (next & 0x3F);
    }
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // kLeast rejects overlong forms. For example, E0 80 80 decodes to 0, which is below 0x800.
    if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    code = value;
    return length;
}

bool IsUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        uint32_t code = 0;
        const size_t length = Utf8SequenceLength(text.substr(i), code);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string Windows1251ToUtf8(std::string_view text) {
    std::string out;
    // A Cyrillic letter takes two bytes, and the rarer signs such as U+2026 take three, so the
    // string may still grow past this reserve.
    out.reserve(text.size() * 2);
    for (const char c : text) AppendUtf8(out, Windows1251Char(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::string> Utf8ToWindows1251(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            out += text[i++];
            continue;
        }
        uint32_t code = 0;
        const size_t length = Utf8SequenceLength(text.substr(i), code);
        // Both invalid UTF-8 and characters missing from the code page end as byte 0. No character
        // from U+0080 up maps to 0, so 0 safely means none.
        const unsigned char byte = length ? Windows1251Byte(code) : 0;
        if (byte == 0) return std::nullopt;
        out += static_cast<char>(byte);
        i += length;
    }
    return out;
}

std::string StoredTextAsUtf8(std::string_view text) {
    if (IsUtf8(text)) return std::string(text);
    return Windows1251ToUtf8(text);
}

}  // namespace tlvx
