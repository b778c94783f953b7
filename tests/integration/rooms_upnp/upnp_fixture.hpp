#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "background_process.hpp"
#include "netns_lab.hpp"
#include "temp_dir.hpp"
#include "within.hpp"

namespace rooms_test {

// A test that runs inside network namespaces it makes, with a router in "gw": the IGD stand-in
// or Debian's miniupnpd. Nothing of it reaches any other network.
class InNamespaces : public ::testing::Test {
 protected:
  using Shape = testing_support::NetnsLab::Shape;

  // Makes the namespaces and moves this thread into "lan"; fails the test when it cannot.
  void make_lab(Shape shape = Shape::Routed) {
    lab_ = std::make_unique<testing_support::NetnsLab>(shape);
    ASSERT_EQ(lab_->error(), "") << "this test needs network namespaces of its own";
    ASSERT_TRUE(lab_->enter_lan()) << "cannot enter the test's namespace " << lab_->lan();
  }

  // Starts the IGD stand-in in "gw" with the behaviour `conf` (a JSON object text).
  void start_igd(const std::string& conf = "{}") {
    testing_support::write_file(dir_ / "igd.json", conf);
    igd_ = std::make_unique<testing_support::BackgroundProcess>(
        lab_->in_gw({QV_PYTHON, std::string(QV_SOURCE_DIR) + "/tests/standins/igd/igd_standin.py",
                     dir_.path().string(), "10.231.0.1"}),
        dir_ / "igd.log");
    ASSERT_TRUE(testing_support::wait_for_file(dir_ / "ready"))
        << testing_support::read_file(dir_ / "igd.log");
    if (conf.find(R"("silent")") == std::string::npos) {
      ASSERT_TRUE(lab_->wait_for_router()) << testing_support::read_file(dir_ / "igd.log");
    }
  }

  // Starts Debian's miniupnpd in "gw". Its outside address is private, so it finds itself unable
  // to forward ports and refuses every mapping.
  void start_miniupnpd() {
    ASSERT_TRUE(lab_->add_wan());
    testing_support::write_file(dir_ / "miniupnpd.conf",
                                "ext_ifname=wan0\nlistening_ip=veth0\nhttp_port=5555\n"
                                "enable_natpmp=no\nenable_upnp=yes\nipv6_disable=yes\n"
                                "secure_mode=yes\nsystem_uptime=yes\n"
                                "uuid=3a2c1b9e-6f0d-4a5e-9c1b-2f3e4d5c6b7a\nlease_file=" +
                                    (dir_ / "upnp.leases").string() +
                                    "\nallow 1024-65535 10.231.0.0/24 1024-65535\n"
                                    "deny 0-65535 0.0.0.0/0 0-65535\n");
    igd_ = std::make_unique<testing_support::BackgroundProcess>(
        lab_->in_gw({"/usr/sbin/miniupnpd", "-d", "-f", (dir_ / "miniupnpd.conf").string(), "-P",
                     (dir_ / "miniupnpd.pid").string()}),
        dir_ / "igd.log");
    ASSERT_TRUE(testing_support::wait_for_file(dir_ / "miniupnpd.pid"))
        << testing_support::read_file(dir_ / "igd.log");
    ASSERT_TRUE(lab_->wait_for_router()) << testing_support::read_file(dir_ / "igd.log");
  }

  // The SOAP actions the stand-in received, one JSON object text each, in order.
  std::vector<std::string> actions() {
    std::vector<std::string> lines;
    std::istringstream in(testing_support::read_file(dir_ / "actions.jsonl"));
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  // The actions from the first AddPortMapping on (a client may ask for the status before).
  std::vector<std::string> actions_from_add() {
    std::vector<std::string> all = actions();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].find("\"AddPortMapping\"") != std::string::npos) {
        return {all.begin() + static_cast<long>(i), all.end()};
      }
    }
    return {};
  }

  // The UDP ports the stand-in holds mapped, replaying the changes it completed in their order,
  // once it has completed `changes` of them or `limit` has passed.
  std::set<int> mapped_ports(std::size_t changes,
                             std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::vector<std::string> lines;
    testing_support::wait_until(
        [&] {
          lines.clear();
          std::istringstream in(testing_support::read_file(dir_ / "table.jsonl"));
          for (std::string line; std::getline(in, line);)
            lines.push_back(line);
          return lines.size() >= changes;
        },
        limit);
    std::set<int> ports;
    for (const std::string& line : lines) {
      const int port = std::stoi(line.substr(line.find(':') + 1));
      if (line.find("\"added\"") != std::string::npos) {
        ports.insert(port);
      } else {
        ports.erase(port);
      }
    }
    return ports;
  }

  testing_support::TempDir dir_;
  std::unique_ptr<testing_support::NetnsLab> lab_;
  std::unique_ptr<testing_support::BackgroundProcess> igd_;
};

}  // namespace rooms_test
