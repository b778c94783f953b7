#pragma once

#include "lib/detail/workers.hpp"
#include "prepare/install_component.hpp"
#include "prepare/run.hpp"

namespace lib_test {

// The worker bodies a fresh process starts with.
inline lib::WorkerBodies default_worker_bodies() {
  return lib::WorkerBodies{prepare::run, prepare::install_component};
}

}  // namespace lib_test
