#include <algorithm>
#include <charconv>
#include <cstdint>

#include "json/events.hpp"
#include "json/record.hpp"
#include "online/detail/version_token.hpp"
#include "online/lobby.hpp"

namespace online {

namespace {

constexpr std::string_view kGame = "Mario Kart 8";

// A number written as a non-negative integer ("24872", not "24872.0", "1e3" or "-1") that fits
// in T; anything else, an out-of-range number included, gives the fallback.
template <class T>
T whole_number_or(std::string_view lexeme, T fallback) {
  if (lexeme.empty() ||
      !std::all_of(lexeme.begin(), lexeme.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return fallback;
  }
  T n{};
  auto [end, ec] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), n);
  if (ec != std::errc() || end != lexeme.data() + lexeme.size()) return fallback;
  return n;
}

bool names_the_game(std::string_view text) {
  return text.find(kGame) != std::string_view::npos;
}

// Builds the game's rooms while the reply is read, keeping nothing of the reply but the room in
// progress: the reply may be large and hold anything, and only the rooms are wanted. A key given
// twice counts with its last value, as an untyped JSON map keeps it.
class RoomCollector final : public json::Handler {
 public:
  std::vector<LobbyRoom> take() {
    std::stable_sort(rooms_.begin(), rooms_.end(),
                     [](const LobbyRoom& a, const LobbyRoom& b) { return a.players > b.players; });
    return std::move(rooms_);
  }

  void null_value(json::Position) override { arrive(Kind::Null); }
  void boolean(bool value, json::Position) override { arrive(Kind::Bool, {}, value); }
  void number(std::string_view lexeme, json::Position) override { arrive(Kind::Number, lexeme); }
  void string(std::string&& value, json::Position) override { arrive(Kind::String, value); }
  void begin_array(json::Position) override { frames_.push_back(arrive(Kind::Array)); }
  void begin_object(json::Position) override { frames_.push_back(arrive(Kind::Object)); }
  void key(std::string&& name, json::Position) override {
    if (frames_.back() != Frame::Ignored) key_ = std::move(name);
  }
  void end_array() override { frames_.pop_back(); }
  void end_object() override {
    const Frame done = frames_.back();
    frames_.pop_back();
    if (done == Frame::Player && player_plays_) room_has_player_of_game_ = true;
    if (done == Frame::Room && (room_names_game_ || room_has_player_of_game_)) {
      room_.players = static_cast<std::uint32_t>(players_);
      room_.game_version = version_token(room_.game);
      if (!room_.game_version) room_.game_version = version_token(room_.name);
      if (!room_.game_version) room_.game_version = version_token(room_.description);
      rooms_.push_back(std::move(room_));
    }
  }

 private:
  using Kind = json::Value::Kind;
  // What an open container is to the reply.
  enum class Frame { Reply, Rooms, Room, Players, Player, Ignored };

  // A value starts (a scalar, or a container that opens); answers what it is when it is a
  // container.
  Frame arrive(Kind kind, std::string_view text = {}, bool flag = false) {
    if (frames_.empty()) return kind == Kind::Object ? Frame::Reply : Frame::Ignored;
    switch (frames_.back()) {
      case Frame::Reply:
        if (key_ != "rooms") return Frame::Ignored;
        rooms_.clear();
        return kind == Kind::Array ? Frame::Rooms : Frame::Ignored;
      case Frame::Rooms:
        if (kind != Kind::Object) return Frame::Ignored;
        room_ = LobbyRoom{};
        room_names_game_ = false;
        players_ = 0;
        room_has_player_of_game_ = false;
        return Frame::Room;
      case Frame::Room:
        return room_field(kind, text, flag);
      case Frame::Players:
        ++players_;
        if (kind != Kind::Object) return Frame::Ignored;
        player_plays_ = false;
        return Frame::Player;
      case Frame::Player:
        if (key_ == "gameName") player_plays_ = kind == Kind::String && names_the_game(text);
        return Frame::Ignored;
      case Frame::Ignored:
        return Frame::Ignored;
    }
    return Frame::Ignored;
  }

  // The value of the room's key `key_`.
  Frame room_field(Kind kind, std::string_view text, bool flag) {
    const auto text_or_empty = [&] {
      return kind == Kind::String ? std::string(text) : std::string();
    };
    if (key_ == "id") {
      room_.id = text_or_empty();
    } else if (key_ == "name") {
      room_.name = text_or_empty();
    } else if (key_ == "description") {
      room_.description = text_or_empty();
    } else if (key_ == "owner") {
      room_.owner = text_or_empty();
    } else if (key_ == "address") {
      room_.address = text_or_empty();
    } else if (key_ == "preferredGameName") {
      room_.game = text_or_empty();
      room_names_game_ = kind == Kind::String && names_the_game(text);
    } else if (key_ == "port") {
      room_.port = kind == Kind::Number ? whole_number_or<std::uint16_t>(text, 24872) : 24872;
    } else if (key_ == "maxPlayers") {
      room_.max_players = kind == Kind::Number ? whole_number_or<std::uint32_t>(text, 8) : 8;
    } else if (key_ == "hasPassword") {
      room_.has_password = kind == Kind::Bool && flag;
    } else if (key_ == "players") {
      // Every element counts, whatever its type; the game may be named by an object element.
      players_ = 0;
      room_has_player_of_game_ = false;
      if (kind == Kind::Array) return Frame::Players;
    }
    return Frame::Ignored;
  }

  std::vector<Frame> frames_;
  // The last key read in an object that matters.
  std::string key_;
  std::vector<LobbyRoom> rooms_;
  // The room being read.
  LobbyRoom room_;
  bool room_names_game_ = false;
  std::uint64_t players_ = 0;
  bool room_has_player_of_game_ = false;
  // The player object being read names the game.
  bool player_plays_ = false;
};

}  // namespace

std::expected<std::vector<LobbyRoom>, json::Error> rooms_from_reply(std::string_view reply) {
  RoomCollector rooms;
  if (auto read = json::read_events(reply, rooms); !read) return std::unexpected(read.error());
  return rooms.take();
}

// Written only, with the page's keys in field order.
constexpr auto json_record(json::Tag<LobbyRoom>) {
  using R = LobbyRoom;
  return json::record<R>(
      "LobbyRoom", json::Missing::Fail, json::Field{"id", &R::id}, json::Field{"name", &R::name},
      json::Field{"description", &R::description}, json::Field{"owner", &R::owner},
      json::Field{"address", &R::address}, json::Field{"port", &R::port},
      json::Field{"players", &R::players}, json::Field{"maxPlayers", &R::max_players},
      json::Field{"hasPassword", &R::has_password}, json::Field{"game", &R::game},
      json::Field{"gameVersion", &R::game_version});
}

std::string rooms_json(const std::vector<LobbyRoom>& rooms) {
  return json::to_json(rooms, json::Style::Compact);
}

std::string lobby_request_url(std::string_view lobby_url) {
  std::string url =
      lobby_url.starts_with("http") ? std::string(lobby_url) : "https://" + std::string(lobby_url);
  while (!url.empty() && url.back() == '/')
    url.pop_back();
  return url + "/lobby";
}

}  // namespace online
