#include "platform/log_text.h"

namespace tlvx {

std::string LogText(std::string_view text, size_t maxBytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char byte : text) {
        const unsigned char c = static_cast<unsigned char>(byte);
        const bool control = c < 0x20 || c == 0x7f;
        const size_t width = control ? 4 : c == '\\' ? 2 : 1;
        if (out.size() + width > maxBytes) return out + "...[cut, " + std::to_string(text.size()) + " bytes]";
        if (control) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            if (c == '\\') out += '\\';
            out += byte;
        }
    }
    return out;
}

}  // namespace tlvx
