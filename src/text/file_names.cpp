#include "text/file_names.hpp"

#include "text/ascii_case.hpp"

namespace peld {

std::size_t last_component_start(std::string_view path, std::string_view separators) {
    const std::size_t at = path.find_last_of(separators);
    return at == std::string_view::npos ? 0 : at + 1;
}

std::string with_last_component_lower(std::string path, std::string_view separators) {
    for (std::size_t i = last_component_start(path, separators); i < path.size(); ++i)
        path[i] = ascii_lower(path[i]);
    return path;
}

std::string with_last_component_upper(std::string path, std::string_view separators) {
    for (std::size_t i = last_component_start(path, separators); i < path.size(); ++i)
        path[i] = ascii_upper(path[i]);
    return path;
}

} // namespace peld
