#pragma once

#include "components/install.hpp"
#include "lib/workers.hpp"
#include "prepare/run.hpp"

namespace lib_test {

// The worker bodies a fresh process starts with.
inline lib::WorkerBodies default_worker_bodies() {
  return lib::WorkerBodies{prepare::run, components::install};
}

}  // namespace lib_test
