#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "env_table.hpp"
#include "paths/resolve.hpp"

namespace fs = std::filesystem;

namespace {

using Env = testing_support::EnvTable;
using testing_support::env_table;

paths::DataLayout resolve(const Env& env) {
  return paths::resolve_paths(std::nullopt, env_table(env), std::nullopt);
}

TEST(DataDir, PrecedenceOfTheEnvironment) {
  const fs::path cwd = fs::current_path();
  struct Case {
    Env env;
    fs::path expected;
  };
  const Case cases[] = {
      {{{"QUORVAN_DATA_DIR", "/q"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/q"},
      {{{"QUORVAN_DATA_DIR", "/q/"}}, "/q/"},
      {{{"QUORVAN_DATA_DIR", ""}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x/quorvan"},
      {{{"QUORVAN_DATA_DIR", "/q\xff"}, {"XDG_DATA_HOME", "/x"}}, "/x/quorvan"},
      {{{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x/quorvan"},
      {{{"XDG_DATA_HOME", "/x\xfe"}}, "/x\xfe/quorvan"},
      {{{"XDG_DATA_HOME", "data"}, {"HOME", "/h"}}, "/h/.local/share/quorvan"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/h"}}, "/h/.local/share/quorvan"},
      {{{"HOME", "/h\xff"}}, "/h\xff/.local/share/quorvan"},
      // Relative answers name the same folder, made absolute against the working directory.
      {{{"QUORVAN_DATA_DIR", "relative/dir"}, {"HOME", "/h"}}, cwd / "relative/dir"},
      {{{"XDG_DATA_HOME", "data"}}, cwd / ".local/share/quorvan"},
      {{{"HOME", ""}}, cwd / ".local/share/quorvan"},
      {{}, cwd / ".local/share/quorvan"},
  };
  for (const Case& c : cases) {
    std::string where;
    for (const auto& [k, v] : c.env)
      where += k + "=" + v + " ";
    SCOPED_TRACE(where);
    EXPECT_EQ(resolve(c.env).data_dir.native(), c.expected.native());
  }
}

TEST(DataDir, SubPathsAndInstallFoldersDeriveFromIt) {
  const paths::DataLayout layout = resolve({{"QUORVAN_DATA_DIR", "/d"}});
  EXPECT_EQ(layout.logs_dir, "/d/logs");
  EXPECT_EQ(layout.content_dir, "/d/content");
  EXPECT_EQ(layout.base_dir, "/d/content/base");
  EXPECT_EQ(layout.updates_dir, "/d/content/updates");
  EXPECT_EQ(layout.compat_dir, "/d/compat");
  EXPECT_EQ(layout.native_dir, "/d/native");
  EXPECT_EQ(layout.engines_dir, "/d/engines");
  EXPECT_EQ(layout.downloads_dir, "/d/downloads");
  EXPECT_EQ(layout.settings_file, "/d/settings.json");
  EXPECT_EQ(paths::native_engine_dir(layout), "/d/engines/native/v0.2.4");
  EXPECT_EQ(paths::online_engine_dir(layout), "/d/engines/online/v1.10.6");
  // Nothing to locate without a resource folder or an executable.
  EXPECT_EQ(layout.native_roots, std::vector<fs::path>{"/d/engines/native/v0.2.4"});
  EXPECT_FALSE(layout.compat_engine_dir);
  EXPECT_FALSE(layout.dlss_plugin_src);
  EXPECT_FALSE(layout.font_file);
}

TEST(DataDir, CloneIsAnIndependentCopy) {
  const paths::DataLayout layout = resolve({{"QUORVAN_DATA_DIR", "/d"}});
  paths::DataLayout copy = paths::clone_data_layout(layout);
  EXPECT_EQ(copy, layout);
  copy.native_roots.push_back("/elsewhere");
  copy.data_dir = "/other";
  EXPECT_EQ(layout.native_roots.size(), 1u);
  EXPECT_EQ(layout.data_dir, "/d");
}

TEST(CurrentExe, IsThisTestProgram) {
  const std::optional<fs::path> exe = paths::current_exe();
  ASSERT_TRUE(exe);
  EXPECT_TRUE(exe->is_absolute());
  EXPECT_EQ(exe->filename(), "test_paths");
}

}  // namespace
