/*
 * Finds where a path's last component starts and changes the case of ASCII letters from there on.
 */
#include "file_names.hpp"

namespace peld {

std::size_t last_component_start(std::string_view path, std::string_view separators) {
    const std::size_t at = path.find_last_of(separators);
    // With "/" as separator, "maps/Ab" gives 5; a path ending in a separator gives its length, so
    // the case loops change nothing.
    return at == std::string_view::npos ? 0 : at + 1;
}

std::string with_last_component_lower(std::string path, std::string_view separators) {
    for (std::size_t i = last_component_start(path, separators); i < path.size(); ++i)
        if (path[i] >= 'A' && path[i] <= 'Z') path[i] = static_cast<char>(path[i] - 'A' + 'a');
    return path;
}

std::string with_last_component_upper(std::string path, std::string_view separators) {
    for (std::size_t i = last_component_start(path, separators); i < path.size(); ++i)
        if (path[i] >= 'a' && path[i] <= 'z') path[i] = static_cast<char>(path[i] - 'a' + 'A');
    return path;
}

} // namespace peld
