#include "file_names.hpp"

namespace peld {

namespace {

#ifdef _WIN32
constexpr std::string_view SEPARATORS = "/\\:";
#else
constexpr std::string_view SEPARATORS = "/";
#endif

} // namespace

std::size_t last_component_start(std::string_view path) {
    const std::size_t at = path.find_last_of(SEPARATORS);
    return at == std::string_view::npos ? 0 : at + 1;
}

std::string with_last_component_lower(std::string path) {
    for (std::size_t i = last_component_start(path); i < path.size(); ++i)
        if (path[i] >= 'A' && path[i] <= 'Z') path[i] = static_cast<char>(path[i] - 'A' + 'a');
    return path;
}

std::string with_last_component_upper(std::string path) {
    for (std::size_t i = last_component_start(path); i < path.size(); ++i)
        if (path[i] >= 'a' && path[i] <= 'z') path[i] = static_cast<char>(path[i] - 'a' + 'A');
    return path;
}

} // namespace peld
