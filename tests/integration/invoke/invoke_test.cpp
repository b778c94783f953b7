#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "child.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using invoke_test::ChildResult;
using invoke_test::run_child;

using testing_support::read_file;
using testing_support::write_file;

// The overlay font in the resource folder that the build stages beside its bin/ folder.
fs::path staged_font() {
  return fs::path(QV_BIN_DIR).parent_path() / "lib/quorvan-launcher/fonts/Archivo-Variable.ttf";
}

// Each test drives the real qv-dev against a data folder of its own.
class Invoke : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tmp_.path();
    data = root / "q";
  }

  ChildResult invoke(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {std::string(QV_BIN_DIR) + "/qv-dev", "invoke"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_child(
        argv, {"QUORVAN_DATA_DIR=" + data.string(), "HOME=" + root.string(), "PATH=/usr/bin:/bin"});
  }

  // The pretty form of a JSON text as Python's own writer makes it: two spaces of indentation,
  // non-ASCII kept as it is, no final line feed. Written apart from the launcher's writer, so one
  // bug cannot hide itself.
  std::string python_pretty(const std::string& json_text) {
    fs::path input = root / "compact.json";
    write_file(input, json_text);
    auto r = run_child({QV_PYTHON, "-c",
                        "import json,sys\n"
                        "v=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                        "sys.stdout.write(json.dumps(v,indent=2,ensure_ascii=False))",
                        input.string()},
                       {"PYTHONIOENCODING=utf-8"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }

  std::vector<std::string> log_texts() {
    std::vector<std::string> texts;
    std::istringstream in(read_file(data / "logs" / "launcher.log"));
    for (std::string line; std::getline(in, line);) {
      auto close = line.find("] ");
      texts.push_back(close == std::string::npos ? line : line.substr(close + 2));
    }
    return texts;
  }

  testing_support::TempDir tmp_;
  fs::path root;
  fs::path data;
};

TEST_F(Invoke, AnInvalidSettingsFileIsSetAsideAndTheDefaultsAnswered) {
  fs::create_directories(data);
  write_file(data / "settings.json", "{\"version\": 3,,}");
  auto r = invoke({"get_settings"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with(
      R"({"version":1,"setupDone":false,"engine":"compat","preset":"bilanciato","paths":{)"))
      << r.out;
  EXPECT_TRUE(r.out.ends_with("}\n"));
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
  EXPECT_EQ(read_file(data / "settings.json.bad"), "{\"version\": 3,,}");
  EXPECT_FALSE(fs::exists(data / "settings.json"));

  auto texts = log_texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "Quorvan launcher avviato");
  EXPECT_EQ(texts[1], "data=\"" + data.string() +
                          "\" compat=None native=None dlss-src=None font=Some(\"" +
                          staged_font().string() + "\")");
  EXPECT_TRUE(texts[2].starts_with("settings unreadable (")) << texts[2];
  EXPECT_NE(texts[2].find(" at line 1 column "), std::string::npos) << texts[2];
  EXPECT_TRUE(texts[2].ends_with("): moved to \"" + (data / "settings.json.bad").string() +
                                 "\", defaults used"))
      << texts[2];
}

// A FIFO or a device where the launcher reads its settings or a log: the defaults and the empty
// log at once, in little memory, and nothing moved aside.
TEST_F(Invoke, FifosAndDevicesAreReadAsUnreadableAtOnce) {
  fs::create_directories(data / "logs");
  struct Case {
    std::string what;
    std::function<void()> make;
    std::vector<std::string> args;
    std::string answer_start;
  };
  const std::string defaults = R"({"version":1,"setupDone":false,"engine":"compat")";
  const Case cases[] = {
      {"FIFO settings",
       [&] { ASSERT_EQ(::mkfifo((data / "settings.json").c_str(), 0600), 0); },
       {"get_settings"},
       defaults},
      {"/dev/zero settings",
       [&] { fs::create_symlink("/dev/zero", data / "settings.json"); },
       {"get_settings"},
       defaults},
      {"FIFO engine log",
       [&] { ASSERT_EQ(::mkfifo((data / "logs/engine.log").c_str(), 0600), 0); },
       {"read_log", R"({"which":"engine"})"},
       "\"\"\n"},
      {"/dev/zero engine log",
       [&] { fs::create_symlink("/dev/zero", data / "logs/engine.log"); },
       {"read_log", R"({"which":"engine"})"},
       "\"\"\n"},
  };
  for (const auto& c : cases) {
    fs::remove(data / "settings.json");
    fs::remove(data / "logs/engine.log");
    c.make();
    std::vector<std::string> argv = {"/usr/bin/timeout", "60", std::string(QV_BIN_DIR) + "/qv-dev",
                                     "invoke"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto started = std::chrono::steady_clock::now();
    auto r = run_child(
        argv, {"QUORVAN_DATA_DIR=" + data.string(), "HOME=" + root.string(), "PATH=/usr/bin:/bin"});
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("%s: answered in %lld ms, largest child so far %ld KiB\n", c.what.c_str(),
                static_cast<long long>(took.count()), usage.ru_maxrss);
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_TRUE(r.out.starts_with(c.answer_start)) << c.what << ": " << r.out;
    // Blocking on a FIFO, or reading a device whole, lasts until `timeout` kills the driver: the
    // status above tells it.
    // The sanitizers' own memory included; reading a device whole would take gigabytes.
    EXPECT_LT(usage.ru_maxrss, 200 * 1024) << c.what;
    EXPECT_FALSE(fs::exists(data / "settings.json.bad")) << c.what;
  }
}

TEST_F(Invoke, SaveSettingsWritesThePrettyFormByteForByte) {
  auto r = invoke({"save_settings",
                   R"({"settings":{"version":7,"preset":"mio","setupDone":true,"engine":"online",)"
                   R"("paths":{"base":"/giochi/Mario \"8\"/base.nsz","dlc":["a\\b","c\td"]},)"
                   R"("online":{"nickname":"Lucía ★","hostPort":65535},"unknown":{"x":[1]}},)"
                   R"("ignored":true})"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "null\n");

  // A new process loads the saved file; with a non-zero version and a preset the load changes
  // nothing, so its answer is the saved record.
  auto got = invoke({"get_settings"});
  ASSERT_EQ(got.status, 0) << got.err;
  std::string compact = got.out.substr(0, got.out.size() - 1);
  EXPECT_TRUE(compact.starts_with(
      R"({"version":7,"setupDone":true,"engine":"online","preset":"mio","paths":{"gameFolder":"",)"
      R"("base":"/giochi/Mario \"8\"/base.nsz","update":"","dlc":["a\\b","c\td"],)"))
      << compact;
  EXPECT_NE(compact.find(R"("nickname":"Lucía ★")"), std::string::npos);
  EXPECT_EQ(compact.find("unknown"), std::string::npos);

  std::string file = read_file(data / "settings.json");
  EXPECT_EQ(file, python_pretty(compact));
  EXPECT_TRUE(file.starts_with("{\n  \"version\": 7,\n"));
  EXPECT_TRUE(file.ends_with("\n}"));
}

TEST_F(Invoke, AWrongTypedValueIsRefusedAndNothingIsWritten) {
  auto saved = invoke({"save_settings", R"({"settings":{"audio":{"volume":50}}})"});
  ASSERT_EQ(saved.status, 0) << saved.err;
  std::string before = read_file(data / "settings.json");

  auto r = invoke({"save_settings", R"({"settings":{"display":{"fullscreen":1}}})"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "invalid args `settings` for command `save_settings`: invalid type: integer `1`, "
            "expected a boolean\n");
  EXPECT_EQ(read_file(data / "settings.json"), before);
  EXPECT_FALSE(fs::exists(data / "settings.json.tmp"));
}

TEST_F(Invoke, AFileInTheWayOfTheDataFolderFailsStartUpWithoutAnyLog) {
  write_file(root / "blocker", "x");
  data = root / "blocker" / "q";
  auto r = invoke({"get_settings"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "The folder " + (root / "blocker").string() +
                       " cannot be created: something that is not a folder is in its place. Move "
                       "it away or remove it.\n");
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    EXPECT_EQ(entry.path().filename().string().find("launcher"), std::string::npos) << entry.path();
  }
}

TEST_F(Invoke, PrintsTheAnswerThenTheEventsUntilTheWorkEnds) {
  auto r = invoke({"prepare", R"({"engine":"compat"})"});
  ASSERT_EQ(r.status, 0) << r.err;
  // No files chosen: the run stops at the keys, and the done event is the last line.
  EXPECT_TRUE(r.out.starts_with("null\nprepare://step {\"id\":\"keys\"")) << r.out;
  EXPECT_TRUE(r.out.ends_with(
      "prepare://done {\"message\":\"prod.keys: No such file or directory (os error 2)\","
      "\"ok\":false}\n"))
      << r.out;

  auto install = invoke({"install_component", R"({"name":"dlss"})"});
  ASSERT_EQ(install.status, 0) << install.err;
  EXPECT_TRUE(install.out.starts_with("null\ncomponent://done {\"message\":")) << install.out;
  EXPECT_TRUE(install.out.ends_with(",\"name\":\"dlss\",\"ok\":false}\n")) << install.out;
}

TEST_F(Invoke, ErrorsGoToStandardErrorWithStatusOne) {
  auto unknown = invoke({"Get_settings"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "command Get_settings not found\n");

  // Every command is built now: a refused argument stands for a command's own error.
  auto refused = invoke({"install_component", "{}"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "invalid args `name` for command `install_component`: missing required key name\n");

  auto usage = invoke({});
  EXPECT_EQ(usage.status, 2);
}

}  // namespace
