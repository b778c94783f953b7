#pragma once

#include "nx/owned.hpp"

namespace process {

// An owned file descriptor, closed when the object goes (the base library's owner).
using Fd = nx::OwnedFd;

}  // namespace process
