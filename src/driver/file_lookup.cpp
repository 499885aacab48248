#include "driver/file_lookup.hpp"

#include "model/fatal.hpp"
#include "text/ascii_case.hpp"

#include <filesystem>
#include <system_error>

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

namespace {

// Opens `name` for reading as the C library opens it. On POSIX a folder opens too, and every read
// of it fails, so that it reads as an empty file; the filebuf would raise that failure, so it is
// closed again, and a closed filebuf reads nothing. (On Windows a folder does not open.)
bool open_for_reading(std::filebuf& file, const std::string& name) {
    if (file.open(name, std::ios::in | std::ios::binary) == nullptr) return false;
    std::error_code error;
    if (std::filesystem::is_directory(file_system_path(name), error)) file.close();
    return true;
}

} // namespace

std::string open_fourier_map(std::filebuf& file, const std::string& expnam, map_type type) {
    const auto names = fourier_map_file_names(expnam, type);
    for (const auto& name : names)
        if (open_for_reading(file, name)) return name;
    fail_on_stderr("Could not find Fourier map file: " + names[3] + ".\n");
}

std::string experiment_file_upper_name(const std::string& expnam) {
    return with_last_component_upper(expnam + ".exp");
}

// Binary, so that CR and LF reach the record reader as they stand. The lower-case name is the
// one to find beside a map that was found under its lower-case name.
std::optional<std::string> open_experiment_file(std::filebuf& file, const std::string& expnam) {
    for (const std::string& name : {expnam + ".exp", experiment_file_upper_name(expnam),
                                    with_last_component_lower(expnam) + ".exp"})
        if (open_for_reading(file, name)) return name;
    return std::nullopt;
}

} // namespace peld
