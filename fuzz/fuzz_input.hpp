#pragma once
// How a fuzz target cuts its input into the pieces of a run. The pieces stand one after the other,
// each but the last followed by PART_SEPARATOR; the last takes the rest of the input, so a binary
// piece goes last and may hold any bytes. The seed corpus is written with join_parts.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace peld::fuzz {

inline constexpr std::string_view PART_SEPARATOR = "\n~~peld~~\n";

// Exactly `count` pieces; the ones the input does not reach are empty.
inline std::vector<std::string_view> split_parts(std::string_view data, std::size_t count) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < count) {
        const std::size_t at = data.find(PART_SEPARATOR);
        if (at == std::string_view::npos) break;
        parts.push_back(data.substr(0, at));
        data.remove_prefix(at + PART_SEPARATOR.size());
    }
    parts.push_back(data);
    parts.resize(count);
    return parts;
}

inline std::string join_parts(const std::vector<std::string>& parts) {
    std::string data;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) data += PART_SEPARATOR;
        data += parts[i];
    }
    return data;
}

// Arguments stand NUL-separated, as they would in memory; an empty piece is no argument at all.
inline std::vector<std::string> split_arguments(std::string_view piece) {
    std::vector<std::string> arguments;
    if (piece.empty()) return arguments;
    for (;;) {
        const std::size_t at = piece.find('\0');
        arguments.emplace_back(piece.substr(0, at));
        if (at == std::string_view::npos) return arguments;
        piece.remove_prefix(at + 1);
    }
}

inline std::string join_arguments(const std::vector<std::string>& arguments) {
    std::string piece;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i != 0) piece += '\0';
        piece += arguments[i];
    }
    return piece;
}

// A name or a typed answer without "/" is a plain file name, and a plain name can only mean a file
// of the current folder. Every "/" of the fuzz data becomes "_", so no run reads or writes outside
// the target's private folder, whatever answer or argument turns into a path.
inline std::string confined(std::string_view text) {
    std::string safe(text);
    for (char& c : safe)
        if (c == '/') c = '_';
    return safe;
}

} // namespace peld::fuzz
