// Installing peld: `cmake --install` into a prefix, and the Debian package that CPack builds,
// unpacked into a root of its own: the documents a Debian package must carry, compressed as
// lintian asks, one version in the program, the package, the manual page and the changelog, and
// the installed program run on the installed example.
#include "model/little_endian.hpp"

#include "map_builder.hpp"
#include "mrcfile_check.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace peld {
namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a shell command with both streams into `log`; the exit status, or -1.
int shell(const std::string& command, const std::string& log) {
    const int raw = std::system((command + " > " + quoted(log) + " 2>&1").c_str());
    return raw == -1 ? -1 : (raw >> 8) & 0xFF;
}

bool have(const std::string& program) {
    return std::system(("command -v " + quoted(program) + " > /dev/null 2>&1").c_str()) == 0;
}

// The manual page as it is installed: the source with the project's version in its header.
std::string expected_manual_page() {
    std::string page = test::read_file(PELD_MAN_PAGE);
    const std::string placeholder = "@PROJECT_VERSION@";
    const auto at = page.find(placeholder);
    if (at != std::string::npos) page.replace(at, placeholder.size(), PELD_PACKAGE_VERSION);
    return page;
}

// A gzip file as lintian wants it (RFC 1952 header): made with -9 (XFL = 2, maximum
// compression) and -n (no file name, FLG bit 3, and a zero modification time).
void expect_gzip_9n(const fs::path& file) {
    const std::string bytes = test::read_file(file.string());
    ASSERT_GE(bytes.size(), 10u) << file;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    EXPECT_EQ(b[0], 0x1f) << file;
    EXPECT_EQ(b[1], 0x8b) << file;
    EXPECT_EQ(b[3] & 0x08, 0) << file << " keeps its original name";
    EXPECT_EQ(decode_i32_le(b + 4), 0) << file << " keeps a time stamp";
    EXPECT_EQ(b[8], 2) << file << " is not at maximum compression";
}

// The text of a gzip file, or "" after a failed test.
std::string gunzip(const fs::path& file, const test::temp_folder& t) {
    const std::string text = t.file("gunzipped");
    EXPECT_EQ(shell("gzip -dc " + quoted(file.string()), text), 0) << test::read_file(text);
    return test::read_file(text);
}

// The version in a manual page's header: .TH PELD 1 date "peld VERSION" ...
std::string manual_page_version(const std::string& page) {
    const std::string start = "\"peld ";
    const auto line_end = page.find('\n');
    const auto at = page.find(start);
    if (page.rfind(".TH PELD 1 ", 0) != 0 || at == std::string::npos || at > line_end) return "";
    const auto from = at + start.size();
    return page.substr(from, page.find('"', from) - from);
}

// The installed documents: the manual page as peld.1.gz, and in share/doc/peld the
// machine-readable copyright file and the changelog, whose top entry is this version.
void expect_documents_under(const fs::path& root, const test::temp_folder& t) {
    const fs::path page = root / "share/man/man1/peld.1.gz";
    const fs::path docs = root / "share/doc/peld";
    for (const fs::path& file : {page, docs / "changelog.gz", docs / "copyright"})
        ASSERT_TRUE(fs::is_regular_file(file)) << file << " is not installed";
    EXPECT_FALSE(fs::exists(root / "share/man/man1/peld.1")) << "uncompressed manual page";
    expect_gzip_9n(page);
    expect_gzip_9n(docs / "changelog.gz");
    EXPECT_EQ(gunzip(page, t), expected_manual_page());
    const std::string changelog = gunzip(docs / "changelog.gz", t);
    EXPECT_EQ(changelog.rfind(std::string("peld (") + PELD_PACKAGE_VERSION + ") ", 0), 0u)
        << changelog;
    const std::string copyright = test::read_file((docs / "copyright").string());
    EXPECT_EQ(
        copyright.rfind(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
        0u)
        << copyright;
    EXPECT_NE(copyright.find("\nLicense: Expat\n"), std::string::npos) << copyright;
}

// Converts the installed example with the installed binary, to the ASCII dump and to a CCP4
// map, and checks that both files are whole.
void convert_example_with(const fs::path& peld, const fs::path& examples,
                          const test::temp_folder& t) {
    const fs::path run = t.path() / "run";
    fs::create_directories(run);
    for (const char* file : {"quartz.fclc", "quartz.exp"}) {
        ASSERT_TRUE(fs::is_regular_file(examples / file)) << examples / file << " is not installed";
        fs::copy_file(examples / file, run / file);
    }
    const std::string log = t.file("run.log");
    for (const char* option : {"-a", "-ccp4"}) {
        const std::string command = "cd " + quoted(run.string()) + " && " + quoted(peld.string()) +
                                    " " + option + " quartz";
        EXPECT_EQ(shell(command, log), 0) << option << ": " << test::read_file(log);
        EXPECT_EQ(test::read_file(log), "") << option << " printed something";
    }
    EXPECT_EQ(test::read_file((run / "quartz.txt").string()).rfind("Unit cell: ", 0), 0u);
    const std::string map = test::read_file((run / "quartz.ccp4").string());
    ASSERT_GE(map.size(), 1024u);
    const auto* bytes = reinterpret_cast<const unsigned char*>(map.data());
    const std::size_t points = static_cast<std::size_t>(decode_i32_le(bytes)) *
                               static_cast<std::size_t>(decode_i32_le(bytes + 4)) *
                               static_cast<std::size_t>(decode_i32_le(bytes + 8));
    EXPECT_GT(points, 0u);
    // The header, the six operations of P 32 2 1 as 80-character records (NSYMBT), the values.
    EXPECT_EQ(decode_i32_le(bytes + 92), 6 * 80);
    EXPECT_EQ(map.size(), 1024u + 6u * 80u + 4u * points);
    test::expect_valid_mrc({(run / "quartz.ccp4").string()});
}

TEST(Installation, CmakeInstallPutsTheProgramItsManualPageAndItsDocumentsUnderThePrefix) {
    test::temp_folder t;
    const fs::path prefix = t.path() / "prefix";
    const std::string log = t.file("install.log");
    ASSERT_EQ(shell(quoted(PELD_CMAKE) + " --install " + quoted(PELD_BUILD_FOLDER) + " --prefix " +
                        quoted(prefix.string()),
                    log),
              0)
        << test::read_file(log);
    expect_documents_under(prefix, t);
    convert_example_with(prefix / "bin/peld", prefix / "share/doc/peld/examples", t);
}

// One package build for every check of it: CPack runs in the build folder, and two at once
// would build there side by side.
TEST(Installation, DebianPackageCarriesItsDocumentsOneVersionAndAWorkingProgram) {
    for (const char* tool : {PELD_CPACK, "dpkg", "dpkg-deb", "dpkg-shlibdeps"})
        if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
    test::temp_folder t;
    const fs::path out = t.path() / "package";
    const std::string log = t.file("cpack.log");
    ASSERT_EQ(shell("cd " + quoted(PELD_BUILD_FOLDER) + " && " + quoted(PELD_CPACK) +
                        " -G DEB -B " + quoted(out.string()),
                    log),
              0)
        << test::read_file(log);

    std::vector<fs::path> packages;
    for (const auto& entry : fs::directory_iterator(out))
        if (entry.path().extension() == ".deb") packages.push_back(entry.path());
    ASSERT_EQ(packages.size(), 1u) << test::read_file(log);
    const std::string deb = packages.front().string();

    // A native package: the project's version, with no Debian revision.
    const std::string fields = t.file("fields");
    ASSERT_EQ(shell("dpkg-deb -f " + quoted(deb) + " Package Version", fields), 0);
    EXPECT_EQ(test::read_file(fields),
              std::string("Package: peld\nVersion: ") + PELD_PACKAGE_VERSION + "\n");
    ASSERT_EQ(shell("dpkg-deb -f " + quoted(deb) + " Depends", fields), 0);
    const std::string depends = test::read_file(fields);
    for (const char* library : {"libc6", "libstdc++6"})
        EXPECT_NE(depends.find(library), std::string::npos) << depends;

    const std::string contents = t.file("contents");
    ASSERT_EQ(shell("dpkg -c " + quoted(deb), contents), 0) << test::read_file(contents);
    const std::string listing = test::read_file(contents);
    for (const char* path : {"./usr/bin/peld", "./usr/share/man/man1/peld.1.gz",
                             "./usr/share/doc/peld/copyright", "./usr/share/doc/peld/changelog.gz"})
        EXPECT_NE(listing.find(std::string(" ") + path + "\n"), std::string::npos)
            << path << " is not in the package:\n"
            << listing;

    const fs::path root = t.path() / "root";
    ASSERT_EQ(shell("dpkg -x " + quoted(deb) + " " + quoted(root.string()), log), 0)
        << test::read_file(log);
    expect_documents_under(root / "usr", t);

    // The version the program prints is the package's and the manual page's.
    const fs::path peld = root / "usr/bin/peld";
    const std::string printed = t.file("version");
    EXPECT_EQ(shell(quoted(peld.string()) + " --version < /dev/null", printed), 0);
    EXPECT_EQ(test::read_file(printed), std::string("peld ") + PELD_PACKAGE_VERSION + "\n");
    EXPECT_EQ(manual_page_version(gunzip(root / "usr/share/man/man1/peld.1.gz", t)),
              PELD_PACKAGE_VERSION);

    convert_example_with(peld, root / "usr/share/doc/peld/examples", t);
}

} // namespace
} // namespace peld
