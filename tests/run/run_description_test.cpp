// What the peak table and the report say about their run, through the built program: the phase
// whose cell and atoms they use, and the map's name and texts with letters beyond ASCII as they
// were given, in a page that says it is UTF-8 and that a browser reads so.
#include "exp_builder.hpp"
#include "gaussian_map.hpp"
#include "map_builder.hpp"
#include "markup_check.hpp"
#include "python_tools.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace peld {
namespace {

namespace fs = std::filesystem;

// The line of the peak table's header that begins with `key`, without its line end.
std::string table_line(const std::string& table, const std::string& key) {
    const std::size_t at = table.find("\n" + key);
    if (at == std::string::npos) return "(no line " + key + ")";
    return table.substr(at + 1, table.find('\n', at + 1) - at - 1);
}

// The HTML of the report's summary row `name`.
std::string summary_row(const std::string& page, const std::string& name) {
    const std::string head = "<tr><th scope=\"row\">" + name + "</th><td>";
    const std::size_t at = page.find(head);
    if (at == std::string::npos) return "(no row " + name + ")";
    const std::size_t from = at + head.size();
    return page.substr(from, page.find("</td></tr>", from) - from);
}

// The phase lines name the phase whose cell and atoms the run took: the map's own phase text when
// it names that phase, the experiment file's name of it when -phase took another.
TEST(RunDescription, PhaseLinesNameThePhaseTaken) {
    auto records = test::phase_block(1, "quartz", {4.9134, 4.9134, 5.4052, 90, 90, 120},
                                     {{"SI", 0.4697, 0, 0, 1, "SI1", 3}});
    const auto second = test::phase_block(2, "halite", {5.6402, 5.6402, 5.6402, 90, 90, 90},
                                          {{"NA", 0, 0, 0, 1, "NA1", 4}});
    records.insert(records.end(), second.begin(), second.end());
    const std::string quartz_cell = "# cell: a 4.913400 b 4.913400 c 5.405200 alpha 90.0000 "
                                    "beta 90.0000 gamma 120.0000";
    const std::string halite_cell = "# cell: a 5.640200 b 5.640200 c 5.640200 alpha 90.0000 "
                                    "beta 90.0000 gamma 90.0000";
    const struct {
        std::string map_phase; // the phase text of the map's header
        std::vector<std::string> options;
        std::string phase; // as the table and the report name it
        const std::string& cell;
        std::string err;
    } cases[] = {
        {"quartz", {}, "quartz", quartz_cell, ""},
        {"halite", {}, "halite", halite_cell, ""},
        {"QUARTZ map of 1998", {"-phase", "1"}, "QUARTZ map of 1998", quartz_cell, ""},
        {"quartz", {"-phase", "2"}, "halite", halite_cell, ""},
        {"hematite", {"-phase", "2"}, "halite", halite_cell, ""},
        {"", {"-phase", "1"}, "quartz", quartz_cell, ""},
        // Without -phase, a map whose phase the file does not hold keeps its text; the run says
        // which phase it took.
        {"hematite",
         {},
         "hematite",
         quartz_cell,
         "No phase of run1.exp is named hematite; phase 1 is used.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map_phase + " " + (c.options.empty() ? "" : c.options[1]));
        test::temp_folder folder;
        test::map_spec source = test::numbered_map({2, 2, 2});
        source.phase = c.map_phase;
        test::write_file(folder.file("run1.fclc"), test::build_map(source));
        test::write_file(folder.file("run1.exp"), test::build_exp(records));
        for (const char* output : {"-peaks", "-report"}) {
            std::vector<std::string> arguments = c.options;
            arguments.push_back(output);
            arguments.push_back("run1");
            const test::run_result run = test::run_binary(folder.path(), arguments);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, c.err);
        }
        const std::string table = test::read_text_output(folder.file("run1.pks"));
        EXPECT_EQ(table_line(table, "# phase:"), "# phase: " + c.phase);
        EXPECT_EQ(table_line(table, "# cell:"), c.cell);
        const std::string page = test::read_text_output(folder.file("run1.html"));
        EXPECT_EQ(summary_row(page, "Phase"), c.phase);
        EXPECT_EQ(summary_row(page, "Cell").substr(0, 8), c.cell.substr(8, 8)); // "a 4.9134"
    }
}

// A folder and a map named with letters beyond ASCII, in UTF-8 as the file system gives them,
// keep their bytes in both outputs; so does a title in UTF-8. A title that is no UTF-8 (Latin-1
// bytes) has them as blanks in the table and as Latin-1 letters in the page.
TEST(RunDescription, NamesBeyondAsciiAppearAsGiven) {
    const std::string folder_name = "my maps/\xc3\x85ngstr\xc3\xb6m"; // Angstrom, A ring, o umlaut
    const std::string expnam = folder_name + "/quartz \xc3\xa9";      // "quartz e-acute"
    const std::string map_file = expnam + ".delf";
    const struct {
        std::string title;
        std::string table_title, page_title;
    } cases[] = {
        {"Gau\xc3\x9f map, 5 \xc3\x85", "Gau\xc3\x9f map, 5 \xc3\x85",
         "Gau\xc3\x9f map, 5 \xc3\x85"},
        {"Gau\xdf map, 5 \xc5", "Gau  map, 5", "Gau&#223; map, 5 &#197;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page_title);
        test::temp_folder folder;
        fs::create_directories(fs::path(folder.file(folder_name)));
        test::map_spec source = test::tiny_delf();
        source.title = c.title;
        test::write_file(folder.file(map_file), test::build_map(source));
        test::write_file(folder.file(expnam + ".exp"),
                         test::build_exp(test::phase_block(1, "test", {8, 8, 8, 90, 90, 90},
                                                           {{"O ", 0.25, 0.25, 0.25, 1, "O1"}})));
        for (const char* output : {"-peaks", "-report"}) {
            const test::run_result run = test::run_binary(folder.path(), {"-delf", output, expnam});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out + run.err, "");
        }

        const std::string table = test::read_text_output(folder.file(expnam + ".pks"));
        EXPECT_EQ(table_line(table, "# map file:"), "# map file: " + map_file);
        EXPECT_EQ(table_line(table, "# title:"), "# title: " + c.table_title);

        const std::string page = test::read_text_output(folder.file(expnam + ".html"));
        EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
                                     "<meta charset=\"utf-8\">\n"))
            << page.substr(0, 200);
        EXPECT_NE(page.find("<title>Map report: " + map_file + "</title>"), std::string::npos);
        EXPECT_NE(page.find("<h1>Map report: " + map_file + "</h1>"), std::string::npos);
        EXPECT_EQ(summary_row(page, "Map file"), map_file);
        EXPECT_EQ(summary_row(page, "Title"), c.page_title);
        if (const auto tidy = test::tidy_check(page)) {
            EXPECT_EQ(tidy->status, 0) << tidy->messages;
            EXPECT_EQ(tidy->messages, "");
        }

        // A browser takes the page as UTF-8: its title, read back from the document, is the name.
        if (!test::have_program("chromium")) continue;
        fs::copy_file(folder.file(expnam + ".html"), folder.file("page.html"));
        const std::string profile = folder.file("profile");
        fs::create_directory(profile);
        std::string command = "timeout 120 chromium --headless --disable-gpu --disable-quic "
                              "--no-first-run --disable-background-networking "
                              "--disable-component-update --disable-sync --user-data-dir='" +
                              profile + "'";
        if (geteuid() == 0) command += " --no-sandbox"; // Chromium's sandbox refuses root
        command += " --dump-dom 'file://" + folder.file("page.html") + "'";
        const std::string dom = test::output_of(command);
        EXPECT_NE(dom.find("<title>Map report: " + map_file + "</title>"), std::string::npos)
            << dom.substr(0, 400);
    }
}

} // namespace
} // namespace peld
