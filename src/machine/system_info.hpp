#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/locale.hpp"
#include "machine/detail/displays.hpp"
#include "machine/detail/gpus.hpp"
#include "paths/data_layout.hpp"
#include "sysenv/env.hpp"

// The machine facts that the page shows on its System page and decides with.
namespace machine {

struct SystemInfo {
  std::string os;
  std::string cpu;
  std::uint32_t cores = 0;
  std::uint64_t ramGb = 0;
  std::vector<GpuInfo> gpus;
  std::vector<DisplayInfo> displays;
  std::optional<std::string> losslessDll;
  bool nativeEngine = false;
  bool compatEngine = false;
  bool onlineEngine = false;
  i18n::SystemLocale locale;
  std::string dataDir;
};

// One reading of the system-information reader: the processors' brand texts (one per logical
// processor) and the total memory in bytes.
struct Snapshot {
  std::vector<std::string> cpu_brands;
  std::uint64_t total_memory = 0;
};

// Where the facts come from; the defaults are the real machine.
struct Sources {
  std::filesystem::path sys_root = "/sys";
  std::filesystem::path proc_root = "/proc";
  sysenv::Lookup env = sysenv::process;
};

// The processors and memory of /proc/cpuinfo and /proc/meminfo, or nothing when either cannot
// be read. Any thread.
std::optional<Snapshot> read_snapshot(const std::filesystem::path& proc_root = "/proc");

// The processors listed in a /proc/cpuinfo text, each with its "model name" (empty when the
// block has none). Any thread.
std::vector<std::string> parse_cpuinfo(std::string_view text);

// Bytes in GiB, rounded half away from zero. Any thread.
std::uint64_t ram_gb(std::uint64_t bytes);

// The operating system's long description (PRETTY_NAME of os-release), or nothing. Any thread.
std::optional<std::string> os_description();

// Every fact, probed afresh (nothing is cached). Never fails. Any thread; blocks on the probing
// tools, so it runs on the blocking pool.
SystemInfo collect_system_info(const paths::DataLayout& layout, const Sources& sources = {});

// The record as compact JSON, keys in field order. Any thread.
std::string to_json(const SystemInfo& info);

}  // namespace machine
