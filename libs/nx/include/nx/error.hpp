#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "base/io_error.hpp"

namespace nx {

// The one error value of the container library. Every operation returns its result or an
// NxError; nothing is thrown. `text()` gives the words users see, untranslated.
struct NxError {
  // An input/output failure, passed on unchanged: "i/o error: " + its text.
  struct Io {
    base::IoError error;
  };
  // A format or usage error: the message itself.
  struct Invalid {
    std::string message;
  };
  // "key file parse error at line N: message".
  struct KeyFile {
    std::uint64_t line = 0;
    std::string message;
  };
  // "cnmt xml parse error: message".
  struct CnmtXml {
    std::string message;
  };
  // "zip error: " + the zip archive reader's text.
  struct Zip {
    std::string message;
  };
  // "conversion cancelled".
  struct Cancelled {};
  // "nca hash verification failed for NAME: expected EXPECTED..., got GOT...".
  struct NcaHashMismatch {
    std::string name;
    std::string expected;
    std::string got;
  };

  using Variant = std::variant<Io, Invalid, KeyFile, CnmtXml, Zip, Cancelled, NcaHashMismatch>;
  Variant value;

  static NxError io(base::IoError error) { return {Io{std::move(error)}}; }
  static NxError invalid(std::string message) { return {Invalid{std::move(message)}}; }
  static NxError key_file(std::uint64_t line, std::string message) {
    return {KeyFile{line, std::move(message)}};
  }
  static NxError cnmt_xml(std::string message) { return {CnmtXml{std::move(message)}}; }
  static NxError zip(std::string message) { return {Zip{std::move(message)}}; }
  static NxError cancelled() { return {Cancelled{}}; }
  static NxError hash_mismatch(std::string name, std::string expected, std::string got) {
    return {NcaHashMismatch{std::move(name), std::move(expected), std::move(got)}};
  }

  template <class V>
  bool is() const {
    return std::holds_alternative<V>(value);
  }
  // The input/output error of an Io variant, or null for every other variant.
  const base::IoError* io_error() const {
    return std::get_if<Io>(&value) ? &std::get<Io>(value).error : nullptr;
  }

  // The display text (see the table of variants above).
  std::string text() const;
};

template <class T>
using NxResult = std::expected<T, NxError>;

}  // namespace nx
