#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.hpp"

namespace online {

// One open room of the game as the lobby lists it, in the order of its JSON keys.
struct LobbyRoom {
  std::string id;
  std::string name;
  std::string description;
  std::string owner;
  std::string address;
  std::uint16_t port = 24872;
  std::uint32_t players = 0;
  std::uint32_t max_players = 8;
  bool has_password = false;
  std::string game;
  std::optional<std::string> game_version;

  bool operator==(const LobbyRoom&) const = default;
};

// How the lobby request is made. Tests shorten the time-out and keep loopback off any proxy.
struct LobbyClientOptions {
  // The bound of the whole request: connecting, sending, the head and the body.
  std::chrono::milliseconds timeout = std::chrono::seconds(8);
  // The largest body read; a longer one is an invalid answer.
  std::size_t max_body = std::size_t{16} << 20;
  // Hosts that never go through a proxy (CURLOPT_NOPROXY); the environment decides when unset.
  std::optional<std::string> noproxy;
};

// The request address for the lobby base address `lobby_url`: "https://" in front unless it
// starts with "http", every trailing '/' removed, then "/lobby". Any thread.
std::string lobby_request_url(std::string_view lobby_url);

// The game's rooms in the lobby's reply text, fullest first (rooms with as many players keep the
// reply's order). A reply without a `rooms` array has none. Only the rooms kept are held, so a
// long reply costs no more memory than its text and its rooms. Fails with the JSON reader's error
// when the text is not one JSON value. Any thread.
[[nodiscard]] std::expected<std::vector<LobbyRoom>, json::Error> rooms_from_reply(
    std::string_view reply);

// `rooms` as a compact JSON array of LobbyRoom objects. Any thread.
std::string rooms_json(const std::vector<LobbyRoom>& rooms);

// Asks the lobby at `lobby_url` for its rooms with a client made for this one call. Fails with
// the translated "The lobby cannot be reached: {e}" or "Invalid answer from the lobby: {e}", or
// with the client's own text when it cannot be set up. Blocks up to options.timeout. Any thread.
[[nodiscard]] std::expected<std::vector<LobbyRoom>, std::string> fetch_lobby_rooms(
    std::string_view lobby_url, const LobbyClientOptions& options = {});

}  // namespace online
