/*
 * Checks that malformed texts parse to -1, that a zone and the lower 64 bits leave an IPv6 key
 * unchanged, and that broadcast stays IPv4.
 */
#include <gtest/gtest.h>

#include "model/client_address.h"

namespace tlvx {
namespace {

TEST(ClientAddressTest, MalformedZonedAndBroadcastAddresses) {
    for (const char* bad : {"", "unknown", "[::1]", "2001:db8::1::2", "::ffff:10.9.8.256", "1.2.3.4, 5.6.7.8"})
        EXPECT_EQ(ParseClientAddress(bad), -1) << bad;
    EXPECT_EQ(ClientAddressKey("fe80::1%eth0"), ClientAddressKey("fe80::2"));
    EXPECT_EQ(ClientKeyText(ClientAddressKey("255.255.255.255")), "255.255.255.255");
}

}  // namespace
}  // namespace tlvx
