#pragma once
// File names are built from the experiment name, which may carry a directory part. Only the last
// path component is ever cut or case-converted: the directories stay exactly as typed.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace peld {

// The characters after which the last path component begins: "/" everywhere; on Windows also
// "\" and the ":" of a drive ("C:run1" is run1 in the current folder of drive C).
inline constexpr std::string_view POSIX_PATH_SEPARATORS = "/";
inline constexpr std::string_view WINDOWS_PATH_SEPARATORS = "/\\:";
#ifdef _WIN32
inline constexpr std::string_view PATH_SEPARATORS = WINDOWS_PATH_SEPARATORS;
#else
inline constexpr std::string_view PATH_SEPARATORS = POSIX_PATH_SEPARATORS;
#endif

std::size_t last_component_start(std::string_view path,
                                 std::string_view separators = PATH_SEPARATORS);

// The path with the letters A-Z/a-z of its last component converted; nothing else changes.
std::string with_last_component_lower(std::string path,
                                      std::string_view separators = PATH_SEPARATORS);
std::string with_last_component_upper(std::string path,
                                      std::string_view separators = PATH_SEPARATORS);

// A name as the C library's fopen takes it, as a path for std::filesystem. On Windows the
// program's names are in the ANSI code page, as main's arguments and fopen have them, where the
// library's filesystem reads a narrow string as UTF-8; elsewhere the bytes are the name.
std::filesystem::path file_system_path(const std::string& name);

// A name as the outputs write it, in UTF-8: on Windows converted from the ANSI code page; elsewhere
// the bytes are the name (UTF-8 on any current system).
std::string utf8_name(const std::string& name);

} // namespace peld
