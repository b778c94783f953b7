#pragma once

#include <optional>
#include <string_view>

namespace nx::text {

// The last component of `path` when it is a plain name: trailing "/" and interior "." components
// are passed over; "/", "", "." and ".." have no plain name.
std::optional<std::string_view> last_plain_name(std::string_view path);

}  // namespace nx::text
