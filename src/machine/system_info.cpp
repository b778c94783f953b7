#include "machine/system_info.hpp"

#include <sched.h>

#include "base/numbers.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "json/record.hpp"
#include "machine/lossless.hpp"
#include "paths/file_ops.hpp"
#include "paths/locators.hpp"

// The answer is written only; the descriptions give the page's keys in the page's order.
namespace i18n {

constexpr auto json_record(json::Tag<SystemLocale>) {
  return json::record<SystemLocale>("SystemLocale", json::Missing::Fail,
                                    json::Field{"language", &SystemLocale::language},
                                    json::Field{"country", &SystemLocale::country});
}

}  // namespace i18n

namespace machine {

constexpr auto json_record(json::Tag<GpuInfo>) {
  return json::record<GpuInfo>("GpuInfo", json::Missing::Fail, json::Field{"name", &GpuInfo::name},
                               json::Field{"vendor", &GpuInfo::vendor},
                               json::Field{"vramMb", &GpuInfo::vramMb},
                               json::Field{"driver", &GpuInfo::driver});
}

constexpr auto json_record(json::Tag<DisplayInfo>) {
  return json::record<DisplayInfo>("DisplayInfo", json::Missing::Fail,
                                   json::Field{"width", &DisplayInfo::width},
                                   json::Field{"height", &DisplayInfo::height},
                                   json::Field{"refreshHz", &DisplayInfo::refreshHz});
}

constexpr auto json_record(json::Tag<SystemInfo>) {
  using I = SystemInfo;
  return json::record<I>(
      "SystemInfo", json::Missing::Fail, json::Field{"os", &I::os}, json::Field{"cpu", &I::cpu},
      json::Field{"cores", &I::cores}, json::Field{"ramGb", &I::ramGb},
      json::Field{"gpus", &I::gpus}, json::Field{"displays", &I::displays},
      json::Field{"losslessDll", &I::losslessDll}, json::Field{"nativeEngine", &I::nativeEngine},
      json::Field{"compatEngine", &I::compatEngine}, json::Field{"onlineEngine", &I::onlineEngine},
      json::Field{"locale", &I::locale}, json::Field{"dataDir", &I::dataDir});
}

namespace {

// The value of a "key : value" line of /proc/cpuinfo when its key is `key`.
std::optional<std::string_view> field(std::string_view line, std::string_view key) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  if (base::text::trim_unicode_space(line.substr(0, colon)) != key) return std::nullopt;
  return base::text::trim_unicode_space(line.substr(colon + 1));
}

std::optional<std::uint64_t> mem_total(std::string_view meminfo) {
  for (const std::string& line : paths::split_lines(meminfo)) {
    auto value = field(line, "MemTotal");
    if (!value) continue;
    std::string_view number = *value;
    if (number.ends_with("kB")) number.remove_suffix(2);
    auto kib = base::text::parse_decimal_u64(number);
    if (!kib || *kib > UINT64_MAX / 1024) return std::nullopt;
    return *kib * 1024;
  }
  return std::nullopt;
}

// The processors available to this process, 0 when that cannot be told.
std::uint32_t available_processors() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return static_cast<std::uint32_t>(CPU_COUNT(&set));
}

}  // namespace

std::vector<std::string> parse_cpuinfo(std::string_view text) {
  std::vector<std::string> brands;
  for (const std::string& line : paths::split_lines(text)) {
    if (field(line, "processor")) {
      brands.emplace_back();
    } else if (auto name = field(line, "model name"); name && !brands.empty()) {
      brands.back() = *name;
    }
  }
  return brands;
}

std::optional<Snapshot> read_snapshot(const std::filesystem::path& proc_root) {
  auto cpuinfo = paths::read_whole_file(proc_root / "cpuinfo");
  auto meminfo = paths::read_whole_file(proc_root / "meminfo");
  if (!cpuinfo || !meminfo) return std::nullopt;
  auto total = mem_total(*meminfo);
  if (!total) return std::nullopt;
  return Snapshot{parse_cpuinfo(base::lossy_utf8(*cpuinfo)), *total};
}

std::uint64_t ram_gb(std::uint64_t bytes) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  return bytes / kGiB + (bytes % kGiB >= kGiB / 2 ? 1 : 0);
}

std::optional<std::string> os_description() {
  for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
    auto text = paths::read_whole_file(file);
    if (!text) continue;
    for (const std::string& line : paths::split_lines(base::lossy_utf8(*text))) {
      if (!line.starts_with("PRETTY_NAME=")) continue;
      std::string_view value = std::string_view(line).substr(12);
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      if (!value.empty()) return std::string(value);
    }
  }
  return std::nullopt;
}

SystemInfo collect_system_info(const paths::DataLayout& layout, const Sources& sources) {
  SystemInfo info;
  if (auto snapshot = read_snapshot(sources.proc_root)) {
    info.cpu = snapshot->cpu_brands.empty() ? "" : snapshot->cpu_brands.front();
    info.cores = static_cast<std::uint32_t>(snapshot->cpu_brands.size());
    info.ramGb = ram_gb(snapshot->total_memory);
  } else {
    info.cores = available_processors();
  }
  info.os = os_description().value_or("linux");
  info.gpus = detect_gpus(sources.sys_root);
  info.displays = detect_displays();
  if (auto dll = find_lossless_dll(sources.env)) info.losslessDll = base::lossy_utf8(dll->native());
  info.nativeEngine = paths::find_native_engine(layout).has_value();
  info.compatEngine = layout.compat_engine_dir.has_value();
  info.onlineEngine = paths::find_online_engine(layout).has_value();
  info.locale = i18n::detect_system_locale(sources.env);
  info.dataDir = base::lossy_utf8(layout.data_dir.native());
  return info;
}

std::string to_json(const SystemInfo& info) {
  return json::to_json(info, json::Style::Compact);
}

}  // namespace machine
