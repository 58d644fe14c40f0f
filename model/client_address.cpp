#include "model/client_address.h"

#include <arpa/inet.h>

#include <array>

#include "model/ipv4.h"
#include "platform/text.h"

namespace tlvx {
namespace {

constexpr uint32_t kIPv6Block = 0xF0000000u;  // 240.0.0.0/4

// True when the 16 bytes are ::ffff:a.b.c.d, an IPv4 client of a dual
// socket.
bool IsMappedIPv4(const std::array<uint8_t, 16>& bytes) {
    for (size_t i = 0; i < 10; ++i)
        if (bytes[i] != 0) return false;
    return bytes[10] == 0xFF && bytes[11] == 0xFF;
}

// The stored hash: it must never change, or every IPv6 client of a database
// becomes a new visitor.
uint32_t NetworkKey(const std::array<uint8_t, 16>& bytes) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < 8; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    const uint32_t key = kIPv6Block | ((hash ^ (hash >> 28)) & 0x0FFFFFFFu);
    return key == 0xFFFFFFFFu ? key - 1 : key;
}

}  // namespace

int64_t ParseClientAddress(std::string_view text) {
    std::string trimmed = TrimBytes(text);
    if (trimmed.find(':') == std::string::npos) return ParseIPv4(trimmed);
    if (size_t zone = trimmed.find('%'); zone != std::string::npos) trimmed.resize(zone);
    std::array<uint8_t, 16> bytes{};
    if (::inet_pton(AF_INET6, trimmed.c_str(), bytes.data()) != 1) return -1;
    if (!IsMappedIPv4(bytes)) return NetworkKey(bytes);
    return int64_t(bytes[12]) << 24 | bytes[13] << 16 | bytes[14] << 8 | bytes[15];
}

uint32_t ClientAddressKey(std::string_view text) {
    const int64_t key = ParseClientAddress(text);
    return key < 0 ? 0 : uint32_t(key);
}

std::string ClientKeyText(uint32_t key) {
    if (!IsIPv6Key(key)) return IPv4ToText(key);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "IPv6 #";
    for (int shift = 24; shift >= 0; shift -= 4) text += kHex[(key >> shift) & 0xF];
    return text;
}

}  // namespace tlvx
