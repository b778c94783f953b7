#include "machine/detail/gpus.hpp"

#include <cstdio>
#include <set>
#include <string_view>
#include <system_error>

#include "base/numbers.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "machine/detail/capture.hpp"
#include "paths/file_ops.hpp"

namespace machine {

namespace {

namespace fs = std::filesystem;

// A sysfs attribute as UTF-8 text, or nothing when it cannot be read or is not UTF-8.
std::optional<std::string> read_text(const fs::path& file) {
  auto bytes = paths::read_whole_file(file);
  if (!bytes || !base::is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

std::optional<std::uint32_t> read_vendor(const fs::path& device) {
  auto text = read_text(device / "vendor");
  if (!text) return std::nullopt;
  std::string_view digits = base::text::trim_unicode_space(*text);
  while (digits.starts_with("0x"))
    digits.remove_prefix(2);
  auto value = base::text::parse_hex_u64(digits);
  if (!value || *value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::optional<std::string> read_slot(const fs::path& device) {
  auto text = read_text(device / "uevent");
  if (!text) return std::nullopt;
  constexpr std::string_view kKey = "PCI_SLOT_NAME=";
  for (const std::string& line : paths::split_lines(*text)) {
    if (line.starts_with(kKey)) return line.substr(kKey.size());
  }
  return std::nullopt;
}

std::optional<std::uint64_t> read_vram_mb(const fs::path& device) {
  auto text = read_text(device / "mem_info_vram_total");
  if (!text) return std::nullopt;
  auto bytes = base::text::parse_decimal_u64(*text);
  if (!bytes) return std::nullopt;
  return *bytes >> 20;
}

// The device field of `lspci -mm -s <slot>`: the sixth piece between double quotes, after the
// slot, the class and the vendor.
std::optional<std::string> lspci_name(const std::string& slot) {
  auto out = run_capture("lspci", {"-mm", "-s", slot});
  if (!out) return std::nullopt;
  std::size_t piece = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t quote = out->find('"', start);
    if (piece == 5) return out->substr(start, quote == std::string::npos ? quote : quote - start);
    if (quote == std::string::npos) return std::nullopt;
    start = quote + 1;
    ++piece;
  }
}

std::string fallback_name(std::uint32_t vendor) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04x", vendor);
  return std::string("GPU ") + buf;
}

std::optional<std::string> nvidia_driver() {
  auto out = run_capture("nvidia-smi", {"--query-gpu=driver_version", "--format=csv,noheader"});
  if (!out || out->empty()) return std::nullopt;
  return paths::split_lines(*out).front();
}

}  // namespace

std::string vendor_class(std::uint32_t vendor_id) {
  switch (vendor_id) {
    case 0x10DE:
      return "nvidia";
    case 0x1002:
    case 0x1022:
      return "amd";
    case 0x8086:
      return "intel";
    default:
      return "other";
  }
}

std::vector<GpuInfo> detect_gpus(const fs::path& sys_root) {
  std::vector<GpuInfo> gpus;
  std::set<std::string> slots_seen;
  const fs::path drm = sys_root / "class" / "drm";
  std::error_code ec;
  fs::directory_iterator it(drm, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = base::lossy_utf8(it->path().filename().native());
    if (!name.starts_with("card") || name.find('-') != std::string::npos) continue;
    const fs::path device = drm / it->path().filename() / "device";
    const auto vendor = read_vendor(device);
    if (!vendor) continue;

    GpuInfo gpu;
    std::optional<std::string> model;
    if (auto slot = read_slot(device)) {
      // Two card entries of one device (a render and a display node) give one GPU.
      if (!slots_seen.insert(*slot).second) continue;
      model = lspci_name(*slot);
    }
    gpu.name = model ? std::move(*model) : fallback_name(*vendor);
    gpu.vramMb = read_vram_mb(device);
    gpu.vendor = vendor_class(*vendor);
    if (gpu.vendor == "nvidia") gpu.driver = nvidia_driver();
    gpus.push_back(std::move(gpu));
  }
  return gpus;
}

}  // namespace machine
