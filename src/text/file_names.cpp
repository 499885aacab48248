/*
 * Finds where a path's last component begins, changes letter case from there on, and converts
 * names between encodings on Windows. Both case functions start at last_component_start, and
 * utf8_name goes through file_system_path, so a Windows name passes from ANSI to UTF-16 to UTF-8.
 */
#include "text/file_names.hpp"

#include "text/ascii_case.hpp"

#include "model/windows_api.hpp"

namespace peld {

std::size_t last_component_start(std::string_view path, std::string_view separators) {
    const std::size_t at = path.find_last_of(separators);
    // With "/" as separator, "dir/run1" gives 4 and "run1" gives 0; "dir/" gives 4, its size, so
    // the case loops change nothing.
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

std::filesystem::path file_system_path(const std::string& name) {
#ifdef _WIN32
    if (name.empty()) return {};
    const int size = static_cast<int>(name.size());
    // Without an output buffer the call only returns the length needed; the explicit size keeps a
    // terminating null out of the count.
    const int wide_size = MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
    if (wide_size <= 0) return std::filesystem::path(name);
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.data(), size, wide.data(), wide_size);
    return std::filesystem::path(wide);
#else
    return std::filesystem::path(name);
#endif
}

std::string utf8_name(const std::string& name) {
#ifdef _WIN32
    const std::filesystem::path path = file_system_path(name);
    const std::wstring& wide = path.native();
    const int size = static_cast<int>(wide.size());
    const int utf8_size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    // An empty name also leaves here, as its wide size is 0.
    if (utf8_size <= 0) return name;
    std::string utf8(static_cast<std::size_t>(utf8_size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), utf8_size, nullptr, nullptr);
    return utf8;
#else
    return name;
#endif
}

} // namespace peld
