// install_component and components_status through the dispatcher, with the real components.
#include "prepare/install_component.hpp"

#include <gtest/gtest.h>

#include "components/detail/sha256.hpp"
#include "contract/app_handle.hpp"
#include "https_server.hpp"
#include "lib_fixture.hpp"
#include "test_bytes.hpp"

namespace {

using lib_test::RecordedEvent;

std::vector<std::string> step_payloads(lib_test::RecordingApp& app) {
  std::vector<std::string> out;
  for (const auto& e : app.events())
    if (e.name == "prepare://step") out.push_back(e.payload);
  return out;
}

class InstallComponent : public lib_test::LibTest {};

TEST_F(InstallComponent, NamesAreJudgedByTheWorkerAndReportedOnlyThroughItsDoneEvent) {
  start();
  auto answer = invoke("install_component", R"({"name":"Online"})");
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.text, "null");
  auto done = app.wait_for("component://done");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->payload, R"({"message":"Unknown component: Online","name":"Online","ok":false})");
  EXPECT_TRUE(step_payloads(app).empty());
  EXPECT_FALSE(lib::registered_state()->preparing.load());
}

TEST_F(InstallComponent, TheNativeEngineFoundThroughItsFolderVariable) {
  env["QUORVAN_NATIVE_DIR"] = (root / "lumenforge").string();
  std::filesystem::create_directories(root / "lumenforge" / "engine");
  lib_test::write_file(root / "lumenforge" / "engine" / "mk8d-engine", "elf");
  start();
  ASSERT_TRUE(invoke("install_component", R"({"name":"native"})").ok);
  auto done = app.wait_for("component://done");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->payload, R"({"name":"native","ok":true})");
  const std::string root_text = (root / "lumenforge").string();
  EXPECT_EQ(
      step_payloads(app),
      (std::vector<std::string>{
          R"({"id":"native-engine","label":"Native engine","state":"running","detail":null,"progress":0})",
          R"({"id":"native-engine","label":"Native engine","state":"done","detail":")" + root_text +
              R"(","progress":1})"}));

  auto status = invoke("components_status");
  ASSERT_TRUE(status.ok) << status.text;
  EXPECT_NE(status.text.find(R"("nativeEngine":")" + root_text + "\""), std::string::npos)
      << status.text;
}

// The online engine's download held by a slow server: a second installation and a preparation
// are refused without any event, and cancel_prepare ends the download.
TEST_F(InstallComponent, ACancelledDownloadEndsTheInstallationAndFreesTheFlag) {
  static testing_support::HttpsServer server;
  const std::string bytes = testing_support::random_bytes(400'000, 7);
  lib_test::write_file(server.www() / "held.tar.gz", bytes);
  components::Sha256 sha;
  sha.update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  const auto digest = sha.finish();

  components::CorvalisInstallOptions options;
  options.release = {server.url("/f/held.tar.gz?chunk=2000&interval=50"), bytes.size(),
                     components::sha256_hex(digest)};
  options.download.http.extra_ca_file = testing_support::test_ca().ca_file;
  options.download.http.noproxy = "127.0.0.1,localhost";
  options.progress_interval = std::chrono::milliseconds(0);
  lib::worker_bodies().component_install =
      [options](contract::AppHandle& app, const paths::DataLayout& layout, std::string_view name,
                const std::shared_ptr<std::atomic<bool>>& cancel) {
        return prepare::install_component_with(app, layout, name, cancel, options);
      };
  start();

  ASSERT_TRUE(invoke("install_component", R"({"name":"online"})").ok);
  // The running event at 0, then the first download report.
  ASSERT_TRUE(app.wait_for("prepare://step", 2));
  const std::size_t events_before = app.events().size();
  auto second = invoke("install_component", R"({"name":"dlss"})");
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.text, "Another preparation is running");
  auto prepare = invoke("prepare", R"({"engine":"compat"})");
  EXPECT_FALSE(prepare.ok);
  EXPECT_EQ(prepare.text, "A preparation is already running");
  for (std::size_t i = events_before; i < app.events().size(); ++i)
    EXPECT_NE(app.events()[i].name, "component://done");
  // A page loaded now is told of the installation that runs, not of the refused ones.
  auto running = invoke("running_work");
  ASSERT_TRUE(running.ok) << running.text;
  EXPECT_TRUE(running.text.starts_with(
      R"({"engine":false,"preparation":null,"installation":{"name":"online","number":1,"steps":[{"id":"online-engine","label":"Ryujinx Corvalis","state":"running",)"))
      << running.text;

  ASSERT_TRUE(invoke("cancel_prepare").ok);
  auto done = app.wait_for("component://done");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->payload, R"({"message":"Cancelled","name":"online","ok":false})");
  EXPECT_EQ(
      step_payloads(app).back(),
      R"({"id":"online-engine","label":"Ryujinx Corvalis","state":"error","detail":"Cancelled","progress":null})");
  EXPECT_FALSE(lib::registered_state()->preparing.load());
  // Told as ended, with its reason, until a page has shown it.
  EXPECT_TRUE(
      invoke("running_work")
          .text.ends_with(
              R"("state":"error","detail":"Cancelled","progress":null}],"result":{"message":"Cancelled","name":"online","ok":false}}})"))
      << invoke("running_work").text;
  // One done event for the one installation that started.
  std::size_t dones = 0;
  for (const auto& e : app.events())
    dones += e.name == "component://done";
  EXPECT_EQ(dones, 1u);
}

}  // namespace
