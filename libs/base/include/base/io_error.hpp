#pragma once

#include <string>
#include <string_view>

namespace base {

// What kind of input/output failure happened; callers decide on the kind (a decoder's invalid
// data becomes a format error, an interrupted read becomes a cancellation).
enum class IoKind { Os, UnexpectedEof, InvalidData, InvalidInput, Interrupted, Other };

// An input/output failure. An operating-system error shows its description followed by
// " (os error N)"; any other shows its own message.
struct IoError {
  IoKind kind = IoKind::Other;
  int code = 0;  // errno for IoKind::Os
  std::string message;

  static IoError from_errno(int errnum);
  static IoError unexpected_eof();  // "failed to fill whole buffer"
  static IoError nul_in_path();     // "file name contained an unexpected NUL byte"
  static IoError other(std::string message) { return {IoKind::Other, 0, std::move(message)}; }

  std::string text() const;

  // The same failure told of one file: "<file>: <message>" (for example "settings.json: No space
  // left on device (os error 28)"), so that a writer's failure says which file it could not write.
  IoError about(std::string_view file) const;
};

// The operating system's description of `errnum` in the C locale's English, whatever locale the
// process runs under.
std::string os_error_description(int errnum);

// The operating system's description of `errnum` followed by " (os error N)". The description is
// always the C locale's English text, whatever locale the process runs under.
std::string os_error_text(int errnum);

}  // namespace base
