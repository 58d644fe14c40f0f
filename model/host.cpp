#include "model/host.h"

#include "platform/text.h"

namespace tlvx {
namespace {

// "[" up to its "]", the port or anything else after it cut; empty when the
// bracket is not closed, holds no ":" or holds more than hex digits, ":"
// and the "." of an embedded IPv4 address.
std::string BracketedHost(std::string_view host) {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return {};
    const std::string_view inside = host.substr(1, close - 1);
    if (inside.find(':') == std::string_view::npos) return {};
    for (char c : inside)
        if (!(c == ':' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return {};
    return std::string(host.substr(0, close + 1));
}

}  // namespace

std::string HostOfURL(std::string_view url) {
    std::string host = UpperAscii(TrimBytes(url));
    // Both schemes go: keeping "HTTPS://" would leave every secure referrer
    // as the host "HTTPS" once the port cut below runs.
    if (host.size() > 6 && host.starts_with("HTTP://"))
        host.erase(0, 7);
    else if (host.size() > 7 && host.starts_with("HTTPS://"))
        host.erase(0, 8);
    if (size_t slash = host.find('/'); slash != std::string::npos) host.resize(slash);
    // An IPv6 literal's colons are no port: it is read whole.
    if (host.starts_with('[')) return BracketedHost(host);
    if (host.starts_with("WWW.")) host.erase(0, 4);
    if (host.find('@') != std::string::npos) return {};
    if (size_t dot = host.find('.'); dot != std::string::npos && dot + 1 == host.size())
        host.pop_back();
    if (host.starts_with('.')) return {};
    if (host.find(';') != std::string::npos) return {};
    if (size_t colon = host.find(':'); colon != std::string::npos) host.resize(colon);
    return host;
}

std::string NormaliseHost(std::string_view url) {
    std::string host = HostOfURL(url);
    if (!host.starts_with('[') && url.find('.') == std::string_view::npos) return {};
    return host;
}

}  // namespace tlvx
