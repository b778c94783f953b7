#include "online/room.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "base/io_error.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
#include "json/record.hpp"
#include "logs/logs.hpp"
#include "online/detail/lan_address.hpp"
#include "online/detail/room_server.hpp"
#include "paths/locators.hpp"
#include "paths/manifest.hpp"

namespace online {

namespace {

// The router description of the mapping; never translated, so the router's table reads the
// same whatever the user's language.
constexpr std::string_view kMappingDescription = "Quorvan room";

std::string server_did_not_start(std::string_view e) {
  return i18n::fill(i18n::tr("The room server did not start: {e}"), {{"e", e}});
}

// `text` in dotted notation when it is an IPv4 address.
std::optional<std::string> dotted_ipv4(const std::string& text) {
  in_addr addr{};
  if (::inet_pton(AF_INET, text.c_str(), &addr) != 1) return std::nullopt;
  char out[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &addr, out, sizeof out) == nullptr) return std::nullopt;
  return std::string(out);
}

}  // namespace

// Written only, in field order.
constexpr auto json_record(json::Tag<HostedRoomInfo>) {
  return json::record<HostedRoomInfo>(
      "HostedRoomInfo", json::Missing::Fail, json::Field{"address", &HostedRoomInfo::address},
      json::Field{"port", &HostedRoomInfo::port}, json::Field{"upnp", &HostedRoomInfo::upnp});
}

std::string hosted_room_json(const HostedRoomInfo& info) {
  return json::to_json(info, json::Style::Compact);
}

std::expected<HostedRoomInfo, std::string> host_room(
    std::optional<HostedRoom>& slot, const std::function<settings::Settings()>& copy_settings,
    const paths::DataLayout& layout, const HostOptions& options) {
  // The previous room ends first and stays ended, whatever happens next.
  if (slot) {
    HostedRoom previous = std::move(*slot);
    slot.reset();
    stop_room(std::move(previous));
  }
  const settings::Settings settings = copy_settings();
  const settings::Online& online = settings.online;
  const std::string version = announced_version(paths::load_manifest(layout));

  std::optional<std::filesystem::path> program = paths::find_room_server(layout);
  if (!program)
    return std::unexpected(std::string(i18n::tr("Room server (quorvan-room) not found")));

  process::SpawnSpec spawn_spec;
  spawn_spec.program = *program;
  spawn_spec.args = room_server_args(online, layout, version);
  // An argument cannot carry a NUL byte through exec: refuse instead of cutting it short.
  if (std::any_of(spawn_spec.args.begin(), spawn_spec.args.end(),
                  [](const std::string& a) { return a.find('\0') != std::string::npos; })) {
    return std::unexpected(server_did_not_start(base::os_error_text(EINVAL)));
  }
  spawn_spec.stdin_mode = process::Stdin::Null;
  spawn_spec.stdout_mode = process::Output::Null;
  spawn_spec.stderr_mode = process::Output::Null;
  spawn_spec.kill_on_drop = true;
  auto child = process::spawn(spawn_spec);
  if (!child) return std::unexpected(server_did_not_start(child.error().text()));

  // On failure the new server goes with `child`: killed and reaped.
  auto lan = lan_ipv4_address();
  if (!lan) return std::unexpected(lan.error());

  const std::uint16_t port = online.hostPort;
  std::string address = *lan;
  std::string message(
      i18n::tr("UPnP is off: friends outside your home network need the port opened by hand"));
  std::optional<Gateway> gateway;
  std::optional<Gateway> unanswered_gateway;
  if (online.upnp) {
    auto found = search_gateway(options.upnp);
    if (!found) {
      message = i18n::tr("No UPnP router found: open the port by hand or use a VPN");
    } else if (auto added = found->add_udp_mapping(port, *lan, std::string(kMappingDescription));
               !added) {
      message = i18n::fill(i18n::tr("The router refused to open the port: {e}"),
                           {{"e", added.error().text}});
      if (added.error().unanswered) unanswered_gateway = std::move(*found);
    } else {
      if (auto outside = found->external_address(); outside) {
        if (auto v4 = dotted_ipv4(*outside)) address = *v4;
      }
      message = i18n::fill(i18n::tr("UDP port {port} opened on the router (UPnP)"),
                           {{"port", std::to_string(port)}});
      gateway = std::move(*found);
    }
  }

  slot = HostedRoom{std::move(*child), address, std::move(gateway), port,
                    std::move(unanswered_gateway)};
  logs::log_line("room hosted on " + address + ":" + std::to_string(port) + " (" + message + ")");
  return HostedRoomInfo{address, port, message};
}

void stop_room(HostedRoom room) {
  if (room.child.kill(SIGKILL)) (void)room.child.wait();
  if (room.gateway) {
    (void)room.gateway->delete_udp_mapping(room.port);
  } else if (room.unanswered_gateway) {
    (void)room.unanswered_gateway->delete_udp_mapping(room.port);
  }
}

}  // namespace online
