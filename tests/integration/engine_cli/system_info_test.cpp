#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "driver.hpp"
#include "standin.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing_support::write_file;

// A fake sysfs tree, stand-ins for the three probing tools on PATH and a HOME of its own.
class SystemInfoCli : public ::testing::Test {
 protected:
  void card(const std::string& name, const std::string& vendor,
            const std::optional<std::string>& slot, const std::optional<std::string>& vram = {}) {
    const fs::path device = sys() / "class/drm" / name / "device";
    write_file(device / "vendor", vendor);
    if (slot) write_file(device / "uevent", "DRIVER=x\nPCI_SLOT_NAME=" + *slot + "\nPCI_ID=1:2\n");
    if (vram) write_file(device / "mem_info_vram_total", *vram);
  }

  fs::path tool(const std::string& name) const { return tmp_ / "bin" / name; }

  ordered_json system_info(std::vector<std::string> extra_env = {}) {
    std::vector<std::string> env = {
        "PATH=" + (tmp_ / "bin").string(), "HOME=" + (tmp_ / "home").string(),
        "QUORVAN_DATA_DIR=" + (tmp_ / "data").string(), "LANG=it_IT.UTF-8"};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    auto r = engine_cli::qv_dev({"system-info", "--sys-root", sys().string()}, env, tmp_.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return ordered_json::parse(r.out);
  }

  fs::path sys() const { return tmp_ / "sys"; }

  testing_support::TempDir tmp_;
};

TEST_F(SystemInfoCli, GpusDisplaysAndLosslessFromTheirSources) {
  card("card0", "0x10de\n", "0000:01:00.0", "17163091968\n");
  card("card0-HDMI-A-1", "0x10de\n", "0000:01:00.0");          // a connector, never a card
  card("card1", "0x10de\n", "0000:01:00.0", "17163091968\n");  // the same device again
  card("card2", "0x1002\n", "0000:03:00.0", "8589934592");
  card("card3", "8086", std::nullopt);      // no slot: lspci is not asked
  card("card4", "0xzz\n", "0000:04:00.0");  // unparsable vendor: left out
  card("card5", "0x0x1af4", "0000:05:00.0", "not a number");
  fs::create_directories(sys() / "class/drm/version");

  for (const char* name : {"lspci", "nvidia-smi", "xrandr"}) {
    testing_support::place_standin(tool(name));
  }
  testing_support::write_script(
      tool("lspci"),
      "device 0000:01:00.0 01:00.0 \"VGA compatible controller\" \"NVIDIA Corporation\" "
      "\"AD102 [GeForce RTX 4090]\" -ra1 \"Micro-Star\" \"Device 5103\"\n"
      "device 0000:03:00.0 03:00.0 \"VGA compatible controller\"\n"
      "device 0000:05:00.0 05:00.0 \"Display controller\" \"Red Hat, Inc.\" \"Virtio GPU\"\n");
  // Only the first line counts, without its carriage return.
  testing_support::write_script(tool("nvidia-smi"), "rawout 3535302e35342e31340d0a3535312e300a\n");
  testing_support::write_script(
      tool("xrandr"),
      "out Screen 0: minimum 8 x 8, current 4480 x 1440, maximum 32767 x 32767\n"
      "out DP-1 connected primary 2560x1440+0+0 (normal left inverted right x axis y axis)\n"
      "out    2560x1440     143.97*+  59.95\n"
      "out    1920x1080     60.00 +  50.00\n"
      "out HDMI-1 connected 1920x1080+2560+0\n"
      "out    1920x1080i    60.00*+\n");
  const fs::path library = tmp_ / "library\\two";
  write_file(library / "steamapps/common/Lossless Scaling/Lossless.dll", "dll");
  write_file(tmp_ / "home/.local/share/Steam/steamapps/libraryfolders.vdf",
             "\t\"path\"\t\t\"" + tmp_.path().string() + "/library\\\\two\"\n");

  const ordered_json info = system_info({"QUORVAN_LOSSLESS_DLL=" + (tmp_ / "home").string()});

  // The GPUs come in listing order; build the expectation in that order.
  const std::map<std::string, ordered_json> by_card = {
      {"card0",
       {{"name", "AD102 [GeForce RTX 4090]"},
        {"vendor", "nvidia"},
        {"vramMb", 16368},
        {"driver", "550.54.14"}}},
      {"card2", {{"name", "GPU 1002"}, {"vendor", "amd"}, {"vramMb", 8192}, {"driver", nullptr}}},
      {"card3",
       {{"name", "GPU 8086"}, {"vendor", "intel"}, {"vramMb", nullptr}, {"driver", nullptr}}},
      {"card5",
       {{"name", "Virtio GPU"}, {"vendor", "other"}, {"vramMb", nullptr}, {"driver", nullptr}}},
  };
  ordered_json gpus = ordered_json::array();
  bool nvidia_listed = false;
  for (const auto& entry : fs::directory_iterator(sys() / "class/drm")) {
    std::string name = entry.path().filename().string();
    if (name == "card1") name = "card0";  // whichever of the pair comes first stands for both
    if (name == "card0") {
      if (nvidia_listed) continue;
      nvidia_listed = true;
    }
    if (auto it = by_card.find(name); it != by_card.end()) gpus.push_back(it->second);
  }
  EXPECT_EQ(info["gpus"].dump(), gpus.dump());

  // lspci once per new slot, nvidia-smi once for the one NVIDIA card.
  std::vector<std::string> slots;
  for (const auto& record : testing_support::standin_records(tool("lspci"))) {
    slots.push_back(testing_support::json_texts(record.find("argv")).back());
  }
  std::sort(slots.begin(), slots.end());
  // Not for the card without a slot, nor for one whose vendor could not be read.
  EXPECT_EQ(slots, (std::vector<std::string>{"0000:01:00.0", "0000:03:00.0", "0000:05:00.0"}));
  EXPECT_EQ(testing_support::standin_records(tool("nvidia-smi")).size(), 1u);

  EXPECT_EQ(
      info["displays"].dump(),
      R"([{"width":2560,"height":1440,"refreshHz":144},{"width":1920,"height":1080,"refreshHz":60}])");
  EXPECT_EQ(info["losslessDll"],
            (library / "steamapps/common/Lossless Scaling/Lossless.dll").string());
  EXPECT_EQ(info["locale"].dump(), R"({"language":"it","country":"IT"})");
  EXPECT_EQ(info["dataDir"], (tmp_ / "data").string());
  std::vector<std::string> keys;
  for (const auto& [key, value] : info.items())
    keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"os", "cpu", "cores", "ramGb", "gpus", "displays",
                                            "losslessDll", "nativeEngine", "compatEngine",
                                            "onlineEngine", "locale", "dataDir"}));
}

TEST_F(SystemInfoCli, MissingToolsAndTreesLeaveTheFactsEmpty) {
  card("card0", "0x10de", "0000:01:00.0");
  fs::create_directories(tmp_ / "bin");
  const ordered_json info = system_info();
  EXPECT_EQ(info["gpus"].dump(),
            R"([{"name":"GPU 10de","vendor":"nvidia","vramMb":null,"driver":null}])");
  EXPECT_EQ(info["displays"].dump(), "[]");
  EXPECT_TRUE(info["losslessDll"].is_null());

  fs::remove_all(sys());
  EXPECT_EQ(system_info()["gpus"].dump(), "[]");
}

TEST_F(SystemInfoCli, TheCommandAnswersTheSameRecordFromThePool) {
  fs::create_directories(tmp_ / "bin");
  auto r =
      engine_cli::qv_dev({"invoke", "system_info"},
                         {"PATH=" + (tmp_ / "bin").string(), "HOME=" + (tmp_ / "home").string(),
                          "QUORVAN_DATA_DIR=" + (tmp_ / "data").string()},
                         tmp_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const ordered_json info = ordered_json::parse(r.out);
  EXPECT_EQ(info["dataDir"], (tmp_ / "data").string());
  EXPECT_EQ(info["displays"].dump(), "[]");
  EXPECT_GT(info["cores"].get<unsigned>(), 0u);
  EXPECT_FALSE(info["os"].get<std::string>().empty());
}

}  // namespace
