// The 32-bit key under which the counter keeps a client's address. Every
// place that holds an address holds 32 bits: the visitor store's keys, the
// address index and day lists of the node records, the skip lists and the
// hit log's records. So an IPv6 client is kept as a key in the same space:
//
// - "a.b.c.d" is its own value (ParseIPv4), and so is an IPv4 client on a
//   socket that takes both kinds, which the server names "::ffff:a.b.c.d":
//   one client, one key, whatever socket it came in on.
// - A native IPv6 client is kept by its /64 network, the part a provider
//   gives one line or household: privacy addresses change the lower 64 bits
//   daily or per connection, so a key by the whole address would make one
//   person a new visitor each time. The 8 bytes are hashed (FNV-1a, 32
//   bits) and folded to 28 bits under 240.0.0.0/4, a block reserved since
//   1989 that no IPv4 client has, so an IPv6 key never meets an IPv4 one;
//   255.255.255.255, the one value of the block an IPv4 text may give
//   (broadcast), stays IPv4's.
//   The address cannot be read back from the key; two networks may share a
//   key, one chance in 2^28 for any two.
//
// The keys of stored databases and hit logs keep their meaning: this only
// gives values to addresses that were all 0 before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tlvx {

// The key of an address text, blanks allowed around it and an IPv6 zone
// ("%eth0") ignored; -1 when the text is no address.
int64_t ParseClientAddress(std::string_view text);

// The key of the client address, or 0 (the address the hit roads treat as
// unknown) when the text is none, e.g. a garbled header.
uint32_t ClientAddressKey(std::string_view text);

// True for the key of a native IPv6 client.
inline bool IsIPv6Key(uint32_t key) { return key >= 0xF0000000u && key != 0xFFFFFFFFu; }

// What a site owner reads for a key: "a.b.c.d", or "IPv6 #" and the key's
// 28 bits as 7 hexadecimal digits for an IPv6 client ("IPv6 #5c1e0a3").
std::string ClientKeyText(uint32_t key);

}  // namespace tlvx
