#include <algorithm>
#include <charconv>

#include "json/writer.hpp"
#include "online/lobby.hpp"
#include "online/version_token.hpp"

namespace online {

namespace {

constexpr std::string_view kGame = "Mario Kart 8";

// The value of `key` in `object`; a key given twice counts with its last value, as an untyped
// JSON map keeps it.
const json::Value* member(const json::Value& object, std::string_view key) {
  if (object.kind != json::Value::Kind::Object) return nullptr;
  const json::Value* found = nullptr;
  for (const json::Member& m : object.members) {
    if (m.key == key) found = &m.value;
  }
  return found;
}

const std::string* string_member(const json::Value& object, std::string_view key) {
  const json::Value* v = member(object, key);
  return v != nullptr && v->kind == json::Value::Kind::String ? &v->text : nullptr;
}

std::string text_or_empty(const json::Value& object, std::string_view key) {
  const std::string* s = string_member(object, key);
  return s != nullptr ? *s : std::string();
}

// A number written as a non-negative integer ("24872", not "24872.0", "1e3" or "-1") that fits
// in T; anything else, an out-of-range number included, gives the fallback.
template <class T>
T whole_number_or(const json::Value& object, std::string_view key, T fallback) {
  const json::Value* v = member(object, key);
  if (v == nullptr || v->kind != json::Value::Kind::Number) return fallback;
  const std::string& lexeme = v->text;
  if (lexeme.empty() ||
      !std::all_of(lexeme.begin(), lexeme.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return fallback;
  }
  T n{};
  auto [end, ec] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), n);
  if (ec != std::errc() || end != lexeme.data() + lexeme.size()) return fallback;
  return n;
}

bool plays_the_game(const json::Value& room) {
  if (const std::string* game = string_member(room, "preferredGameName");
      game != nullptr && game->find(kGame) != std::string::npos) {
    return true;
  }
  const json::Value* players = member(room, "players");
  if (players == nullptr || players->kind != json::Value::Kind::Array) return false;
  return std::any_of(players->items.begin(), players->items.end(), [](const json::Value& p) {
    const std::string* name = string_member(p, "gameName");
    return name != nullptr && name->find(kGame) != std::string::npos;
  });
}

LobbyRoom room_from(const json::Value& room) {
  LobbyRoom r;
  r.id = text_or_empty(room, "id");
  r.name = text_or_empty(room, "name");
  r.description = text_or_empty(room, "description");
  r.owner = text_or_empty(room, "owner");
  r.address = text_or_empty(room, "address");
  r.port = whole_number_or<std::uint16_t>(room, "port", 24872);
  const json::Value* players = member(room, "players");
  if (players != nullptr && players->kind == json::Value::Kind::Array) {
    r.players = static_cast<std::uint32_t>(players->items.size());
  }
  r.max_players = whole_number_or<std::uint32_t>(room, "maxPlayers", 8);
  const json::Value* pw = member(room, "hasPassword");
  r.has_password = pw != nullptr && pw->kind == json::Value::Kind::Bool && pw->boolean;
  r.game = text_or_empty(room, "preferredGameName");
  r.game_version = version_token(r.game);
  if (!r.game_version) r.game_version = version_token(r.name);
  if (!r.game_version) r.game_version = version_token(r.description);
  return r;
}

}  // namespace

std::vector<LobbyRoom> rooms_from_reply(const json::Value& reply) {
  std::vector<LobbyRoom> rooms;
  const json::Value* list = member(reply, "rooms");
  if (list == nullptr || list->kind != json::Value::Kind::Array) return rooms;
  for (const json::Value& room : list->items) {
    if (room.kind != json::Value::Kind::Object || !plays_the_game(room)) continue;
    rooms.push_back(room_from(room));
  }
  std::stable_sort(rooms.begin(), rooms.end(),
                   [](const LobbyRoom& a, const LobbyRoom& b) { return a.players > b.players; });
  return rooms;
}

std::string rooms_json(const std::vector<LobbyRoom>& rooms) {
  json::Writer w(json::Style::Compact);
  w.begin_array();
  for (const LobbyRoom& r : rooms) {
    w.begin_object();
    w.key("id");
    w.string(r.id);
    w.key("name");
    w.string(r.name);
    w.key("description");
    w.string(r.description);
    w.key("owner");
    w.string(r.owner);
    w.key("address");
    w.string(r.address);
    w.key("port");
    w.number(r.port);
    w.key("players");
    w.number(r.players);
    w.key("maxPlayers");
    w.number(r.max_players);
    w.key("hasPassword");
    w.boolean(r.has_password);
    w.key("game");
    w.string(r.game);
    w.key("gameVersion");
    w.string_or_null(r.game_version);
    w.end_object();
  }
  w.end_array();
  return w.take();
}

std::string lobby_request_url(std::string_view lobby_url) {
  std::string url =
      lobby_url.starts_with("http") ? std::string(lobby_url) : "https://" + std::string(lobby_url);
  while (!url.empty() && url.back() == '/')
    url.pop_back();
  return url + "/lobby";
}

}  // namespace online
