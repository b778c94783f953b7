#pragma once

#include <zip.h>

#include <string>

namespace nx {

// libzip's wording of `error`, with the operating-system part (for errors that carry errno) in
// the C locale's English instead of the process locale's language.
std::string zip_error_text(zip_error_t* error);

// The same for an error code returned by zip_open/zip_fdopen.
std::string zip_error_text(int code);

}  // namespace nx
