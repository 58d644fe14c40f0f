/*
 * Turns a counter request's query values into typed values. The SSI check ignores letter case. A
 * skin number that is not decimal becomes 0 and writes a warning. A hex color is summed digit by
 * digit from the weight of each digit's position.
 */
#include "counter/request_values.h"

#include <algorithm>
#include "platform/error_line.h"
#include "platform/text.h"

namespace tlvx {

bool IsSSICall(std::string_view callText) { return UpperAscii(callText) == "SSI"; }

int32_t ParseSkinNumber(std::string_view text) {
    // An empty skin is skin 0 with no warning; only text that fails to parse writes one.
    if (text.empty()) return 0;
    int32_t value = 0;
    if (TryStrToInt(text, value)) return value;
    WriteErrorLine("warning: skin number is not a decimal number; skin 0 is drawn");
    return 0;
}

bool IsHexText(std::string_view text) {
    for (char c : text) {
        char u = UpperAsciiChar(c);
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F'))) return false;
    }
    return true;
}

int HexDigitValue(char ch) {
    static constexpr std::string_view kDigits = "0123456789ABCDEF";
    size_t at = kDigits.find(ch);
    return at == std::string_view::npos ? 0 : int(at);
}

uint64_t HexDigitWeight(char ch, unsigned power) {
    // 16^power wraps to 0 from power 16 on, as the digit's weight does.
    uint64_t weight = power >= 16 ? 0 : uint64_t(1) << (4 * power);
    return uint64_t(HexDigitValue(UpperAsciiChar(ch))) * weight;
}

int64_t ParseHexColor(std::string_view text) {
    // IsHexText accepts empty text, so emptiness is checked here first; one non-hex character
    // makes the whole color 0.
    if (text.empty() || !IsHexText(text)) return 0;
    uint64_t sum = 0;
    for (size_t i = 0; i < text.size(); ++i)
        sum += HexDigitWeight(text[i], unsigned(std::min<size_t>(text.size() - 1 - i, 16)));
    return int64_t(sum);
}

}  // namespace tlvx
