// qv-standin: takes the role named by basename(argv[0]); see standin.hpp and roles.cpp.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <string>

#include "roles.hpp"
#include "standin.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The folder the program was started from: argv[0]'s folder, or for a bare name the first PATH
// entry that holds it (as a PATH lookup found it). Links are not followed: a symlinked stand-in
// belongs to the folder of the link.
fs::path own_folder(const std::string& argv0) {
  if (argv0.find('/') != std::string::npos) return fs::absolute(fs::path(argv0)).parent_path();
  std::string path = standin::env("PATH").value_or("");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    fs::path dir = path.substr(start, end - start);
    if (dir.empty()) dir = ".";
    if (::access((dir / argv0).c_str(), X_OK) == 0) return fs::absolute(dir);
    start = end + 1;
  }
  return fs::current_path();
}

std::vector<standin::Verb> read_script(const fs::path& path) {
  std::vector<standin::Verb> verbs;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.find(' ');
    verbs.push_back({line.substr(0, space),
                     space == std::string::npos ? std::string() : line.substr(space + 1)});
  }
  return verbs;
}

std::string status_field(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) {
      std::string value = line.substr(prefix.size());
      value.erase(0, value.find_first_not_of(" \t"));
      return value;
    }
  }
  return "";
}

std::vector<long long> open_fds() {
  std::vector<long long> fds;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return fds;
  const int own = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const long long fd = standin::to_number(entry->d_name, -1);
    if (fd >= 0 && fd != own) fds.push_back(fd);
  }
  ::closedir(dir);
  std::sort(fds.begin(), fds.end());
  return fds;
}

void common_fields(standin::Context& ctx) {
  standin::Record& r = ctx.record;
  r.text("name", ctx.name);
  r.texts("argv", ctx.argv);
  std::error_code ec;
  r.text("cwd", fs::current_path(ec).string());

  standin::Record env;
  static const char* const prefixes[] = {"QUORVAN_", "LUMENFORGE_", "XDG_",
                                         "SUYU_",    "QV_",         "GSETTINGS_"};
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e)
    entries.emplace_back(*e);
  std::sort(entries.begin(), entries.end());
  for (const std::string& entry : entries) {
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = entry.substr(0, eq);
    for (const char* p : prefixes) {
      if (name.rfind(p, 0) == 0) {
        env.text(name, entry.substr(eq + 1));
        break;
      }
    }
  }
  r.raw("env", env.json());

  struct stat in;
  r.boolean("stdinNull",
            ::fstat(0, &in) == 0 && S_ISCHR(in.st_mode) && in.st_rdev == makedev(1, 3));
  struct stat out;
  r.boolean("stdoutPipe", ::fstat(1, &out) == 0 && S_ISFIFO(out.st_mode));
  r.numbers("fds", open_fds());
  r.number("pid", ::getpid());
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  r.number("startedNs", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  r.number("pgid", ::getpgrp());
  r.text("sigBlocked", status_field("SigBlk"));
  r.text("sigIgnored", status_field("SigIgn"));
}

}  // namespace

int main(int argc, char** argv) {
  standin::Context ctx;
  for (int i = 0; i < argc; ++i)
    ctx.argv.emplace_back(argv[i]);
  if (ctx.argv.empty()) return 98;
  ctx.args.assign(ctx.argv.begin() + 1, ctx.argv.end());
  ctx.name = fs::path(ctx.argv[0]).filename().string();
  ctx.folder = own_folder(ctx.argv[0]);
  ctx.script = read_script(ctx.folder / (ctx.name + ".script"));

  const standin::Role* role = standin::find_role(ctx.name);
  if (role == nullptr) {
    standin::write_all(2, "qv-standin: no role named " + ctx.name + "\n");
    return 98;
  }
  common_fields(ctx);
  return role->run(ctx);
}
