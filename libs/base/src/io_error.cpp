#include "base/io_error.hpp"

#include <errno.h>
#include <locale.h>
#include <string.h>

#include <string>

namespace base {

namespace {

// The "C" locale, made once: strerror() would follow the process locale that GTK sets up.
locale_t c_locale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t{});
  return loc;
}

}  // namespace

std::string os_error_description(int errnum) {
  return strerror_l(errnum, c_locale());
}

std::string os_error_text(int errnum) {
  std::string text = os_error_description(errnum);
  text += " (os error ";
  text += std::to_string(errnum);
  text += ')';
  return text;
}

// A read interrupted by a signal keeps its OS text but is marked Interrupted, since callers
// treat it as a cancellation rather than a failure of the file.
IoError IoError::from_errno(int errnum) {
  return {errnum == EINTR ? IoKind::Interrupted : IoKind::Os, errnum, os_error_text(errnum)};
}

IoError IoError::unexpected_eof() {
  return {IoKind::UnexpectedEof, 0, "failed to fill whole buffer"};
}

IoError IoError::nul_in_path() {
  return {IoKind::InvalidInput, 0, "file name contained an unexpected NUL byte"};
}

std::string IoError::text() const {
  return message;
}

IoError IoError::about(std::string_view file) const {
  IoError named = *this;
  named.message = std::string(file) + ": " + message;
  return named;
}

}  // namespace base
