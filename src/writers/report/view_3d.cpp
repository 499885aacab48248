/*
 * Builds the interactive 3D view of a map as text: an HTML section with controls, 3Dmol.js and its
 * licence, the data as a JavaScript literal, and the script that draws from it. The map is first
 * expanded to the whole cell and averaged in blocks to a bounded number of points, then scaled to
 * 16-bit integers and written as base64. The functions append to one string and several leave a
 * bracket, quote or comment open for the next to close, so their order is part of the format. The
 * script decodes the same layout, so a change to the data on one side needs the matching change on
 * the other.
 */
#include "writers/report/view_3d.hpp"

#include "geometry/cell_atoms.hpp"
#include "geometry/cell_expansion.hpp"
#include "geometry/map_statistics.hpp"
#include "model/fatal.hpp"
#include "text/number_text.hpp"
#include "text/printf_fields.hpp"
#include "writers/report/svg_plot.hpp"
#include "writers/report/three_dmol.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>

namespace peld {

namespace {

// Stands for a point without a value through the whole path: the averaging skips it, a block with
// no finite point gets it back, and append_view_values writes it as VIEW_UNREACHED.
constexpr float NO_VALUE = std::numeric_limits<float>::quiet_NaN();

void add(std::string& out, std::string_view text) {
    out.append(text);
}

// The result stands bare in a JavaScript literal, where the text of a NaN or an infinity could be
// read as an unknown name and stop the script, so both become 0.
std::string number(double value) {
    return std::isfinite(value) ? shortest_text(value) : "0";
}

// A field of the experiment file as a reader sees it: up to its first NUL, without the blanks
// around it.
std::string_view trimmed(std::string_view text) {
    // Cutting at the NUL comes first, so that blanks standing before it count as trailing ones. A
    // field of nothing but blanks gives an empty view; tabs are kept, as only ' ' is looked for.
    text = c_text(text);
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A JavaScript string of the bytes of `text`: letters, digits and a few signs as they are, every
// other byte as \u00XX, so that nothing in it can end the script or the string.
void append_js_string(std::string& out, std::string_view text) {
    constexpr std::string_view HEX = "0123456789ABCDEF";
    out.push_back('"');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') ||
            std::string_view(" _.,:()[]+-#*'").find(c) != std::string_view::npos) {
            out.push_back(c);
        } else {
            out.append("\\u00");
            out.push_back(HEX[byte >> 4]);
            out.push_back(HEX[byte & 15]);
        }
    }
    out.push_back('"');
}

// The element as 3Dmol.js names it for its colours: the symbol's leading letters (GSAS writes
// "SI", "FE+3"), the first upper case and the second lower.
std::string element_symbol(std::string_view field) {
    // Letters are taken up to the first other character or until there are two: "FE+3" gives "Fe"
    // and "SI" gives "Si". A field that starts with a digit or a sign gives an empty name.
    std::string_view symbol = trimmed(field);
    std::string name;
    for (const char c : symbol) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter || name.size() == 2) break;
        // In ASCII the two cases of a letter differ only in bit 0x20: clearing it makes upper
        // case, setting it lower case. This holds for letters alone, which the test above has made
        // sure of.
        name.push_back(name.empty() ? static_cast<char>(c & ~0x20) : static_cast<char>(c | 0x20));
    }
    return name;
}

// A list's item, after a comma unless it is the first.
void separated(std::string& out, std::size_t n, std::string_view item) {
    // Only whether n is zero matters, so a caller that always needs the comma can pass 1, as
    // append_view_atoms does for coordinates.
    if (n > 0) out.push_back(',');
    out.append(item);
}

// Three bytes make 24 bits, written as four digits of 6 bits with the highest first. An empty
// vector appends nothing.
void append_base64(std::string& out, const std::vector<unsigned char>& bytes) {
    constexpr std::string_view DIGITS =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t n = 0;
    for (; n + 3 <= bytes.size(); n += 3) {
        const unsigned v = (bytes[n] << 16u) | (bytes[n + 1] << 8u) | bytes[n + 2];
        for (const unsigned shift : {18u, 12u, 6u, 0u}) out.push_back(DIGITS[(v >> shift) & 63]);
    }
    // One or two bytes are left over. They are padded with zero bits, and '=' fills the group up
    // to four characters: the single byte 0xFF gives v = 0xFF0000, digits 63 and 48, and so
    // "/w==".
    if (n < bytes.size()) {
        const unsigned v = (bytes[n] << 16u) | (n + 1 < bytes.size() ? bytes[n + 1] << 8u : 0u);
        out.push_back(DIGITS[(v >> 18) & 63]);
        out.push_back(DIGITS[(v >> 12) & 63]);
        out.push_back(n + 1 < bytes.size() ? DIGITS[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
}

// Averages along direction `d` of a grid of `size` points (i fastest), in blocks of `block`
// steps from index 0, periodic along d: `points` blocks, of which the last may wrap. The grid's
// point n is `value(n)`, a sum and a count of numbers (so that NaN counts for nothing); the
// result replaces `sums`, `counts` and `size`.
template <class Value, class Sum, class Count>
void average_along(const Value& value, std::array<std::int64_t, 3>& size, std::size_t d,
                   std::int64_t block, std::int64_t points, std::vector<Sum>& sums,
                   std::vector<Count>& counts) {
    // The loops still index the source by the old extents, so the new ones are kept apart and put
    // into `size` only at the end.
    std::array<std::int64_t, 3> reduced = size;
    reduced[d] = points;
    // Points that differ only in the directions faster than d lie side by side, `inner` of them in
    // a run; `outer` counts the repeats over the slower directions. For a grid of 10 x 6 x 5 and d
    // = 1, inner is 10 and outer is 5.
    const std::int64_t inner = d == 0 ? 1 : d == 1 ? size[0] : size[0] * size[1];
    const std::int64_t outer = d == 0 ? size[1] * size[2] : d == 1 ? size[2] : 1;
    std::vector<Sum> new_sums(static_cast<std::size_t>(reduced[0] * reduced[1] * reduced[2]));
    std::vector<Count> new_counts(new_sums.size());
    for (std::int64_t o = 0; o < outer; ++o)
        for (std::int64_t p = 0; p < points; ++p) {
            const auto to = static_cast<std::size_t>((o * points + p) * inner);
            for (std::int64_t step = 0; step < block; ++step) {
                // The remainder carries a block past the end of the cell back to its start. With
                // 10 points in blocks of 4 and points = 4, the blocks cover 0-3, 4-7, then 8, 9,
                // 0, 1, and at last 2-5. size[d] must not be zero.
                const std::int64_t from = ((p * block + step) % size[d] + o * size[d]) * inner;
                for (std::int64_t i = 0; i < inner; ++i) {
                    const auto [sum, count] = value(static_cast<std::size_t>(from + i));
                    new_sums[to + static_cast<std::size_t>(i)] += static_cast<Sum>(sum);
                    new_counts[to + static_cast<std::size_t>(i)] += static_cast<Count>(count);
                }
            }
        }
    // The results replace the output vectors only after the last read of `value`, and the new
    // `size` is what the next pass along another direction starts from.
    sums = std::move(new_sums);
    counts = std::move(new_counts);
    size = reduced;
}

// The atoms drawn are the first `drawn` of `listed`, so `drawn` must not exceed its length. The
// rest are kept because the note on the page tells the full number in the cell.
struct view_atoms {
    std::vector<atom_record> listed; // the cube file's list for -cube -cell
    std::size_t drawn = 0;
};

// The grid's place in the viewer: its size, its first block's centre, the steps between blocks
// and the cell's edges, in Angstrom.
void append_view_frame(std::string& out, const map_header& h, const cell_matrices& matrices,
                       const view_grid& grid) {
    // The viewer's axes are a cube file's: x the sections (slowest), y the rows, z the columns.
    constexpr std::array<std::size_t, 3> DIRECTION_OF_VIEW_AXIS = {2, 1, 0};
    // Takes fractions along a, b and c, not along the grid's directions; callers place each
    // component through h.axes.of_direction first.
    auto cartesian = [&](const std::array<double, 3>& f) {
        return cartesian_of(matrices.to_cartesian, f);
    };
    auto triple = [&](const std::array<double, 3>& v) {
        std::string text = "[";
        for (std::size_t n = 0; n < 3; ++n) separated(text, n, number(v[n]));
        return text + "]";
    };

    // Opens the object that append_view_values and append_view_atoms go on with. The "edges" list
    // is left without its closing bracket, which append_view_values writes.
    out += "{\"size\":[";
    // The slowest direction comes first, as in a cube file, where the last axis runs fastest. The
    // grid's direction 0 is its fastest too, so the values can be written in storage order without
    // rearranging them.
    for (std::size_t n = 0; n < 3; ++n)
        separated(out, n, int_text(grid.points[DIRECTION_OF_VIEW_AXIS[n]]));
    // The first block's centre, and the step from one block to the next along each axis.
    std::array<double, 3> first{};
    // A block of n points starting at index 0 has its centre at (n - 1) / 2 grid steps: for blocks
    // of 4 in a direction of 100 points this is 1.5 / 100 = 0.015 of the edge. With blocks of 1
    // the centre is the origin itself.
    for (std::size_t d = 0; d < 3; ++d)
        first[h.axes.of_direction[d]] = (grid.block - 1) / 2.0 / grid.cell[d];
    out += "],\"origin\":" + triple(cartesian(first)) + ",\"steps\":[";
    for (std::size_t n = 0; n < 3; ++n) {
        const std::size_t d = DIRECTION_OF_VIEW_AXIS[n];
        std::array<double, 3> step{};
        // One block further along direction d moves along a single cell edge, but in an oblique
        // cell that edge has several Cartesian components, so a whole vector is written for each
        // step.
        step[h.axes.of_direction[d]] = static_cast<double>(grid.block) / grid.cell[d];
        separated(out, n, triple(cartesian(step)));
    }
    out += "],\"edges\":[";
    // The edges go in the order a, b, c, whatever the order of the map's axes, because the script
    // labels them "abc" by their index and its look-down buttons use the same index.
    for (std::size_t axis = 0; axis < 3; ++axis) {
        std::array<double, 3> edge{};
        edge[axis] = 1;
        separated(out, axis, triple(cartesian(edge)));
    }
}

// The values' range and statistics, and the values in 16 bits, base64.
void append_view_values(std::string& out, const map_header& h, const map_statistics& statistics,
                        const view_grid& grid, double level) {
    // The range starts reversed, so the first finite value sets both ends. If there is none it
    // stays reversed, and both ends are then set to 0 so that finite numbers reach the page.
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    for (const float v : grid.values)
        if (std::isfinite(v)) {
            lowest = std::min<double>(lowest, v);
            highest = std::max<double>(highest, v);
        }
    if (!(lowest <= highest)) lowest = highest = 0;
    // The range is spread over the integers 0 to VIEW_UNREACHED - 1, as the highest one marks a
    // point without a value. The script has 65534 and 65535 written out for these, so the constant
    // can't change alone. A map of one constant value gets scale 0, and each finite point is
    // written as 0, which decodes to `lowest`.
    const double scale = highest > lowest ? (VIEW_UNREACHED - 1) / (highest - lowest) : 0;
    // Begins by closing the "edges" list of append_view_frame and ends inside the quoted string of
    // "values". The mean and sigma are those of the map's statistics, not of the averaged grid;
    // the script subtracts this mean and multiplies the level by this sigma.
    out += "],\"lowest\":" + number(lowest) + ",\"highest\":" + number(highest) +
           ",\"mean\":" + number(statistics.mean) + ",\"sigma\":" + number(statistics.rms) +
           ",\"level\":" + number(level) +
           ",\"difference\":" + (searches_minima(h) ? "true" : "false") + ",\"values\":\"";
    std::vector<unsigned char> bytes;
    bytes.reserve(2 * grid.values.size());
    for (const float v : grid.values) {
        // Adding 0.5 before the floor rounds to the nearest step, and the minimum keeps a rounded
        // top value off the mark for unreached points. With lowest -1 and highest 3 the scale is
        // 65534 / 4 = 16383.5, so 0 is stored as 16384 and read back as about 0.00003.
        const std::uint16_t q =
            std::isfinite(v) ? static_cast<std::uint16_t>(std::min<double>(
                                   VIEW_UNREACHED - 1, std::floor((v - lowest) * scale + 0.5)))
                             : VIEW_UNREACHED;
        // The low byte goes first on any machine, as the script puts the pair together from byte
        // 2i and byte 2i + 1 shifted by 8.
        bytes.push_back(static_cast<unsigned char>(q & 0xFF));
        bytes.push_back(static_cast<unsigned char>(q >> 8));
    }
    append_base64(out, bytes);
}

void append_view_atoms(std::string& out, const cell_matrices& matrices, const view_atoms& atoms) {
    // The atoms: a list of their kinds (label, element) and, per atom, its kind and Cartesian
    // position in Angstrom, as the cube file has it in Bohr.
    std::map<std::pair<std::string, std::string>, std::size_t> kinds;
    // One kind number for each drawn atom. The atoms of the second loop need it, while the first
    // loop is still gathering the list of kinds that is written before them.
    std::vector<std::size_t> kind_of;
    std::string kind_list;
    for (std::size_t n = 0; n < atoms.drawn; ++n) {
        const atom_record& atom = atoms.listed[n];
        std::pair<std::string, std::string> kind{std::string(trimmed(atom.label)),
                                                 element_symbol(atom.element)};
        // The map's size is taken before the insertion, so a new kind gets the next free number,
        // which is also its position in kind_list. Atoms labelled O1, O1 and Fe1 get the numbers
        // 0, 0 and 1, and the list holds two kinds.
        const auto [place, added] = kinds.try_emplace(kind, kinds.size());
        if (added) {
            kind_list += kind_list.empty() ? "[" : ",[";
            append_js_string(kind_list, kind.first);
            kind_list += ",";
            append_js_string(kind_list, kind.second);
            kind_list += "]";
        }
        kind_of.push_back(place->second);
    }
    // The first quote ends the base64 string that append_view_values left open.
    out += "\",\"kinds\":[" + kind_list + "],\"atoms\":[";
    for (std::size_t n = 0; n < atoms.drawn; ++n) {
        const atom_record& atom = atoms.listed[n];
        // The list is flat, with four numbers to an atom: its kind, then x, y and z. The script
        // steps through it by 4, so another number per atom would have to change that step as
        // well.
        separated(out, n, int_text(static_cast<std::int64_t>(kind_of[n])));
        for (const double v : cartesian_of(matrices.to_cartesian, {atom.x, atom.y, atom.z}))
            separated(out, 1, fixed_unsigned_zero(v, 0, 4));
    }
    out += "]}";
}

void append_data(std::string& out, const fourier_map& map, const cell_matrices& matrices,
                 const map_statistics& statistics, const view_grid& grid, const view_atoms& atoms,
                 double level) {
    // These three calls write one object between them, and each closes what the one before left
    // open, so they can't be reordered or left out.
    append_view_frame(out, map.header, matrices, grid);
    append_view_values(out, map.header, statistics, grid, level);
    append_view_atoms(out, matrices, atoms);
}

// The script that builds the view from the data above with 3Dmol.js.
constexpr std::string_view VIEW_SCRIPT = R"js(
(function () {
  "use strict";
  var d = PELD_VIEW_DATA;
  var box = document.getElementById("view-3d-canvas");
  var viewer = null;
  try {
    viewer = $3Dmol.createViewer(box, {backgroundColor: "white"});
  } catch (e) {
    viewer = null;
  }
  if (!viewer) {
    box.outerHTML = "<p>This browser cannot draw the 3D view (it needs WebGL).</p>";
    return;
  }
  document.getElementById("view-3d-controls").hidden = false;

  var bytes = atob(d.values);
  var n = d.size[0] * d.size[1] * d.size[2];
  var values = new Float32Array(n);
  var scale = d.highest > d.lowest ? (d.highest - d.lowest) / 65534 : 0;
  for (var i = 0; i < n; ++i) {
    var q = bytes.charCodeAt(2 * i) | (bytes.charCodeAt(2 * i + 1) << 8);
    values[i] = q === 65535 ? 0 : d.lowest + q * scale - d.mean;
  }
  function line(v) { return v[0] + " " + v[1] + " " + v[2]; }
  // A cube file's header in Angstrom (negative counts) carries the oblique voxel vectors.
  var header = "peld\n3D view\n0 " + line(d.origin) + "\n";
  for (var a = 0; a < 3; ++a) header += (-d.size[a]) + " " + line(d.steps[a]) + "\n";
  var volume = new $3Dmol.VolumeData(header, "cube");
  volume.data = values;

  var atoms = [];
  for (var k = 0; k < d.atoms.length; k += 4) {
    var kind = d.kinds[d.atoms[k]];
    atoms.push({elem: kind[1], atom: kind[0], x: d.atoms[k + 1], y: d.atoms[k + 2], z: d.atoms[k + 3]});
  }
  var model = viewer.addModel();
  model.addAtoms(atoms);
  model.setStyle({}, {sphere: {radius: 0.3}});
  function label_of(atom) {
    return viewer.addLabel(atom.atom || atom.elem, {position: {x: atom.x, y: atom.y, z: atom.z},
      backgroundColor: "#202020", backgroundOpacity: 0.8, fontColor: "white", fontSize: 12});
  }
  viewer.setHoverable({}, true, function (atom) {
    if (!atom.hover_label) atom.hover_label = label_of(atom);
  }, function (atom) {
    if (atom.hover_label) { viewer.removeLabel(atom.hover_label); delete atom.hover_label; }
  });
  viewer.setClickable({}, true, function (atom) {
    if (atom.click_label) { viewer.removeLabel(atom.click_label); delete atom.click_label; }
    else atom.click_label = label_of(atom);
    viewer.render();
  });

  var e = d.edges, o = {x: 0, y: 0, z: 0};
  function at(f) {
    return {x: f[0] * e[0][0] + f[1] * e[1][0] + f[2] * e[2][0],
            y: f[0] * e[0][1] + f[1] * e[1][1] + f[2] * e[2][1],
            z: f[0] * e[0][2] + f[1] * e[1][2] + f[2] * e[2][2]};
  }
  for (var axis = 0; axis < 3; ++axis)
    for (var c = 0; c < 4; ++c) {
      var f = [0, 0, 0], u = (axis + 1) % 3, w = (axis + 2) % 3;
      f[u] = c & 1; f[w] = c >> 1;
      var g = f.slice(); g[axis] = 1;
      viewer.addLine({start: at(f), end: at(g), color: "#404040", dashed: false});
    }
  for (var x = 0; x < 3; ++x) {
    var length = Math.hypot(e[x][0], e[x][1], e[x][2]);
    var t = [0, 0, 0]; t[x] = Math.min(0.25, 2 / length);
    viewer.addLabel("abc"[x], {position: at(t), showBackground: false, fontColor: "black",
      fontSize: 16, alignment: "center"});
  }
  viewer.addLabel("0", {position: o, showBackground: false, fontColor: "black", fontSize: 12});

  var surfaces = [];
  var slider = document.getElementById("view-3d-level");
  var field = document.getElementById("view-3d-level-number");
  var words = document.getElementById("view-3d-level-words");
  // The values drawn lie between these (an unreached point is drawn as the mean, 0); a level
  // outside them has no surface, and 3Dmol takes an empty surface for an error.
  var low = Math.min(d.lowest - d.mean, 0), high = Math.max(d.highest - d.mean, 0);
  function surface(iso, color) {
    if (iso > low && iso < high)
      surfaces.push(viewer.addIsosurface(volume, {isoval: iso, color: color, opacity: 0.5}));
  }
  function draw(level) {
    level = Math.min(10, Math.max(0.5, level));
    surfaces.forEach(function (s) { viewer.removeShape(s); });
    surfaces = [];
    surface(level * d.sigma, "#0000ff");
    if (d.difference) surface(-level * d.sigma, "#ff0000");
    words.textContent = String(level);
    viewer.render();
    return level;
  }
  slider.addEventListener("input", function () { field.value = draw(Number(slider.value)); });
  field.addEventListener("change", function () {
    if (!isFinite(Number(field.value)) || field.value === "") return;
    field.value = slider.value = draw(Number(field.value));
  });
  function look_down(x) {
    var length = Math.hypot(e[x][0], e[x][1], e[x][2]);
    var u = [e[x][0] / length, e[x][1] / length, e[x][2] / length];
    // The rotation that turns the edge towards the viewer (+z).
    var q = u[2] < -0.999999 ? [1, 0, 0, 0] : (function () {
      var s = Math.sqrt(2 * (1 + u[2]));
      return [u[1] / s, -u[0] / s, 0, s / 2];
    })();
    var view = viewer.getView();
    view[4] = q[0]; view[5] = q[1]; view[6] = q[2]; view[7] = q[3];
    viewer.setView(view);
    viewer.render();
  }
  for (var b = 0; b < 3; ++b)
    document.getElementById("view-3d-down-" + "abc"[b]).addEventListener("click", look_down.bind(null, b));
  draw(d.level);
  viewer.zoomTo();
  viewer.render();
  window.peld_view_3d = viewer;
})();
)js";

std::string grid_text(const std::array<std::int32_t, 3>& by_axis) {
    return int_text(by_axis[0]) + " x " + int_text(by_axis[1]) + " x " + int_text(by_axis[2]);
}

} // namespace

// Finds the smallest block whose averaged grid fits into MAX_VIEW_POINTS. The count for a
// direction must stay the same as in view_grid_of: the blocks that cover it, rounded up, plus one.
// 100 points in blocks of 3 make 34 + 1 = 35. An extent below 1 counts as one point, and larger
// blocks bring each factor down to 2.
std::int32_t view_block(const std::array<std::int32_t, 3>& cell) {
    for (std::int64_t block = 1;; ++block) {
        std::int64_t total = 1;
        for (const std::int32_t n : cell)
            total *= (std::max<std::int64_t>(n, 1) + block - 1) / block + 1;
        if (total <= MAX_VIEW_POINTS) return static_cast<std::int32_t>(block);
    }
}

// Averages the whole cell in three passes, one per direction, each working on the smaller result
// of the one before. Only sums and counts are carried along, and the division waits until the end,
// so each finite point of a block weighs the same however the gaps are spread over its rows.
view_grid view_grid_of(const fourier_map& map, const space_group_setting& group) {
    const map_header& h = map.header;
    // The cell's points that the map does not reach are NaN; so are the map's own points that
    // are no number.
    // expand_cell reads nxyzt[0] * nxyzt[1] values of each section; a map built in memory may
    // hold fewer.
    const std::size_t section_points = static_cast<std::size_t>(std::max(h.nxyzt[0], 0)) *
                                       static_cast<std::size_t>(std::max(h.nxyzt[1], 0));
    // This has to come before expand_cell, which would otherwise read past the end of a short
    // section. A section with more values than needed passes.
    for (const map_section& section : map.sections)
        if (section.values.size() < section_points)
            fail_on_stderr("The map's sections hold fewer values than their points.\n");
    expanded_cell whole = expand_cell(h, map.sections, group, NO_VALUE);
    view_grid grid;
    grid.cell = whole.size;
    grid.block = view_block(whole.size);
    std::array<std::int64_t, 3> size{};
    for (std::size_t d = 0; d < 3; ++d) size[d] = whole.size[d];
    // The first pass, over the whole cell beside the map, sums no more than a block's values
    // along a row: in single precision, as the values are, and 16-bit counts, so that the view
    // takes little more than the cell's grid.
    std::vector<float> first_sums;
    std::vector<std::uint16_t> first_counts;
    std::vector<double> sums;
    std::vector<std::uint32_t> counts;
    // Counted on the full grid, before blocks hide single gaps and before the values are released
    // in the first pass. The note on the page compares it with the number of points in the cell.
    for (const float v : whole.values) grid.outside += std::isfinite(v) ? 0 : 1;
    for (std::size_t d = 0; d < 3; ++d) {
        // The block added after those that cover the cell lies past its far side and repeats
        // values from the start, so the surfaces reach the opposite faces. With blocks of 1, 10
        // points become 11, the last equal to the first.
        const std::int64_t points = (size[d] + grid.block - 1) / grid.block + 1;
        grid.points[d] = static_cast<std::int32_t>(points);
        // The first pass reads the cell's values; the later ones the sums of the pass before.
        if (d == 0) {
            average_along(
                [&](std::size_t n) {
                    const float v = whole.values[n];
                    return std::pair<double, std::uint32_t>(std::isfinite(v) ? v : 0.0,
                                                            std::isfinite(v) ? 1 : 0);
                },
                size, d, grid.block, points, first_sums, first_counts);
            // Assigning a new vector gives the memory back, which clear() need not do, before the
            // later passes allocate theirs.
            whole.values = std::vector<float>(); // the cell's values are not needed again
        } else if (d == 1)
            average_along(
                [&, previous_sums = std::move(first_sums),
                 previous_counts = std::move(first_counts)](std::size_t n) {
                    return std::pair<double, std::uint32_t>(previous_sums[n], previous_counts[n]);
                },
                size, d, grid.block, points, sums, counts);
        else
            average_along(
                [&, previous_sums = std::move(sums),
                 previous_counts = std::move(counts)](std::size_t n) {
                    return std::pair<double, std::uint32_t>(previous_sums[n], previous_counts[n]);
                },
                size, d, grid.block, points, sums, counts);
    }
    grid.values.resize(sums.size());
    // A block that the map reaches only in part gets the mean of the points it has: 3 finite
    // values that sum to 6 give 2, whatever the block's size. Testing the count also avoids
    // dividing by zero.
    for (std::size_t n = 0; n < sums.size(); ++n)
        grid.values[n] = counts[n] > 0 ? static_cast<float>(sums[n] / counts[n]) : NO_VALUE;
    return grid;
}

// The last two digits are looked at first, because 11, 12 and 13 take "th" in spite of their last
// digit: 21 gives "21st", but 111 gives "111th". Meant for n of zero or more.
std::string ordinal_text(std::int64_t n) {
    const std::int64_t tens = n % 100, last = n % 10;
    const char* suffix = tens >= 11 && tens <= 13 ? "th"
                         : last == 1              ? "st"
                         : last == 2              ? "nd"
                         : last == 3              ? "rd"
                                                  : "th";
    return int_text(n) + suffix;
}

// The viewer's controls and the note on what it shows, up to the start of 3Dmol.js's comment.
void append_view_controls(std::string& out, const map_header& h, const view_grid& grid,
                          const view_atoms& atoms, double level) {
    // grid.cell follows the map's directions, fastest first; for the reader the extents are put in
    // the order a, b, c.
    std::array<std::int32_t, 3> by_axis{};
    for (std::size_t d = 0; d < 3; ++d) by_axis[h.axes.of_direction[d]] = grid.cell[d];
    const std::string shown = shortest_text(level);
    // The ids here are the ones VIEW_SCRIPT looks up, and the limits 0.5 and 10 are the same as
    // those its draw() clamps to. Change them in both places.
    add(out, "<noscript><p>The 3D view needs JavaScript.</p></noscript>\n"
             "<div id=\"view-3d-controls\" hidden>\n"
             "<div style=\"border:1px solid #dddddd;width:720px\">"
             "<div id=\"view-3d-canvas\" style=\"width:720px;height:540px;position:relative\">"
             "</div></div>\n"
             "<p><label for=\"view-3d-level\">Level in &#963;</label> "
             "<input type=\"range\" id=\"view-3d-level\" min=\"0.5\" max=\"10\" step=\"0.1\" "
             "value=\"");
    out += shown;
    add(out, "\"> <input type=\"number\" id=\"view-3d-level-number\" min=\"0.5\" max=\"10\" "
             "step=\"0.1\" value=\"");
    out += shown;
    add(out, "\" aria-label=\"level in sigma\"> Look down "
             "<button type=\"button\" id=\"view-3d-down-a\">a</button> "
             "<button type=\"button\" id=\"view-3d-down-b\">b</button> "
             "<button type=\"button\" id=\"view-3d-down-c\">c</button></p>\n"
             "<p class=\"note\">The whole cell, filled by symmetry: the isosurface at the mean + "
             "<span id=\"view-3d-level-words\">");
    out += shown;
    add(out, "</span>&#963; in blue");
    // The same test sets "difference" in the data, so the note speaks of a red surface just when
    // the script is told to draw one.
    if (searches_minima(h)) add(out, " and at the mean &#8722; that in red");
    out += "; drawn from a grid of " + grid_text(by_axis);
    if (grid.block > 1) out += ", every " + ordinal_text(grid.block) + " point averaged";
    // The total is multiplied in 64 bits, as a cell of 2000 x 2000 x 2000 points already has
    // 8,000,000,000, too many for 32.
    if (grid.outside > 0)
        out += "; the " + int_text(grid.outside) + " of its " +
               int_text(static_cast<std::int64_t>(by_axis[0]) * by_axis[1] * by_axis[2]) +
               " points that the map does not reach are not drawn";
    out += ". " + int_text(static_cast<std::int64_t>(atoms.listed.size())) +
           (atoms.listed.size() == 1 ? " atom" : " atoms") + " in the cell";
    if (atoms.drawn < atoms.listed.size())
        out += ", the first " + int_text(static_cast<std::int64_t>(atoms.drawn)) + " drawn";
    // Ends inside an open script element and an open comment, right after the name "3Dmol.js".
    // append_script_licence must follow at once: it goes on with the version and closes the
    // comment.
    add(out, " (hover over one or click it for its label); the cell's edges, a, b and c at the "
             "origin 0. Drag to turn, scroll to zoom.</p>\n</div>\n<script>\n/*!\n * 3Dmol.js ");
}

// 3Dmol.js's version and licence in the comment that opens it.
void append_script_licence(std::string& out) {
    out += three_dmol_version();
    add(out, " (npm package 3dmol), drawn into this page by peld. Its licence:\n *\n");
    std::string licence;
    // The pieces are joined before they are split into lines, since a piece may end in the middle
    // of a line.
    for (const std::string_view part : three_dmol_licence()) licence += part;
    // A last line without a newline is handled by the minimum, which turns "not found" into the
    // end of the text; `at` then moves past the end and the loop stops. An empty line gets " *"
    // without a trailing blank.
    for (std::size_t at = 0; at < licence.size();) {
        const std::size_t end = std::min(licence.find('\n', at), licence.size());
        add(out, end > at ? " * " : " *");
        out.append(licence, at, end - at);
        out.push_back('\n');
        at = end + 1;
    }
    add(out, " */\n");
}

// Appends one complete section element, also when no grid can be made; `level` is in units of
// sigma. The grid comes first because nothing else can be shown without it, and the controls,
// licence, library, data and script then follow in the order the page needs them.
void append_view_3d(std::string& out, const fourier_map& map, const crystal_model& crystal,
                    const cell_matrices& matrices, const map_statistics& statistics, double level) {
    add(out, "<section id=\"view-3d\">\n<h2>3D view</h2>\n");
    view_grid grid;
    try {
        grid = view_grid_of(map, crystal.symmetry);
    } catch (const fatal_error& error) {
        // The messages are written for a terminal and may end in newlines, which are dropped. The
        // rest is escaped because it may hold characters that mean something in HTML. The section
        // is closed before returning, so the page around it stays well formed.
        std::string why(error.what());
        while (!why.empty() && why.back() == '\n') why.pop_back();
        add(out, "<p>No 3D view: ");
        append_escaped(out, why);
        add(out, "</p>\n</section>\n");
        return;
    }
    view_atoms atoms;
    atoms.listed = atoms_in_cell(crystal.atoms, crystal.symmetry, matrices);
    // Limits only what is drawn. When atoms are left out, append_view_controls says how many of
    // them are shown.
    atoms.drawn = std::min(atoms.listed.size(), MAX_VIEW_ATOMS);

    append_view_controls(out, map.header, grid, atoms, level);
    append_script_licence(out);
    for (const std::string_view part : three_dmol_script()) add(out, part);
    // The library gets a script element of its own ahead of the view's, because inline scripts run
    // in page order and the view's script uses $3Dmol as soon as it starts.
    add(out, "\n</script>\n<script>");
    // The data takes the place of this name in the script, which is cut in two around it. The name
    // must stand there exactly once: only the first is replaced, and without any the second part
    // would start at a wrong position.
    const std::size_t data_at = VIEW_SCRIPT.find("PELD_VIEW_DATA");
    add(out, VIEW_SCRIPT.substr(0, data_at));
    append_data(out, map, matrices, statistics, grid, atoms, level);
    add(out, VIEW_SCRIPT.substr(data_at + std::string_view("PELD_VIEW_DATA").size()));
    add(out, "</script>\n</section>\n");
}

void write_view_3d_page(output_stream& out, const fourier_map& map, const crystal_model& crystal,
                        const cell_matrices& matrices, double level) {
    // The page declares UTF-8 because append_escaped passes UTF-8 letters through unchanged.
    std::string text = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"generator\" content=\"peld " PELD_VERSION "\">\n<title>";
    text += "3D view</title>\n<style>body{font-family:sans-serif;color:#202020;background:#ffffff;"
            "margin:0.5em}h2{font-size:1.2em}p.note{font-size:0.9em}</style>\n</head>\n<body>\n";
    // The statistics are worked out here from the map itself; a caller of append_view_3d brings
    // its own.
    append_view_3d(text, map, crystal, matrices, statistics_of(map), level);
    text += "</body>\n</html>\n";
    // The page is put together in memory and written in a single call, so an exception on the way
    // leaves `out` without half a page.
    out.write(text);
}

} // namespace peld
