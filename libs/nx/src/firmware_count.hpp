#pragma once

#include <string_view>

#include "nx/firmware.hpp"

namespace nx::firmware {

// Tallies the NCA and meta NCA names of one firmware dump.
class NcaCounter {
 public:
  // Counts `name` when its ASCII-lower-cased form ends with ".nca".
  void add(std::string_view name);
  // The result for the dump at `dump_path`, whose last plain name (when valid UTF-8) gives the
  // version hint.
  FirmwareInfo info(std::string_view dump_path) const;

 private:
  std::size_t nca_ = 0;
  std::size_t meta_ = 0;
};

}  // namespace nx::firmware
