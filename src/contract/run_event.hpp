#pragma once

namespace contract {

// The window's run events, told to the backend; only Exit is acted upon.
enum class RunEvent { Ready, Exit, Other };

}  // namespace contract
