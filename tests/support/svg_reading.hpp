#pragma once
// Reads back the SVG drawings that peld writes, as the tests look at them: the elements in order
// with their attributes and text, and the points of path data, absolute or relative.
#include "writers/report/svg_plot.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace peld::test {

struct xy {
    double x, y;
};

// The elements of a drawing in order, each with its attributes and, for <text> and <title>, the
// text up to the next tag. The drawings quote every attribute with " and escape any " inside, so
// a scan for the next quote is enough.
struct element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;
    bool has(const std::string& a) const { return attributes.count(a) != 0; }
    std::string at(const std::string& a) const { return has(a) ? attributes.at(a) : ""; }
};

inline std::vector<element> elements(const std::string& svg) {
    std::vector<element> found;
    for (std::size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
        if (svg[at + 1] == '/') continue;
        element e;
        std::size_t p = at + 1;
        while (p < svg.size() && svg[p] != ' ' && svg[p] != '>' && svg[p] != '/')
            e.name += svg[p++];
        while (p < svg.size() && svg[p] != '>') {
            if (svg[p] == ' ' || svg[p] == '/') {
                ++p;
                continue;
            }
            const std::size_t equals = svg.find('=', p);
            const std::size_t close = svg.find('"', equals + 2);
            e.attributes[svg.substr(p, equals - p)] = svg.substr(equals + 2, close - equals - 2);
            p = close + 1;
        }
        e.text = svg.substr(p + 1, svg.find('<', p) - p - 1);
        found.push_back(e);
    }
    return found;
}

inline std::vector<element> named(const std::string& svg, const std::string& name) {
    std::vector<element> found;
    for (const element& e : elements(svg))
        if (e.name == name) found.push_back(e);
    return found;
}

inline std::vector<xy> circles(const std::string& svg) {
    std::vector<xy> found;
    for (const element& e : named(svg, "circle"))
        found.push_back({std::stod(e.at("cx")), std::stod(e.at("cy"))});
    return found;
}

inline bool has_text(const std::string& svg, const std::string& content) {
    for (const element& e : named(svg, "text"))
        if (e.text == content) return true;
    return false;
}

// The paths drawn with the given stroke, and with the fill given or none.
inline std::vector<element> paths(const std::string& svg, std::string_view stroke,
                                  std::string_view fill = {}) {
    std::vector<element> found;
    for (const element& e : named(svg, "path"))
        if (e.at("stroke") == stroke && e.at("fill") == fill) found.push_back(e);
    return found;
}

// The contour levels: the paths in either contour colour, which alone set no fill of their own.
inline std::vector<element> contour_paths(const std::string& svg) {
    std::vector<element> found;
    for (const element& e : named(svg, "path"))
        if (!e.has("fill") && (e.at("stroke") == POSITIVE_CONTOUR_COLOUR ||
                               e.at("stroke") == NEGATIVE_CONTOUR_COLOUR))
            found.push_back(e);
    return found;
}

// The points of path data written as "Mx,y x,y ... [Z] Mx,y ...", subpath by subpath.
inline std::vector<std::vector<xy>> subpaths(const std::string& d) {
    std::vector<std::vector<xy>> found;
    const char* p = d.c_str();
    while (*p != '\0') {
        if (*p == 'M') found.emplace_back();
        if (*p == 'M' || *p == 'Z' || *p == ' ') {
            ++p;
            continue;
        }
        char* end = nullptr;
        const double x = std::strtod(p, &end);
        EXPECT_EQ(*end, ',') << d;
        const double y = std::strtod(end + 1, &end);
        EXPECT_NE(end, p) << d;
        if (found.empty() || end == p) return found;
        found.back().push_back({x, y});
        p = end;
    }
    return found;
}

inline bool any_attribute_not_finite(const std::string& svg) {
    for (const element& e : elements(svg))
        for (const auto& [name, value] : e.attributes)
            if (value.find("nan") != std::string::npos || value.find("inf") != std::string::npos)
                return true;
    return false;
}

// The points of relative path data written as "mdx,dy dx,dy ... [z] mdx,dy ...", subpath by
// subpath: each step added to where the pen is, and "z" taking the pen back to the subpath's
// start. `closed`, when given, says of each subpath whether it ends with "z".
inline std::vector<std::vector<xy>> relative_subpaths(const std::string& d,
                                                      std::vector<bool>* closed = nullptr) {
    std::vector<std::vector<xy>> found;
    xy pen{0, 0}, start{0, 0};
    const char* p = d.c_str();
    while (*p != '\0') {
        if (*p == 'm') {
            found.emplace_back();
            if (closed) closed->push_back(false);
            ++p;
            continue;
        }
        if (*p == 'z') {
            if (closed && !closed->empty()) closed->back() = true;
            pen = start;
            ++p;
            continue;
        }
        if (*p == ' ') {
            ++p;
            continue;
        }
        char* end = nullptr;
        const double dx = std::strtod(p, &end);
        EXPECT_EQ(*end, ',') << d;
        const double dy = std::strtod(end + 1, &end);
        if (found.empty() || end == p) {
            ADD_FAILURE() << d;
            return found;
        }
        pen = {pen.x + dx, pen.y + dy};
        if (found.back().empty()) start = pen;
        found.back().push_back(pen);
        p = end;
    }
    return found;
}

} // namespace peld::test
