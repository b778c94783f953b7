#include <gtest/gtest.h>

#include <string>

#include "online/lobby.hpp"

namespace {

std::string answer_for(const std::string& reply) {
  auto rooms = online::rooms_from_reply(reply);
  EXPECT_TRUE(rooms) << reply;
  return rooms ? online::rooms_json(*rooms) : "error: " + rooms.error().text();
}

TEST(LobbyUrl, BuildsTheRequestAddress) {
  struct Case {
    const char* setting;
    const char* url;
  };
  const Case cases[] = {
      {"api.example.org", "https://api.example.org/lobby"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/lobby"},
      {"https://api.example.org/v1///", "https://api.example.org/v1/lobby"},
      {"HTTP://x", "https://HTTP://x/lobby"},
      {"", "https:/lobby"},
      {" http://x", "https:// http://x/lobby"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(online::lobby_request_url(c.setting), c.url) << c.setting;
}

TEST(LobbyReply, KeepsTheGamesRoomsWithTheirFallbacksFullestFirst) {
  const std::string reply = R"({"rooms":[
    {"id":"a","name":"two players","preferredGameName":"Mario Kart 8 Deluxe 4.0.1",
     "players":[1,2],"port":24873,"maxPlayers":12,"hasPassword":true,"address":"1.2.3.4",
     "owner":"o","description":"d"},
    {"id":"b","name":"lower case","preferredGameName":"mario kart 8 deluxe","players":[1,2,3]},
    "not an object",
    {"id":"c","name":"room 3.0.4","players":[{"gameName":"Zelda"},{"gameName":"Mario Kart 8 Deluxe"},7,null,"x"],
     "port":24872.0,"maxPlayers":1e3,"hasPassword":"true"},
    {"id":"d","preferredGameName":"Mario Kart 8","players":[{},{}],"port":-1,"maxPlayers":-8,
     "description":"[1.2.3]"},
    {"id":"e","preferredGameName":"Mario Kart 8","port":0,"maxPlayers":99999999999,"players":{}},
    {"id":7,"name":["x"],"preferredGameName":"Mario Kart 8","port":"24000","players":[1,2],
     "port":65536}
  ]})";
  EXPECT_EQ(
      answer_for(reply),
      R"([{"id":"c","name":"room 3.0.4","description":"","owner":"","address":"","port":24872,"players":5,"maxPlayers":8,"hasPassword":false,"game":"","gameVersion":"3.0.4"},)"
      R"({"id":"a","name":"two players","description":"d","owner":"o","address":"1.2.3.4","port":24873,"players":2,"maxPlayers":12,"hasPassword":true,"game":"Mario Kart 8 Deluxe 4.0.1","gameVersion":"4.0.1"},)"
      R"({"id":"d","name":"","description":"[1.2.3]","owner":"","address":"","port":24872,"players":2,"maxPlayers":8,"hasPassword":false,"game":"Mario Kart 8","gameVersion":"1.2.3"},)"
      R"({"id":"","name":"","description":"","owner":"","address":"","port":24872,"players":2,"maxPlayers":8,"hasPassword":false,"game":"Mario Kart 8","gameVersion":null},)"
      R"({"id":"e","name":"","description":"","owner":"","address":"","port":0,"players":0,"maxPlayers":8,"hasPassword":false,"game":"Mario Kart 8","gameVersion":null}])");
}

TEST(LobbyReply, SortIsStableAmongEqualCounts) {
  const std::string reply = R"({"rooms":[
    {"id":"first","preferredGameName":"Mario Kart 8","players":[1,2]},
    {"id":"full","preferredGameName":"Mario Kart 8","players":[1,2,3,4,5]},
    {"id":"second","preferredGameName":"Mario Kart 8","players":[1,2]}]})";
  auto rooms = online::rooms_from_reply(reply);
  ASSERT_TRUE(rooms);
  ASSERT_EQ(rooms->size(), 3u);
  EXPECT_EQ((*rooms)[0].id, "full");
  EXPECT_EQ((*rooms)[1].id, "first");
  EXPECT_EQ((*rooms)[2].id, "second");
}

// A key given twice counts with its last value, at every level the rooms are read from; values
// of keys that are not read, however deep, change nothing.
TEST(LobbyReply, RepeatedKeysCountWithTheirLastValue) {
  struct Case {
    const char* reply;
    const char* ids;
  };
  const Case cases[] = {
      {R"({"rooms":[{"id":"a","preferredGameName":"Mario Kart 8"}],"rooms":[{"id":"b","preferredGameName":"Mario Kart 8"}]})",
       "b"},
      {R"({"rooms":[{"id":"a","preferredGameName":"Mario Kart 8"}],"rooms":{}})", ""},
      {R"({"rooms":[{"id":"a","preferredGameName":"Mario Kart 8","preferredGameName":"Zelda"}]})",
       ""},
      {R"({"rooms":[{"id":"a","preferredGameName":7,"preferredGameName":"Mario Kart 8"}]})", "a"},
      {R"({"rooms":[{"id":"a","players":[{"gameName":"Mario Kart 8"}],"players":[{}]}]})", ""},
      {R"({"rooms":[{"id":"a","players":[{"gameName":"Mario Kart 8","gameName":null}]}]})", ""},
      {R"({"rooms":[{"id":"a","id":["b"],"x":{"rooms":[{"id":"c","preferredGameName":"Mario Kart 8"}],"gameName":"Mario Kart 8"},"players":[[{"gameName":"Mario Kart 8"}]]}]})",
       ""},
      {R"({"x":{"rooms":[{"id":"c","preferredGameName":"Mario Kart 8"}]},"rooms":[{"id":"a","id":"b","players":[{"x":{"gameName":"x"},"gameName":"Mario Kart 8"}]}]})",
       "b"},
  };
  for (const Case& c : cases) {
    auto rooms = online::rooms_from_reply(c.reply);
    ASSERT_TRUE(rooms) << c.reply;
    std::string ids;
    for (const online::LobbyRoom& r : *rooms)
      ids += r.id;
    EXPECT_EQ(ids, c.ids) << c.reply;
  }
  EXPECT_EQ(
      answer_for(
          R"({"rooms":[{"id":"a","name":"n 1.2.3","name":5,"port":1,"port":"2","maxPlayers":3,"maxPlayers":4,"hasPassword":true,"hasPassword":1,"preferredGameName":"Mario Kart 8"}]})"),
      R"([{"id":"a","name":"","description":"","owner":"","address":"","port":24872,"players":0,"maxPlayers":4,"hasPassword":false,"game":"Mario Kart 8","gameVersion":null}])");
}

TEST(LobbyReply, ATextThatIsNotJsonIsRefusedWithTheReadersError) {
  auto rooms =
      online::rooms_from_reply(R"({"rooms":[{"id":"a","preferredGameName":"Mario Kart 8"}])");
  ASSERT_FALSE(rooms);
  EXPECT_EQ(rooms.error().text(), "EOF while parsing an object at line 1 column 57");
}

TEST(LobbyReply, RepliesWithoutARoomsArrayHoldNoRooms) {
  for (const char* reply :
       {R"([{"preferredGameName":"Mario Kart 8"}])", R"({"error":"x"})",
        R"({"rooms":{"0":{"preferredGameName":"Mario Kart 8"}}})", "null", R"({"rooms":"[]"})"}) {
    EXPECT_EQ(answer_for(reply), "[]") << reply;
  }
}

}  // namespace
