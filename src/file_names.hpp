#pragma once
// File names are built from the experiment name, which may carry a directory part. Only the last
// path component is ever cut or case-converted: the directories stay exactly as typed.
#include <cstddef>
#include <string>
#include <string_view>

namespace peld {

// Where the last path component begins: after the last "/" (on Windows also "\" and a drive's ":").
std::size_t last_component_start(std::string_view path);

// The path with the letters A-Z/a-z of its last component converted; nothing else changes.
std::string with_last_component_lower(std::string path);
std::string with_last_component_upper(std::string path);

} // namespace peld
