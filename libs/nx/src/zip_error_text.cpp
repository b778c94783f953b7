#include "nx/zip_error_text.hpp"

#include <string>

#include "base/io_error.hpp"

namespace nx {

std::string zip_error_text(zip_error_t* error) {
  if (zip_error_system_type(error) != ZIP_ET_SYS) return zip_error_strerror(error);
  // libzip words these errors "<its own text>: <strerror>"; strerror follows the process locale,
  // so the second half is made again here.
  zip_error_t own;
  zip_error_init_with_code(&own, zip_error_code_zip(error));
  std::string text = zip_error_strerror(&own);
  zip_error_fini(&own);
  if (auto colon = text.find(": "); colon != std::string::npos) text.resize(colon);
  text += ": ";
  text += base::os_error_description(zip_error_code_system(error));
  return text;
}

std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_text(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace nx
