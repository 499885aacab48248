#pragma once
// Real parsers read the markup that peld writes: HTML Tidy for an HTML5 page (every warning
// counts), and Python's XML parser for an SVG element on its own, which catches what an HTML parser
// forgives (an unescaped < or & in text). Each check says when its tool is missing, so that a test
// can skip rather than pass.
#include "run_binary.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace peld::test {

struct markup_report {
    int status = -1;
    std::string messages;
};

inline bool have_program(const std::string& name) {
    return std::system(("command -v '" + name + "' > /dev/null 2>&1").c_str()) == 0;
}

// A minimal HTML5 page round the given body.
inline std::string html5_page(const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<title>peld</title>\n</head>\n<body>\n" +
           body + "\n</body>\n</html>\n";
}

namespace detail {

inline markup_report run_on_file(const std::string& command_before, const std::string& text,
                                 const std::string& command_after = "") {
    temp_folder folder;
    const std::string input = folder.file("input"), log = folder.file("log");
    std::ofstream(input, std::ios::binary) << text;
    const std::string command =
        command_before + " '" + input + "'" + command_after + " > '" + log + "' 2>&1";
    const int raw = std::system(command.c_str());
    std::ifstream in(log, std::ios::binary);
    markup_report report;
    report.messages.assign(std::istreambuf_iterator<char>(in), {});
    report.status = raw == -1 ? -1 : (raw >> 8) & 0xff;
    return report;
}

} // namespace detail

// `tidy -e -q` on a page: errors and warnings only; none and status 0 for a clean page.
inline std::optional<markup_report> tidy_check(const std::string& page) {
    if (!have_program("tidy")) return std::nullopt;
    return detail::run_on_file("tidy -e -q", page);
}

// Whether the text is one well-formed XML document (an <svg> element is).
inline std::optional<markup_report> xml_check(const std::string& text) {
    if (!have_program("python3")) return std::nullopt;
    return detail::run_on_file(
        "python3 -c 'import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])'", text);
}

} // namespace peld::test
