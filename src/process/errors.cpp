#include "base/io_error.hpp"
#include "process/process.hpp"

namespace process {

std::string SpawnError::text() const {
  return base::os_error_text(errnum);
}

std::string WaitError::text() const {
  return base::os_error_text(errnum);
}

}  // namespace process
