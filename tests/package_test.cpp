// Installing peld: `cmake --install` into a prefix, and the Debian package that CPack builds,
// unpacked into a root of its own and run there on the bundled example.
#include "little_endian.hpp"

#include "map_builder.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace peld {
namespace {

namespace fs = std::filesystem;

// Wraps a text in single quotes for the shell. A single quote inside closes the quoting, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a shell command with both streams into `log`; the exit status, or -1.
int shell(const std::string& command, const std::string& log) {
    // The log is written afresh by each call, so it holds the output of the latest command alone.
    const int raw = std::system((command + " > " + quoted(log) + " 2>&1").c_str());
    // The exit code sits in the second byte of what std::system returns: a raw 256 is exit status
    // 1.
    return raw == -1 ? -1 : (raw >> 8) & 0xFF;
}

// `command -v` is built into the shell and takes a bare name or a path, so it serves both for dpkg
// and for the full path of a tool.
bool have(const std::string& program) {
    return std::system(("command -v " + quoted(program) + " > /dev/null 2>&1").c_str()) == 0;
}

// The bundled example, or, where it is not there yet, a small map of the same name (and then
// no experiment file: the cell is zero).
void lay_out_example(const fs::path& folder) {
    const fs::path examples = PELD_EXAMPLES;
    // The map alone decides whether the example is there; its experiment file is copied only if it
    // exists too.
    if (fs::exists(examples / "quartz.fclc")) {
        fs::copy_file(examples / "quartz.fclc", folder / "quartz.fclc");
        if (fs::exists(examples / "quartz.exp"))
            fs::copy_file(examples / "quartz.exp", folder / "quartz.exp");
        return;
    }
    test::write_file((folder / "quartz.fclc").string(),
                     test::build_map(test::numbered_map({4, 3, 2}, 1)));
}

// Converts the example with the installed binary, to the ASCII dump and to a CCP4 map, and
// checks that both files are whole.
void convert_example_with(const fs::path& peld, const test::temp_folder& t) {
    const fs::path run = t.path() / "run";
    fs::create_directories(run);
    lay_out_example(run);
    const std::string log = t.file("run.log");
    // Both runs share the folder and the log. A successful run must leave the log empty, so the
    // second check cannot be upset by the first run.
    for (const char* option : {"-a", "-ccp4"}) {
        const std::string command = "cd " + quoted(run.string()) + " && " + quoted(peld.string()) +
                                    " " + option + " quartz";
        EXPECT_EQ(shell(command, log), 0) << option << ": " << test::read_file(log);
        EXPECT_EQ(test::read_file(log), "") << option << " printed something";
    }
    // Searching backwards from position 0 can match only there, so this tests how the text begins.
    EXPECT_EQ(test::read_file((run / "quartz.txt").string()).rfind("Unit cell: ", 0), 0u);
    const std::string map = test::read_file((run / "quartz.ccp4").string());
    // A CCP4 map has a header of 1024 bytes; the test stops here if it is short, as the counts are
    // read from its first 12 bytes.
    ASSERT_GE(map.size(), 1024u);
    const auto* bytes = reinterpret_cast<const unsigned char*>(map.data());
    // The first three words are the column, row and section counts. They are widened before they
    // are multiplied, so the product is not formed in 32 bits.
    const std::size_t points = static_cast<std::size_t>(decode_i32_le(bytes)) *
                               static_cast<std::size_t>(decode_i32_le(bytes + 4)) *
                               static_cast<std::size_t>(decode_i32_le(bytes + 8));
    EXPECT_GT(points, 0u);
    // Four bytes a point and nothing else after the header: 24 points make 1024 + 96 = 1120 bytes.
    EXPECT_EQ(map.size(), 1024u + 4u * points);
}

TEST(Installation, CmakeInstallPutsTheProgramAndItsManualPageUnderThePrefix) {
    test::temp_folder t;
    const fs::path prefix = t.path() / "prefix";
    const std::string log = t.file("install.log");
    ASSERT_EQ(shell(quoted(PELD_CMAKE) + " --install " + quoted(PELD_BUILD_FOLDER) + " --prefix " +
                        quoted(prefix.string()),
                    log),
              0)
        << test::read_file(log);
    // The manual page must arrive byte for byte as it is in the source.
    EXPECT_EQ(test::read_file((prefix / "share/man/man1/peld.1").string()),
              test::read_file(PELD_MAN_PAGE));
    convert_example_with(prefix / "bin/peld", t);
}

TEST(Installation, DebianPackageCarriesTheVersionDependenciesAndAWorkingProgram) {
    // CPack needs the Debian tools to build the package and work out its dependencies; where one
    // is absent the test is skipped.
    for (const char* tool : {PELD_CPACK, "dpkg", "dpkg-deb", "dpkg-shlibdeps"})
        if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
    test::temp_folder t;
    const fs::path out = t.path() / "package";
    const std::string log = t.file("cpack.log");
    // CPack takes its configuration from the folder it runs in, hence the change to the build
    // folder, while -B sends the package to the test's own folder.
    ASSERT_EQ(shell("cd " + quoted(PELD_BUILD_FOLDER) + " && " + quoted(PELD_CPACK) +
                        " -G DEB -B " + quoted(out.string()),
                    log),
              0)
        << test::read_file(log);

    std::vector<fs::path> packages;
    // CPack also leaves its working folder here, so the entries are filtered by extension before
    // they are counted.
    for (const auto& entry : fs::directory_iterator(out))
        if (entry.path().extension() == ".deb") packages.push_back(entry.path());
    ASSERT_EQ(packages.size(), 1u) << test::read_file(log);
    const std::string deb = packages.front().string();

    const std::string fields = t.file("fields");
    // Asked for two fields, dpkg-deb prints each with its name in front; asked for one, as for
    // Depends below, it prints the bare value.
    ASSERT_EQ(shell("dpkg-deb -f " + quoted(deb) + " Package Version", fields), 0);
    EXPECT_EQ(test::read_file(fields),
              std::string("Package: peld\nVersion: ") + PELD_PACKAGE_VERSION + "\n");
    ASSERT_EQ(shell("dpkg-deb -f " + quoted(deb) + " Depends", fields), 0);
    const std::string depends = test::read_file(fields);
    // Only the library names are looked for, since the minimum versions beside them depend on the
    // system that builds the package.
    for (const char* library : {"libc6", "libstdc++6"})
        EXPECT_NE(depends.find(library), std::string::npos) << depends;

    const fs::path root = t.path() / "root";
    // Extracting with -x only unpacks the files: it needs no root rights and leaves the system's
    // package database alone.
    ASSERT_EQ(shell("dpkg -x " + quoted(deb) + " " + quoted(root.string()), log), 0)
        << test::read_file(log);
    EXPECT_EQ(test::read_file((root / "usr/share/man/man1/peld.1").string()),
              test::read_file(PELD_MAN_PAGE));
    // The program runs straight from the unpacked tree, so it has to work without being installed
    // under /usr.
    convert_example_with(root / "usr/bin/peld", t);
}

} // namespace
} // namespace peld
