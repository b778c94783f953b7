#include "ncz_body.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "le.hpp"

namespace nx::ncz::detail {

namespace {

NxError ended_early() {
  return NxError::invalid("NCZ: compressed body ended before the last section");
}

base::IoError zstd_failure(std::size_t code) {
  return base::IoError::other(ZSTD_getErrorName(code));
}

// A fresh decoding session that accepts windows up to 2^31 bytes (the default limit of 2^27
// refuses frames that large-window encoders write).
std::size_t configure(ZSTD_DCtx* dctx) {
  std::size_t rc = ZSTD_DCtx_reset(dctx, ZSTD_reset_session_and_parameters);
  if (ZSTD_isError(rc)) return rc;
  return ZSTD_DCtx_setParameter(dctx, ZSTD_d_windowLogMax, 31);
}

}  // namespace

SolidBody::SolidBody(pfs0::Pfs0EntryReader& reader, std::span<std::byte> input)
    : reader_(reader), input_(input) {}

SolidBody::~SolidBody() {
  ZSTD_freeDCtx(dctx_);
}

NxResult<void> SolidBody::start() {
  dctx_ = ZSTD_createDCtx();
  if (dctx_ == nullptr) {
    return std::unexpected(map_zstd_error(
        "solid NCZ", base::IoError::other("failed to create a decompression context")));
  }
  if (std::size_t rc = configure(dctx_); ZSTD_isError(rc)) {
    return std::unexpected(map_zstd_error("solid NCZ", zstd_failure(rc)));
  }
  return {};
}

NxResult<void> SolidBody::fill(std::span<std::byte> chunk) {
  ZSTD_outBuffer out{chunk.data(), chunk.size(), 0};
  while (out.pos < out.size) {
    if (in_pos_ == in_len_ && !input_ended_) {
      auto n = pfs0::entry_read(reader_, input_);
      if (!n) {
        if (n.error().kind == base::IoKind::Interrupted) continue;
        return std::unexpected(map_zstd_error("solid NCZ", n.error()));
      }
      in_pos_ = 0;
      in_len_ = *n;
      input_ended_ = *n == 0;
    }
    ZSTD_inBuffer in{input_.data(), in_len_, in_pos_};
    const std::size_t out_before = out.pos;
    const std::size_t rc = ZSTD_decompressStream(dctx_, &out, &in);
    if (ZSTD_isError(rc)) return std::unexpected(map_zstd_error("solid NCZ", zstd_failure(rc)));
    const bool progressed = out.pos != out_before || in.pos != in_pos_;
    in_pos_ = in.pos;
    // With the input used up and nothing more coming out, the stream (or a frame cut short)
    // has ended before the sections were complete.
    if (!progressed && input_ended_) return std::unexpected(ended_early());
  }
  return {};
}

BlockBody::BlockBody(pfs0::Pfs0EntryReader& reader, const NczBlockTable& table,
                     RestoreBuffers& buffers)
    : reader_(reader), table_(table), buffers_(buffers) {}

BlockBody::~BlockBody() {
  ZSTD_freeDCtx(dctx_);
}

NxResult<void> BlockBody::fill(std::span<std::byte> chunk) {
  std::size_t filled = 0;
  while (filled < chunk.size()) {
    if (delivered_ >= table_.decompressed_size || index_ >= table_.sizes.size()) {
      return std::unexpected(ended_early());
    }
    if (buf_pos_ < buf_len_) {
      const std::size_t n = std::min(chunk.size() - filled, buf_len_ - buf_pos_);
      std::memcpy(chunk.data() + filled, buffers_.block.get() + buf_pos_, n);
      filled += n;
      buf_pos_ += n;
      delivered_ += n;
      if (buf_pos_ == buf_len_) {
        compressed_offset_ += table_.sizes[index_];
        ++index_;
        buf_pos_ = buf_len_ = 0;
      }
      continue;
    }
    if (auto ok = load(index_); !ok) return ok;
  }
  return {};
}

NxResult<void> BlockBody::load(std::size_t k) {
  const bool last = k + 1 == table_.sizes.size();
  std::uint64_t expected = table_.block_size;
  if (last && table_.decompressed_size % table_.block_size != 0) {
    expected = table_.decompressed_size % table_.block_size;
  }
  const std::uint64_t compressed = table_.sizes[k];
  // The block buffer holds one block plus the byte that reveals an over-long one; it grows to
  // the largest block met and is then reused.
  if (buffers_.block_capacity < expected + 1) {
    buffers_.block.reset(new (std::nothrow) std::byte[expected + 1]);
    buffers_.block_capacity = buffers_.block ? expected + 1 : 0;
    if (!buffers_.block) {
      return std::unexpected(NxError::invalid("NCZBLOCK block " + nx::detail::dec(k) +
                                              ": cannot allocate " + nx::detail::dec(expected) +
                                              " bytes"));
    }
  }
  if (auto ok = pfs0::entry_seek(reader_, table_.data_offset + compressed_offset_); !ok) {
    return std::unexpected(NxError::io(ok.error()));
  }
  if (expected > compressed) {
    auto length = decode(k, compressed, expected + 1);
    if (!length) return std::unexpected(length.error());
    if (*length != expected) {
      return std::unexpected(NxError::invalid("NCZBLOCK block " + nx::detail::dec(k) +
                                              ": decompressed to " + nx::detail::dec(*length) +
                                              " bytes, expected " + nx::detail::dec(expected)));
    }
  } else {
    std::span<std::byte> dst(buffers_.block.get(), static_cast<std::size_t>(expected));
    if (auto ok = pfs0::entry_read_exact(reader_, dst); !ok) {
      return std::unexpected(NxError::io(ok.error()));
    }
  }
  buf_pos_ = 0;
  buf_len_ = static_cast<std::size_t>(expected);
  return {};
}

NxResult<std::size_t> BlockBody::decode(std::size_t, std::uint64_t compressed, std::uint64_t cap) {
  if (dctx_ == nullptr) dctx_ = ZSTD_createDCtx();
  if (dctx_ == nullptr) {
    return std::unexpected(map_zstd_error(
        "NCZBLOCK", base::IoError::other("failed to create a decompression context")));
  }
  if (std::size_t rc = configure(dctx_); ZSTD_isError(rc)) {
    return std::unexpected(map_zstd_error("NCZBLOCK", zstd_failure(rc)));
  }
  ZSTD_outBuffer out{buffers_.block.get(), static_cast<std::size_t>(cap), 0};
  std::uint64_t left = compressed;
  std::size_t in_pos = 0, in_len = 0;
  while (out.pos < out.size) {
    if (in_pos == in_len && left > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunkSize));
      auto n = pfs0::entry_read(reader_, std::span(buffers_.input.get(), want));
      if (!n) {
        if (n.error().kind == base::IoKind::Interrupted) continue;
        return std::unexpected(map_zstd_error("NCZBLOCK", n.error()));
      }
      if (*n == 0) left = 0;
      left -= std::min<std::uint64_t>(left, *n);
      in_pos = 0;
      in_len = *n;
    }
    ZSTD_inBuffer in{buffers_.input.get(), in_len, in_pos};
    const std::size_t out_before = out.pos;
    const std::size_t rc = ZSTD_decompressStream(dctx_, &out, &in);
    if (ZSTD_isError(rc)) return std::unexpected(map_zstd_error("NCZBLOCK", zstd_failure(rc)));
    const bool progressed = out.pos != out_before || in.pos != in_pos;
    in_pos = in.pos;
    if (!progressed && in_pos == in_len && left == 0) break;
  }
  return out.pos;
}

}  // namespace nx::ncz::detail
