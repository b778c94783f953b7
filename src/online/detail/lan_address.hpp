#pragma once

#include <expected>
#include <string>

namespace online {

// The lookup's text when the machine has no IPv4 address besides loopback.
inline constexpr std::string_view kNoLanAddress =
    "The Local IP Address wasn't available in the network interfaces list/table";

// This PC's IPv4 address on its local network, in dotted notation: the address of the interface
// that carries the default route, else of the first interface that is up and not loopback. Fails
// with kNoLanAddress, or with the system's text when the interfaces cannot be listed. Reads only
// the system's tables; sends nothing. Any thread.
[[nodiscard]] std::expected<std::string, std::string> lan_ipv4_address();

}  // namespace online
