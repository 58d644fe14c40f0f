// Reduction of a URL to its upper-cased host name, the key under which
// referrer sources are counted.
#pragma once

#include <string>
#include <string_view>

namespace tlvx {

// "http://www.Example.com:8080/page" and "https://example.com/" both give
// "EXAMPLE.COM"; "http://[2001:db8::1]:8080/" gives "[2001:DB8::1]", an
// IPv6 literal whole with its brackets. Empty for a text without "." (an
// IPv6 literal aside) and for texts that hold "@" or ";" or begin with "."
// once the scheme, path and "WWW." are gone.
std::string NormaliseHost(std::string_view url);

// The host as NormaliseHost reads it, with or without a "." in the text:
// the site's own host may be "localhost" or an intranet name, which is no
// host a referrer is counted under but is the site's own all the same.
std::string HostOfURL(std::string_view url);

}  // namespace tlvx
