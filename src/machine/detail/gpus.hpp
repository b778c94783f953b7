#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace machine {

// One graphics device.
struct GpuInfo {
  std::string name;    // lspci's device field, else "GPU " and the vendor id in hex
  std::string vendor;  // "nvidia", "amd", "intel" or "other"
  std::optional<std::uint64_t> vramMb;
  std::optional<std::string> driver;  // the NVIDIA driver version

  bool operator==(const GpuInfo&) const = default;
};

// The vendor class of a PCI vendor id. Any thread.
std::string vendor_class(std::uint32_t vendor_id);

// The graphics devices under `sys_root`/class/drm, in listing order: "card" entries without a
// "-", one per PCI slot, named by `lspci -mm -s <slot>`, with the NVIDIA driver version from
// `nvidia-smi` for NVIDIA cards. Nothing is cached: every call lists and runs the tools again.
// Any thread; blocks on the tools.
std::vector<GpuInfo> detect_gpus(const std::filesystem::path& sys_root = "/sys");

}  // namespace machine
