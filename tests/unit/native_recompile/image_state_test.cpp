#include "native/detail/image_state.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "native/detail/patch_stamp.hpp"
#include "settings/settings.hpp"
#include "temp_dir.hpp"

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

TEST(PatchStamp, Split60OnlyForTheTwoAcceptedUpdates) {
  const struct {
    bool split60;
    std::uint32_t update;
    const char* stamp;
    const char* label;
  } cases[] = {
      {true, 0x170000, R"({"patches":["split60"]})", "4.0.1"},
      {true, 0x140000, R"({"patches":["split60"]})", "3.0.4"},
      {true, 0x10000, R"({"patches":[]})", ""},
      {true, 0, R"({"patches":[]})", ""},
      {false, 0x170000, R"({"patches":[]})", "4.0.1"},
  };
  for (const auto& c : cases) {
    settings::Settings s;
    s.controls.split60 = c.split60;
    EXPECT_EQ(native::patch_stamp(native::active_patches(s, c.update)), c.stamp) << c.update;
    EXPECT_EQ(native::expected_update_label(c.update), c.label) << c.update;
  }
}

TEST(EngineVersion, TrimmedTextOrEmpty) {
  const struct {
    const char* content;  // nullptr: no file
    const char* version;
  } cases[] = {
      {"0.2.4\n", "0.2.4"}, {" \t0.2.4\r\n\n", "0.2.4"}, {"", ""}, {"0.2.4\xff", ""}, {nullptr, ""},
  };
  for (const auto& c : cases) {
    TempDir root;
    if (c.content) write_file(root / "engine/ENGINE_VERSION", c.content);
    EXPECT_EQ(native::read_engine_version(root.path()), c.version) << (c.content ? c.content : "");
  }
}

// A module folder as the setup tool leaves it after building for 0.2.4 and 4.0.1.
void lay_out_built_module(const fs::path& module) {
  write_file(module / "librecompiled_image.so", "ELF");
  write_file(module / "module.json", R"({"engineVersion":"0.2.4","update":"4.0.1","x":[1,2]})");
}

TEST(ImageUpToDate, EveryConditionDecides) {
  const std::string no_patches = R"({"patches":[]})";
  const std::string split60 = R"({"patches":["split60"]})";
  const native::ImageWanted wanted{"0.2.4", "4.0.1", no_patches};

  const struct {
    const char* what;
    std::function<void(const fs::path&)> change;
    native::ImageWanted wanted;
    bool up_to_date;
  } cases[] = {
      {"as built, no stamp file", [](const fs::path&) {}, wanted, true},
      {"stamp file equal", [&](const fs::path& m) { write_file(m / "quorvan.json", no_patches); },
       wanted, true},
      {"stamp file with a line feed",
       [&](const fs::path& m) { write_file(m / "quorvan.json", no_patches + "\n"); }, wanted,
       false},
      {"no stamp file, patch wanted", [](const fs::path&) {}, {"0.2.4", "4.0.1", split60}, false},
      {"stamp with patch, none wanted",
       [&](const fs::path& m) { write_file(m / "quorvan.json", split60); }, wanted, false},
      {"stamp with patch, patch wanted",
       [&](const fs::path& m) { write_file(m / "quorvan.json", split60); },
       {"0.2.4", "4.0.1", split60},
       true},
      {"module.json missing", [](const fs::path& m) { fs::remove(m / "module.json"); }, wanted,
       false},
      {"module.json not JSON", [](const fs::path& m) { write_file(m / "module.json", "{oops"); },
       wanted, false},
      {"image missing", [](const fs::path& m) { fs::remove(m / "librecompiled_image.so"); }, wanted,
       false},
      {"image is a folder",
       [](const fs::path& m) {
         fs::remove(m / "librecompiled_image.so");
         fs::create_directories(m / "librecompiled_image.so");
       },
       wanted, false},
      {"engine version empty", [](const fs::path&) {}, {"", "4.0.1", no_patches}, false},
      {"other engine version", [](const fs::path&) {}, {"0.2.5", "4.0.1", no_patches}, false},
      {"engineVersion not a string",
       [](const fs::path& m) {
         write_file(m / "module.json", R"({"engineVersion":24,"update":"4.0.1"})");
       },
       wanted, false},
      {"other update", [](const fs::path&) {}, {"0.2.4", "3.0.4", no_patches}, false},
      {"update missing, none expected",
       [](const fs::path& m) { write_file(m / "module.json", R"({"engineVersion":"0.2.4"})"); },
       {"0.2.4", "", no_patches},
       true},
      {"update not a string, none expected",
       [](const fs::path& m) {
         write_file(m / "module.json", R"({"engineVersion":"0.2.4","update":401})");
       },
       {"0.2.4", "", no_patches},
       true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path module = dir / "module";
    lay_out_built_module(module);
    c.change(module);
    EXPECT_EQ(native::image_up_to_date(module, c.wanted), c.up_to_date) << c.what;
  }
}

}  // namespace
