// A whole preparation through the developer driver, as the page starts one: key files, a firmware
// zip and NSZ packages from the independent fixture generators, `qv-dev invoke prepare`, and the
// step events and the done event it prints.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "background_process.hpp"
#include "child.hpp"
#include "pkggen.hpp"
#include "processes.hpp"
#include "standin.hpp"
#include "temp_dir.hpp"
#include "within.hpp"

namespace {

namespace fs = std::filesystem;
using invoke_test::run_child;
using testing_support::read_file;
using testing_support::write_file;

struct Printed {
  std::string name;
  nlohmann::json payload;
};

class PrepareDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tmp_.path();
    data = root / "q";
    auto nx = run_child(
        {QV_PYTHON, std::string(QV_SOURCE_DIR) + "/tests/fixtures/nxgen/make_nx_fixtures.py",
         "--out", (root / "nx").string(), "--case", "solid-basic", "--case", "mixed", "--case",
         "block-basic"},
        {});
    ASSERT_EQ(nx.status, 0) << nx.err;
    auto zip =
        run_child({QV_PYTHON, std::string(QV_SOURCE_DIR) + "/tests/fixtures/zipgen/zipgen.py",
                   (root / "Firmware 17.0.1.zip").string(), "--deflate", "Firmware/a.nca=first",
                   "Firmware/sub/b.cnmt.nca=meta", "readme.txt=x"},
                  {});
    ASSERT_EQ(zip.status, 0) << zip.err;
    testing_support::run_pkggen("keys", root / "keys");
    fs::copy_file(root / "nx" / "block-basic" / "block-basic.nsz", root / "DLC Pack.nsz");

    nlohmann::json paths = {
        {"prodKeys", (root / "keys" / "complete" / "prod.keys").string()},
        {"titleKeys", (root / "keys" / "complete" / "title.keys").string()},
        {"firmware", (root / "Firmware 17.0.1.zip").string()},
        {"base", (root / "nx" / "solid-basic" / "solid-basic.nsz").string()},
        {"update", (root / "nx" / "mixed" / "mixed.nsz").string()},
        {"dlc", {(root / "DLC Pack.nsz").string()}},
    };
    write_file(data / "settings.json", nlohmann::json{{"paths", paths}}.dump());
  }

  // Runs `qv-dev invoke <command>` and answers what it prints.
  invoke_test::ChildResult invoke(const std::string& command, const std::string& args,
                                  std::vector<std::string> env = {}) {
    env.insert(env.end(), {"QUORVAN_DATA_DIR=" + data.string(), "HOME=" + root.string(),
                           "PATH=/usr/bin:/bin"});
    return run_child({std::string(QV_BIN_DIR) + "/qv-dev", "invoke", command, args}, env);
  }

  // Runs `qv-dev invoke prepare` and parses what it prints after its answer.
  std::vector<Printed> prepare(const std::string& engine = "compat",
                               std::vector<std::string> env = {}) {
    auto r = invoke("prepare", R"({"engine":")" + engine + R"("})", std::move(env));
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "null");
    std::vector<Printed> printed;
    while (std::getline(lines, line)) {
      const auto space = line.find(' ');
      printed.push_back({line.substr(0, space), nlohmann::json::parse(line.substr(space + 1))});
    }
    return printed;
  }

  static std::string detail_of(const std::vector<Printed>& printed, const std::string& id) {
    std::string detail;
    for (const auto& p : printed) {
      if (p.name == "prepare://step" && p.payload["id"] == id && p.payload["state"] == "done") {
        detail = p.payload["detail"].is_null() ? "null" : p.payload["detail"].get<std::string>();
      }
    }
    return detail;
  }

  // The step events and the done event among the lines that `qv-dev invoke prepare` printed.
  static std::vector<Printed> parse_events(const std::string& out) {
    std::istringstream lines(out);
    std::vector<Printed> printed;
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("prepare://")) continue;
      const auto space = line.find(' ');
      printed.push_back({line.substr(0, space), nlohmann::json::parse(line.substr(space + 1))});
    }
    return printed;
  }

  std::size_t converted_log_lines() {
    std::istringstream in(read_file(data / "logs" / "launcher.log"));
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
      n += line.find("] converted ") != std::string::npos;
    return n;
  }

  testing_support::TempDir tmp_;
  fs::path root;
  fs::path data;
};

TEST_F(PrepareDriver, PrintsTheStepsAndEndsWithTheDoneEvent) {
  auto printed = prepare();
  ASSERT_GE(printed.size(), 7u);
  const char* announced[] = {"keys", "firmware", "base", "update", "dlc", "config"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(printed[i].name, "prepare://step");
    EXPECT_EQ(printed[i].payload["id"], announced[i]);
    EXPECT_EQ(printed[i].payload["state"], "pending");
  }
  EXPECT_EQ(printed.back().name, "prepare://done");
  EXPECT_EQ(printed.back().payload, nlohmann::json::parse(R"({"ok":true})"));
  std::size_t dones = 0;
  for (const auto& p : printed) {
    dones += p.name == "prepare://done";
    EXPECT_NE(p.payload.value("state", ""), "error") << p.payload;
  }
  EXPECT_EQ(dones, 1u);

  const fs::path content = data / "content";
  EXPECT_EQ(detail_of(printed, "keys"), "Copied prod.keys, title.keys");
  EXPECT_EQ(detail_of(printed, "firmware"), "2 NCA files installed");
  EXPECT_EQ(detail_of(printed, "base"), (content / "base" / "base-1.0.0.nsp").string());
  EXPECT_EQ(detail_of(printed, "update"), (content / "updates" / "update-4.0.1.nsp").string());
  EXPECT_EQ(detail_of(printed, "dlc"), "1 packages");
  EXPECT_EQ(detail_of(printed, "config"), "null");
  EXPECT_EQ(read_file(content / "updates" / "dlc-0.DLC Pack.nsp"),
            read_file(root / "nx" / "block-basic" / "expected.nsp"));
  EXPECT_EQ(read_file(data / "compat/nand/system/Contents/registered/b.cnmt.nca"), "meta");
  auto manifest = nlohmann::json::parse(read_file(content / "manifest.json"));
  EXPECT_EQ(manifest["updateVersion"], 0x170000);
  EXPECT_EQ(converted_log_lines(), 3u);

  // The same inputs again: nothing is converted or installed a second time.
  auto again = prepare();
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again.back().payload, nlohmann::json::parse(R"({"ok":true})"));
  EXPECT_EQ(detail_of(again, "firmware"), "Already installed");
  EXPECT_EQ(converted_log_lines(), 0u);
}

TEST_F(PrepareDriver, APrepareSentOnTheDoneEventIsAccepted) {
  // The page may start the next preparation as soon as it sees the done event: the busy flag is
  // free by then.
  write_file(root / "script",
             "prepare {\"engine\":\"compat\"}\nwait prepare://done\n"
             "prepare {\"engine\":\"compat\"}\nwait prepare://done\n");
  auto r = run_child(
      {"/bin/sh", "-c",
       "exec " + std::string(QV_BIN_DIR) + "/qv-dev script < " +
           testing_support::shell_quoted((root / "script").string())},
      {"QUORVAN_DATA_DIR=" + data.string(), "HOME=" + root.string(), "PATH=/usr/bin:/bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> answers, dones;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("answer ") || line.starts_with("error ")) answers.push_back(line);
    if (line.starts_with("prepare://done ")) dones.push_back(line);
  }
  EXPECT_EQ(answers, (std::vector<std::string>{"answer prepare null", "answer prepare null"}));
  EXPECT_EQ(dones, (std::vector<std::string>{R"(prepare://done {"ok":true})",
                                             R"(prepare://done {"ok":true})"}));
}

TEST_F(PrepareDriver, TheNativeEngineIsPreparedWithItsRuntimeFromTheFolderVariable) {
  const fs::path runtime = root / "lumenforge";
  testing_support::place_standin(runtime / "engine" / "mk8d-engine");
  testing_support::write_file(runtime / "engine" / "ENGINE_VERSION", "0.2.4\n");
  const fs::path tool = testing_support::place_standin(runtime / "lumenforge-setup");
  testing_support::write_script(tool, "out PROGRESS 400 Translating modules\nbuild 0.2.4 4.0.1\n");
  const std::vector<std::string> env = {"QUORVAN_NATIVE_DIR=" + runtime.string()};

  auto printed = prepare("native", env);
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed.back().payload, nlohmann::json::parse(R"({"ok":true})"));
  EXPECT_EQ(detail_of(printed, "native-engine"), "Already here (" + runtime.string() + ")");
  EXPECT_EQ(detail_of(printed, "native"), "Game recompiled and verified");
  const auto records = testing_support::standin_records(tool);
  ASSERT_EQ(records.size(), 1u);

  // A second run finds the image up to date and does not start the tool again.
  auto again = prepare("native", env);
  EXPECT_EQ(detail_of(again, "native"), "Game already recompiled for this engine version");
  EXPECT_EQ(testing_support::standin_records(tool).size(), 1u);

  auto status = invoke("components_status", "{}", env);
  ASSERT_EQ(status.status, 0) << status.err;
  auto record = nlohmann::json::parse(status.out);
  EXPECT_EQ(record["nativeEngine"], runtime.string());
  EXPECT_EQ(record["onlineEngine"], nullptr);
  EXPECT_EQ(record.size(), 13u);
}

// The driver running a Native preparation ends on a quit signal as before (the signal's own
// status), but only once the setup tool and what it started in its group have been ended, as the
// launcher's exit ends them; the launcher log says so.
TEST_F(PrepareDriver, AQuitSignalEndsTheSetupToolWithTheDriver) {
  const fs::path runtime = root / "lumenforge";
  testing_support::place_standin(runtime / "engine" / "mk8d-engine");
  write_file(runtime / "engine" / "ENGINE_VERSION", "0.2.4\n");
  const fs::path tool = testing_support::place_standin(runtime / "lumenforge-setup");
  testing_support::write_script(tool, "grandchild 600000\ntouch reached\nwait-file never\n");
  const std::vector<std::string> env = {"QUORVAN_DATA_DIR=" + data.string(),
                                        "HOME=" + root.string(), "PATH=/usr/bin:/bin",
                                        "QUORVAN_NATIVE_DIR=" + runtime.string()};
  const std::string args[] = {std::string(QV_BIN_DIR) + "/qv-dev", "invoke", "prepare",
                              R"({"engine":"native"})"};

  for (const int quit : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(quit));
    fs::remove(runtime / "reached");
    std::vector<char*> argv, envp;
    for (const auto& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env)
      envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t driver = -1;
    ASSERT_EQ(::posix_spawn(&driver, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    const bool reached = testing_support::wait_for_file(runtime / "reached");
    const auto records = testing_support::standin_records(tool);
    const long long group = records.empty() ? -1 : std::stoll(records.back().find("pgid")->text);
    const std::size_t members = group > 0 ? testing_support::group_members(group).size() : 0;
    ::kill(driver, quit);
    int status = 0;
    ::waitpid(driver, &status, 0);
    ASSERT_TRUE(reached) << "the preparation did not reach the setup tool";
    ASSERT_GT(group, 0);
    EXPECT_EQ(members, 2u) << "the tool's group is not the tool and its grandchild";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == quit) << "status " << status;
    const bool gone =
        testing_support::wait_until([&] { return testing_support::group_members(group).empty(); });
    EXPECT_TRUE(gone) << "the setup tool's group outlived the driver";
    if (!gone) ::killpg(static_cast<pid_t>(group), SIGKILL);
    EXPECT_NE(read_file(data / "logs" / "launcher.log")
                  .find("programs of the running work ended on exit: 1"),
              std::string::npos);
  }
}

// Links at the names the preparation writes, made before the run: each is replaced by the
// launcher's own file, and what each points at (a file outside the data folder, or nothing) stays
// as it was.
TEST_F(PrepareDriver, LinksAtTheFilesItWritesAreReplacedNotFollowed) {
  const fs::path outside = root / "outside";
  fs::create_directories(outside);
  struct Planted {
    const char* name;    // inside the data folder
    bool target_exists;  // a link to a file, or a dangling one
  };
  const Planted planted[] = {
      {"content/manifest.json", true},
      {"compat/config/sdl2-config.ini", true},
      {"content/base/base-1.0.0.nsp.source", true},
      {"content/updates/update-4.0.1.nsp.source", false},
      {"compat/keys/prod.keys", true},
      {"compat/keys/title.keys", false},
      {"compat/nand/system/Contents/registered/.quorvan-firmware", false},
      {"logs/launcher.log", false},
  };
  std::vector<fs::path> targets;
  for (const Planted& p : planted) {
    const fs::path link = data / p.name;
    const fs::path target = outside / std::to_string(targets.size());
    fs::create_directories(link.parent_path());
    if (p.target_exists) write_file(target, "outside");
    fs::create_symlink(target, link);
    targets.push_back(target);
  }

  auto printed = prepare();
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed.back().payload, nlohmann::json::parse(R"({"ok":true})"));
  for (std::size_t i = 0; i < targets.size(); ++i) {
    SCOPED_TRACE(planted[i].name);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data / planted[i].name)));
    EXPECT_EQ(fs::exists(targets[i]), planted[i].target_exists);
    if (planted[i].target_exists) {
      EXPECT_EQ(read_file(targets[i]), "outside");
    }
  }
  EXPECT_EQ(read_file(data / "compat/keys/prod.keys"),
            read_file(root / "keys" / "complete" / "prod.keys"));
  auto manifest = nlohmann::json::parse(read_file(data / "content/manifest.json"));
  EXPECT_EQ(manifest["updateVersion"], 0x170000);
}

// The keys folder on a file system too small for the title keys: the step fails with the system's
// text, and the folder holds the product keys alone: the title keys of an earlier run are gone, and
// neither a partial copy nor its temporary file is left.
TEST_F(PrepareDriver, AKeyCopyOnAFullDiskFailsAndLeavesNoPartialFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const fs::path big = root / "big" / "title.keys";
  std::string title_keys;
  while (title_keys.size() < 256 * 1024)
    title_keys += "0100000000000000000000000000000a = 00112233445566778899aabbccddeeff\n";
  write_file(big, title_keys);
  nlohmann::json settings = nlohmann::json::parse(read_file(data / "settings.json"));
  settings["paths"]["titleKeys"] = big.string();
  write_file(data / "settings.json", settings.dump());
  const fs::path keys = data / "compat" / "keys";
  fs::create_directories(keys);

  // The mount lives in a private mount namespace, so it is gone with the shell; the shell reports
  // what the keys folder held after the run.
  const std::string script =
      "mount -t tmpfs -o size=64k qv-test \"$1\" || exit 99\n"
      "printf 'old title keys' > \"$1/title.keys\"\n"
      "\"$2\" invoke prepare '{\"engine\":\"compat\"}'\n"
      "echo \"status $?\"\n"
      "ls -A \"$1\"\n";
  auto r = run_child({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                      script, "sh", keys.string(), std::string(QV_BIN_DIR) + "/qv-dev"},
                     {"QUORVAN_DATA_DIR=" + data.string(), "HOME=" + root.string(),
                      "PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
  if (r.status == 99 || r.status == 1) GTEST_SKIP() << "no private mount here: " << r.err;
  ASSERT_EQ(r.status, 0) << r.err;
  const auto status_at = r.out.find("status ");
  ASSERT_NE(status_at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(status_at), "status 0\nprod.keys\n");

  const std::string message = "title.keys: No space left on device (os error 28)";
  const auto printed = parse_events(r.out.substr(0, status_at));
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed.back().payload, (nlohmann::json{{"ok", false}, {"message", message}}));
  bool step_failed = false;
  for (const auto& p : printed) {
    step_failed |= p.payload.value("id", "") == "keys" && p.payload.value("state", "") == "error" &&
                   p.payload.value("detail", "") == message;
  }
  EXPECT_TRUE(step_failed) << r.out;
}

}  // namespace
