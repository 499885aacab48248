#pragma once
// Where the library's warnings go: each is one whole message, line end included. The program
// prints them on standard error as they come; the Python module turns them into warnings.
#include <functional>
#include <string_view>

namespace peld {

using warning_sink = std::function<void(std::string_view text)>;

} // namespace peld
