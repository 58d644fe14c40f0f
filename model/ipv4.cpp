/*
 * Parses and prints dotted IPv4 addresses and matches addresses against networks written as
 * "address/bits". ParseNetwork reuses ParseIPv4 for its address part, and InNetwork builds its
 * mask with NetworkMask.
 */
#include "model/ipv4.h"

#include "platform/text.h"

namespace tlvx {

int64_t ParseIPv4(std::string_view text) {
    // The added "." gives each of the four parts a closing dot, so one loop reads them all.
    std::string t = TrimBytes(text) + ".";
    // The bounds are "0.0.0.0." (8) and "255.255.255.255." (16) with the added dot.
    if (t.size() < 8 || t.size() > 16) return -1;
    for (char c : t)
        if (c != '.' && (c < '0' || c > '9')) return -1;
    int64_t result = 0;
    size_t from = 0;
    for (int part = 0; part < 4; ++part) {
        size_t dot = t.find('.', from);
        if (dot == std::string::npos || dot == from) return -1;
        int32_t v = 0;
        if (!TryStrToInt(std::string_view(t).substr(from, dot - from), v) || v < 0 || v > 255)
            return -1;
        result = result * 256 + v;
        from = dot + 1;
    }
    // A fifth part leaves text after the fourth dot: for "1.2.3.4.5." the loop stops at offset 8
    // of 10, so the result is -1.
    return from == t.size() ? result : -1;
}

std::string IPv4ToText(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

uint32_t NetworkMask(int bits) {
    // Shifting a 32-bit value by 32 is undefined, so 0 and 32 are handled before the shift; 24
    // gives ~0 << 8 = 0xFFFFFF00.
    if (bits <= 0) return 0;
    if (bits >= 32) return 0xFFFFFFFFu;
    return ~uint32_t(0) << (32 - bits);
}

bool InNetwork(uint32_t address, const TNetWork& network) {
    return (address & NetworkMask(network.Bits)) == network.Address;
}

bool ParseNetwork(std::string_view text, TNetWork& network) {
    size_t slash = text.find('/');
    if (slash == std::string_view::npos) return false;
    int64_t address = ParseIPv4(text.substr(0, slash));
    int32_t bits = 0;
    if (address < 0 || !TryStrToInt(text.substr(slash + 1), bits) || bits < 0 || bits > 32)
        return false;
    // network is written only on success, so a failed parse leaves the caller's value as it was.
    network = {static_cast<uint32_t>(address), static_cast<uint8_t>(bits)};
    return true;
}

}  // namespace tlvx
