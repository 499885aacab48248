#pragma once
// 3Dmol.js, the web viewer that draws the report's 3D view: its npm package's minified build
// (build/3Dmol-min.js) and its LICENSE, byte for byte, compiled in by the build
// (cmake/three_dmol.cmake), which pins and checks the version.
#include <span>
#include <string_view>

namespace peld {

// The script, in pieces to be written one after another.
std::span<const std::string_view> three_dmol_script();
// The package's LICENSE, in the same way.
std::span<const std::string_view> three_dmol_licence();
// "2.5.5"
std::string_view three_dmol_version();

} // namespace peld
