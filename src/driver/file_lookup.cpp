#include "driver/file_lookup.hpp"

#include "ascii_case.hpp"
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

namespace {

std::string ascii_upper_text(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = ascii_upper(c);
    return upper;
}

} // namespace

std::optional<map_type> map_type_of_any_case(std::string_view name) {
    return map_type_of_name(ascii_upper_text(name));
}

std::optional<map_type> map_type_of_extension(std::string_view name, std::string_view separators) {
    const std::string_view last = name.substr(last_component_start(name, separators));
    const std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string extension = ascii_upper_text(last.substr(dot + 1));
    for (const map_type_row& row : MAP_TYPES)
        if (extension == row.name || extension == row.name.substr(0, 3)) return row.id;
    return std::nullopt;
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
