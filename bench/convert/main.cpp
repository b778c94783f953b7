// Benchmark of the NSZ to NSP conversion. Generates one synthetic NSZ (one solid NCZ entry with an
// AES-CTR section of SIZE_MIB MiB, about half compressible), then times
//   (a) the conversion (`qv-dev nsz-convert`, a child process, so its peak RSS is its own),
//   (b) the same work by standard tools: zstd -dc | openssl enc -aes-128-ctr | tee | openssl dgst,
//   (c) the three stages (zstd, AES-128-CTR, SHA-256) one after the other in this process,
//   (d) the conversion's file traffic alone: reading the NSZ and writing as many bytes as the NSP,
// checks that (a) and (b) produced the same bytes, and prints throughputs and ratios.
//
// Each figure is the best of QV_BENCH_RUNS runs (default 3) after one unmeasured run: on a virtual
// machine the first use of freshly freed memory can cost the host several times the work itself.
//
// Without a DIR it measures in /dev/shm and, when it may mount file systems, also in a tmpfs of
// its own with huge pages (mounted in a private mount namespace, gone when the benchmark ends):
// there, writing a page-cache page costs the kernel little more than the copy itself.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include "bench_common.hpp"
#include "stages.hpp"

extern char** environ;

namespace {

using namespace bench;

struct Child {
  int status = -1;
  double seconds = 0;
};

Child run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) die("spawn");
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0) die("waitpid");
  Child c;
  c.seconds = seconds_since(start);
  c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  posix_spawn_file_actions_destroy(&actions);
  return c;
}

// Runs `once` runs + 1 times and returns the best time of all but the first.
double best_of(int runs, const std::function<double()>& once) {
  once();
  double best = 1e300;
  for (int i = 0; i < runs; ++i)
    best = std::min(best, once());
  return best;
}

bool same_bytes(const fs::path& a, std::uint64_t a_offset, const fs::path& b, std::uint64_t n) {
  int fa = ::open(a.c_str(), O_RDONLY), fb = ::open(b.c_str(), O_RDONLY);
  std::vector<unsigned char> x(kChunk), y(kChunk);
  bool same = fa >= 0 && fb >= 0 && fs::file_size(b) == n;
  for (std::uint64_t at = 0; same && at < n; at += kChunk) {
    const std::size_t len = std::size_t(std::min<std::uint64_t>(kChunk, n - at));
    same = ::pread(fa, x.data(), len, off_t(a_offset + at)) == ssize_t(len) &&
           ::pread(fb, y.data(), len, off_t(at)) == ssize_t(len) &&
           std::memcmp(x.data(), y.data(), len) == 0;
  }
  ::close(fa);
  ::close(fb);
  return same;
}

// A tmpfs with huge pages at a fresh folder, visible to this process and its children only.
std::optional<fs::path> mount_huge_tmpfs(std::uint64_t bytes) {
  if (::unshare(CLONE_NEWNS) != 0) return std::nullopt;
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return std::nullopt;
  const fs::path at = fs::temp_directory_path() / ("qv-bench-huge-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::create_directories(at, ec);
  const std::string options = "size=" + std::to_string(bytes) + ",huge=always";
  if (ec || ::mount("qv-bench", at.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    fs::remove(at, ec);
    return std::nullopt;
  }
  return at;
}

void unmount(const fs::path& at) {
  ::umount2(at.c_str(), MNT_DETACH);
  std::error_code ec;
  fs::remove(at, ec);
}

// Copies the package into `base`, measures (a), (b) and (d) there, prints them against `c` and
// the a/b this file system should reach. Returns false when the conversion failed or its output
// differs from the tools'.
bool measure_in(const fs::path& base, const std::string& label, std::uint64_t section, int runs,
                const StageTimes& c, const Generated& source, double ab_target) {
  const fs::path dir = base / ("qv-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // A copy in this folder, so that the conversion reads from the file system it writes to.
  Generated g = source;
  g.nsz = dir / "bench.nsz";
  g.body = dir / "body.zst";
  fs::copy_file(source.nsz, g.nsz);
  fs::copy_file(source.body, g.body);
  const fs::path out_dir = dir / "out";
  const fs::path nsp = out_dir / "bench.nsp";
  const std::string qv_dev = std::string(QV_BIN_DIR) + "/qv-dev";

  bool converted = true;
  const double a = best_of(runs, [&] {
    std::error_code ec;
    fs::remove_all(out_dir, ec);
    const Child child = run({qv_dev, "nsz-convert", g.nsz.string(), out_dir.string(), "bench.nsp"});
    converted = converted && child.status == 0;
    return child.seconds;
  });
  // The peak RSS of one more conversion, measured by GNU time: a child spawned from this process
  // would share its memory until exec and inherit this process's high-water mark.
  const fs::path rss_file = dir / "rss.txt";
  fs::remove_all(out_dir);
  run({"/usr/bin/time", "-f", "%M", "-o", rss_file.string(), qv_dev, "nsz-convert", g.nsz.string(),
       out_dir.string(), "bench.nsp"});
  const auto rss_text = slurp(rss_file);
  const double rss_mib = std::stod(std::string(rss_text.begin(), rss_text.end())) / 1024.0;

  const fs::path tools_out = dir / "tools.bin";
  const std::string pipeline = "zstd -dc '" + g.body.string() +
                               "' | openssl enc -aes-128-ctr -K 000102030405060708090a0b0c0d0e0f "
                               "-iv 01020304050607080000000000000400 | tee '" +
                               tools_out.string() + "' | openssl dgst -sha256 >/dev/null";
  bool piped = true;
  const double b = best_of(runs, [&] {
    const Child child = run({"/bin/sh", "-c", pipeline});
    piped = piped && child.status == 0;
    return child.seconds;
  });
  const bool agree =
      converted && piped && same_bytes(nsp, kPfs0HeaderSize + kNcaHeaderSize, tools_out, section);
  std::error_code ec;
  fs::remove(tools_out, ec);

  const std::uint64_t nsp_size = converted ? fs::file_size(nsp) : 0;
  fs::remove_all(out_dir, ec);
  const double d = best_of(runs, [&] { return time_plain_io(g.nsz, dir / "plain.bin", nsp_size); });

  // Throughputs in GB/s of NCA bytes restored; (c) restores the section only.
  const double gb = double(g.nca_size) / 1e9;
  const double tp_a = gb / a, tp_b = gb / b, tp_c = double(section) / 1e9 / c.sum();
  const double tp_cd = double(section) / 1e9 / (c.sum() + d);
  std::printf("\n%s\n", label.c_str());
  std::printf("(a) conversion      %7.3fs  %6.3f GB/s  peak RSS %.1f MiB%s\n", a, tp_a, rss_mib,
              converted ? "" : "  FAILED");
  std::printf("(b) tool pipeline   %7.3fs  %6.3f GB/s  output %s\n", b, tp_b,
              agree ? "identical to ours" : "DIFFERS FROM OURS");
  std::printf("(c) stage sum       %7.3fs  %6.3f GB/s  (zstd %.3fs, aes %.3fs, sha256 %.3fs)\n",
              c.sum(), tp_c, c.zstd, c.aes, c.sha256);
  std::printf("(d) file traffic    %7.3fs  (read the NSZ, write and sync %.1f MiB)\n", d,
              nsp_size / 1048576.0);
  // The conversion overlaps its stages, so it should beat their sum run one after the other.
  std::printf("ratios: a/c = %.2f (target >= 1.0), a/b = %.2f (target >= %.1f), a/(c+d) = %.2f\n",
              tp_a / tp_c, tp_a / tp_b, ab_target, tp_a / tp_cd);

  // QV_BENCH_KEEP=1 keeps the files for profiling.
  const char* keep = std::getenv("QV_BENCH_KEEP");
  if (keep == nullptr || std::string(keep) != "1") fs::remove_all(dir, ec);
  return agree;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_convert SIZE_MIB [DIR]\n");
    return 2;
  }
  const std::uint64_t section = std::stoull(argv[1]) << 20;
  int runs = 3;
  if (const char* r = std::getenv("QV_BENCH_RUNS")) runs = std::max(1, std::atoi(r));

  const fs::path first = argc > 2 ? fs::path(argv[2]) : fs::path("/dev/shm");
  const fs::path dir = first / ("qv-bench-src-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto t = Clock::now();
  const Generated g = generate(dir, section);
  std::printf("generated %llu MiB NCA, %.1f MiB NSZ in %.2fs; best of %d runs each\n",
              (unsigned long long)(g.nca_size >> 20), fs::file_size(g.nsz) / 1048576.0,
              seconds_since(t), runs);

  StageTimes c;
  {
    const std::vector<unsigned char> body = slurp(g.body);
    time_stages(body, section);
    c = time_stages(body, section);
    for (int i = 1; i < runs; ++i) {
      const StageTimes again = time_stages(body, section);
      if (again.sum() < c.sum()) c = again;
    }
  }

  // The a/b to reach: 1.8 here (/dev/shm or DIR), 1.6 in the tmpfs with huge pages.
  bool ok = measure_in(first, "in " + first.string(), section, runs, c, g, 1.8);
  if (argc <= 2) {
    // Room for two copies of the package, the NSP and the tools' output.
    const std::uint64_t room = 2 * fs::file_size(g.nsz) + 2 * g.nca_size + (64u << 20);
    if (auto huge = mount_huge_tmpfs(room)) {
      ok = measure_in(*huge, "in a tmpfs with huge pages (" + huge->string() + ")", section, runs,
                      c, g, 1.6) &&
           ok;
      unmount(*huge);
    } else {
      std::printf("\n(no tmpfs with huge pages: mounting needs CAP_SYS_ADMIN)\n");
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return ok ? 0 : 1;
}
