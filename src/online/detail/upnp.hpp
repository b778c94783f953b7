#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace online {

// The time bounds of the router conversation. Tests shorten them.
struct UpnpTimings {
  // Each wait for one answer to the gateway search.
  std::chrono::milliseconds answer_wait = std::chrono::seconds(5);
  // The whole gateway search, reading the router's description included.
  std::chrono::milliseconds search_limit = std::chrono::seconds(10);
  // Each action sent to the router (add, delete, external address), so a router that never
  // answers cannot hold a room operation or the exit.
  std::chrono::milliseconds action_limit = std::chrono::seconds(5);
};

struct GatewayDevice;

// Why AddPortMapping failed.
struct MappingFailure {
  // The UPnP client's description of the fault.
  std::string text;
  // No answer came from the router (none within the action limit, or the connection ended
  // without one): the router may still make the mapping.
  bool unanswered = false;
};

// A UPnP Internet Gateway Device found on the local network, and the connection service its
// port mappings go to. Cheap to copy; copies share the device.
class Gateway {
 public:
  // Maps UDP `port` on the router's outside to the same port of `client`, lease 0 (unlimited),
  // under `description`. Port 0 is refused without contacting the router. Any thread; blocks up
  // to the action limit.
  [[nodiscard]] std::expected<void, MappingFailure> add_udp_mapping(
      std::uint16_t port, const std::string& client, const std::string& description) const;

  // The router's outside address as it answers it. Any thread; blocks up to the action limit.
  [[nodiscard]] std::expected<std::string, std::string> external_address() const;

  // Removes the UDP mapping of `port`. Any thread; blocks up to the action limit.
  [[nodiscard]] std::expected<void, std::string> delete_udp_mapping(std::uint16_t port) const;

  // The address of the router's description, for tests and diagnostics.
  const std::string& description_url() const;

 private:
  friend std::expected<Gateway, std::string> search_gateway(const UpnpTimings& timings);
  Gateway(std::shared_ptr<const GatewayDevice> device, std::chrono::milliseconds action_limit)
      : device_(std::move(device)), action_limit_(action_limit) {}

  std::shared_ptr<const GatewayDevice> device_;
  std::chrono::milliseconds action_limit_;
};

// Searches the local network for a gateway with SSDP (multicast to 239.255.255.250:1900 from a
// free port) and reads the description of the first that answers. A gateway that reports itself
// not connected still counts. Fails when none answers in time or the search cannot be sent. Any
// thread; blocks up to timings.search_limit.
[[nodiscard]] std::expected<Gateway, std::string> search_gateway(const UpnpTimings& timings = {});

}  // namespace online
