#pragma once

#include "contract/app_handle.hpp"
#include "contract/responder.hpp"
#include "contract/run_event.hpp"

namespace lib {

// The command layer speaks to the window through the contract; its own code and its callers name
// the contract's types as lib's.
using contract::AppHandle;
using contract::CommandResult;
using contract::Responder;
using contract::RunEvent;

}  // namespace lib
