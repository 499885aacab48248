#include "driver/file_lookup.hpp"

#include "fatal.hpp"

namespace peld {

std::array<std::string, 4> fourier_map_file_names(const std::string& expnam, map_type type,
                                                  std::string_view separators) {
    const std::string name(map_type_name(type));
    const std::string full = expnam + "." + name;
    const std::string cut = expnam + "." + name.substr(0, 3);
    return {with_last_component_lower(full, separators),
            with_last_component_upper(full, separators), with_last_component_lower(cut, separators),
            with_last_component_upper(cut, separators)};
}

std::string open_fourier_map(std::filebuf& file, const std::string& expnam, map_type type) {
    const auto names = fourier_map_file_names(expnam, type);
    for (const auto& name : names)
        if (file.open(name, std::ios::in | std::ios::binary) != nullptr) return name;
    fail_on_stderr("Could not find Fourier map file: " + names[3] + ".\n");
}

std::string experiment_file_upper_name(const std::string& expnam) {
    return with_last_component_upper(expnam + ".exp");
}

// Binary, so that CR and LF reach the record reader as they stand. The lower-case name is the
// one to find beside a map that was found under its lower-case name.
std::optional<std::string> open_experiment_file(std::filebuf& file, const std::string& expnam) {
    constexpr auto mode = std::ios::in | std::ios::binary;
    for (const std::string& name : {expnam + ".exp", experiment_file_upper_name(expnam),
                                    with_last_component_lower(expnam) + ".exp"})
        if (file.open(name, mode) != nullptr) return name;
    return std::nullopt;
}

} // namespace peld
