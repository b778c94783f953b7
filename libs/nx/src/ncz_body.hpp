#pragma once

#include <zstd.h>

#include <span>

#include "nx/ncz.hpp"
#include "nx/ncz_restore.hpp"

// The decompressed body of an NCZ entry, delivered in order into the caller's chunks.
namespace nx::ncz::detail {

// One zstd stream from the body offset to the entry's end.
class SolidBody {
 public:
  SolidBody(pfs0::Pfs0EntryReader& reader, std::span<std::byte> input);
  SolidBody(const SolidBody&) = delete;
  SolidBody& operator=(const SolidBody&) = delete;
  ~SolidBody();

  // Creates and configures the decoder.
  NxResult<void> start();
  // Fills all of `chunk` or fails.
  NxResult<void> fill(std::span<std::byte> chunk);

 private:
  pfs0::Pfs0EntryReader& reader_;
  std::span<std::byte> input_;
  ZSTD_DCtx* dctx_ = nullptr;
  std::size_t in_pos_ = 0;
  std::size_t in_len_ = 0;
  bool input_ended_ = false;
};

// A sequence of independently compressed (or raw) blocks.
class BlockBody {
 public:
  BlockBody(pfs0::Pfs0EntryReader& reader, const NczBlockTable& table, RestoreBuffers& buffers);
  BlockBody(const BlockBody&) = delete;
  BlockBody& operator=(const BlockBody&) = delete;
  ~BlockBody();

  NxResult<void> fill(std::span<std::byte> chunk);

 private:
  NxResult<void> load(std::size_t k);
  NxResult<std::size_t> decode(std::size_t k, std::uint64_t compressed, std::uint64_t cap);

  pfs0::Pfs0EntryReader& reader_;
  const NczBlockTable& table_;
  RestoreBuffers& buffers_;
  ZSTD_DCtx* dctx_ = nullptr;
  std::size_t index_ = 0;
  std::uint64_t compressed_offset_ = 0;
  std::uint64_t delivered_ = 0;
  std::size_t buf_pos_ = 0;
  std::size_t buf_len_ = 0;
};

}  // namespace nx::ncz::detail
