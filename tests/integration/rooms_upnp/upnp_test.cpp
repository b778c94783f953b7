#include "online/detail/upnp.hpp"

#include <chrono>

#include "online/detail/lan_address.hpp"
#include "upnp_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Upnp : public rooms_test::InNamespaces {};

online::UpnpTimings quick() {
  return {.answer_wait = 1500ms, .search_limit = 3s, .action_limit = 1s};
}

TEST_F(Upnp, LanAddressIsTheDefaultRoutesInterfaceOrTheFixedText) {
  make_lab();
  EXPECT_EQ(online::lan_ipv4_address(), "10.231.0.2");
  lab_.reset();
  make_lab(Shape::OnlyLoopback);
  auto none = online::lan_ipv4_address();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(),
            "The Local IP Address wasn't available in the network interfaces list/table");
}

TEST_F(Upnp, FindsTheGatewayAndDrivesItsMappings) {
  make_lab();
  start_igd(R"({"status":"Disconnected"})");
  ASSERT_TRUE(lab_->in_lan());
  auto gateway = online::search_gateway(quick());
  ASSERT_TRUE(gateway) << gateway.error();
  EXPECT_TRUE(gateway->description_url().starts_with("http://10.231.0.1:"))
      << gateway->description_url();

  EXPECT_TRUE(gateway->add_udp_mapping(24872, "10.231.0.2", "Quorvan room"));
  EXPECT_EQ(gateway->external_address(), "203.0.113.7");
  EXPECT_TRUE(gateway->delete_udp_mapping(24872));
  auto added = actions_from_add();
  ASSERT_EQ(added.size(), 3u);
  EXPECT_EQ(
      added[0],
      R"({"action": "AddPortMapping", "NewRemoteHost": "", "NewExternalPort": "24872", )"
      R"("NewProtocol": "UDP", "NewInternalPort": "24872", "NewInternalClient": "10.231.0.2", )"
      R"("NewEnabled": "1", "NewPortMappingDescription": "Quorvan room", "NewLeaseDuration": "0"})");
  EXPECT_EQ(added[1], R"({"action": "GetExternalIPAddress"})");
  EXPECT_EQ(added[2],
            R"({"action": "DeletePortMapping", "NewRemoteHost": "", "NewExternalPort": "24872", )"
            R"("NewProtocol": "UDP"})");

  // Port 0 never reaches the router.
  auto zero = gateway->add_udp_mapping(0, "10.231.0.2", "Quorvan room");
  EXPECT_FALSE(zero);
  EXPECT_EQ(actions_from_add().size(), 3u);
}

TEST_F(Upnp, RouterFaultsAndSilenceAreBounded) {
  make_lab();
  start_igd(R"({"add":"hang","delete":"fault","external":"fault"})");
  auto gateway = online::search_gateway(quick());
  ASSERT_TRUE(gateway) << gateway.error();
  auto start = Clock::now();
  auto added = gateway->add_udp_mapping(24872, "10.231.0.2", "Quorvan room");
  // The router never answers: only the action's limit ends the wait.
  EXPECT_LT(Clock::now() - start, 30s);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().text, "the router did not answer within 1000 ms");
  EXPECT_TRUE(added.error().unanswered);
  auto deleted = gateway->delete_udp_mapping(24872);
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error(), "NoSuchEntryInArray (714)");
  EXPECT_FALSE(gateway->external_address());
}

// The search's limit is far longer than one answer wait here, so the two stand apart on a machine
// whose cores are busy three times over.
TEST_F(Upnp, NoGatewayWithinTheSearchBound) {
  const online::UpnpTimings timings = {
      .answer_wait = 1500ms, .search_limit = 60s, .action_limit = 1s};
  make_lab();
  start_igd(R"({"ssdp":"silent"})");
  auto start = Clock::now();
  EXPECT_FALSE(online::search_gateway(timings));
  auto took = Clock::now() - start;
  EXPECT_GE(took, 1400ms);  // one answer wait, then the search gives up
  EXPECT_LT(took, 30s);

  // Without a route for the multicast group the search cannot even be sent: no wait at all, not
  // even one for an answer.
  lab_.reset();
  igd_.reset();
  make_lab(Shape::NoDefaultRoute);
  start = Clock::now();
  EXPECT_FALSE(
      online::search_gateway({.answer_wait = 60s, .search_limit = 60s, .action_limit = 1s}));
  EXPECT_LT(Clock::now() - start, 30s);
}

// The real bounds: a router that never answers ends the search after one 5 s wait for an answer,
// inside the 10 s limit of the whole search (the bound leaves a busy machine room).
TEST_F(Upnp, DefaultSearchGivesUpAfterFiveSecondsOfSilence) {
  make_lab();
  start_igd(R"({"ssdp":"silent"})");
  auto start = Clock::now();
  EXPECT_FALSE(online::search_gateway());
  auto took = Clock::now() - start;
  EXPECT_GE(took, 4900ms);
  EXPECT_LT(took, 9s);
}

TEST_F(Upnp, RealDaemonIsFoundAndRefusesTheMapping) {
  make_lab();
  start_miniupnpd();
  auto gateway =
      online::search_gateway({.answer_wait = 3s, .search_limit = 6s, .action_limit = 3s});
  ASSERT_TRUE(gateway) << gateway.error() << testing_support::read_file(dir_ / "igd.log");
  auto added = gateway->add_udp_mapping(24872, "10.231.0.2", "Quorvan room");
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().text, "Action Failed (501)");
  EXPECT_FALSE(added.error().unanswered);
}

}  // namespace
