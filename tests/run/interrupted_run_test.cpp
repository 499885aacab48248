// Ctrl-C, SIGTERM and SIGHUP in the middle of a conversion: the temporary output goes, an old
// output stays byte for byte, and the run ends by the signal, as a shell reports it.
#include "map_builder.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <thread>

namespace peld {
namespace {

namespace fs = std::filesystem;

using test::files_in;

bool temporary_file_in(const fs::path& folder) {
    for (const auto& name : files_in(folder))
        if (name.starts_with(".big.txt.") && name.ends_with(".tmp")) return true;
    return false;
}

// 256 x 256 x 256 values: the map file is 64 MB and its ASCII dump at precision 6 about 200 MB,
// written while the test sends its signal.
std::string big_map() {
    test::map_spec source = test::numbered_map({256, 256, 256});
    source.nxyzi = {256, 256, 256};
    return test::build_map(source);
}

const std::string OLD_OUTPUT = "an older output, to be kept\n";

struct interruption {
    int number;
    int shell_status; // what a shell reports for a run ended by the signal
};

const interruption SIGNALS[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};

// Starts the run in `folder`, sends the signal once its temporary output exists, and checks
// that it ended by the signal and left the folder as it was.
void interrupt_run(const test::temp_folder& folder, const std::vector<std::string>& arguments,
                   const std::string& input, const interruption& sig, bool existing) {
    if (existing) test::write_file(folder.file("big.txt"), OLD_OUTPUT);
    const auto before = files_in(folder.path());
    test::background_run run(folder.path(), arguments, input, !input.empty());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!temporary_file_in(folder.path()) && run.running() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_TRUE(temporary_file_in(folder.path()));
    ASSERT_TRUE(run.running()) << "the run ended before it could be interrupted";
    run.send(sig.number);
    EXPECT_EQ(run.wait(), sig.shell_status);
    EXPECT_TRUE(run.ended_by_signal());
    EXPECT_EQ(files_in(folder.path()), before);
    if (existing) {
        EXPECT_EQ(test::read_file(folder.file("big.txt")), OLD_OUTPUT);
    }
    fs::remove(folder.file("big.txt"));
}

// A batch run in the middle of writing a big map's dump.
TEST(InterruptedRun, WhileWritingRemovesTheTemporaryFileAndEndsByTheSignal) {
    if (test::under_windows()) GTEST_SKIP() << "POSIX signals";
    test::temp_folder folder;
    test::write_file(folder.file("big.fclc"), big_map());
    for (const auto& sig : SIGNALS) {
        for (const bool existing : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << "signal " << sig.number << (existing ? ", old output" : ""));
            interrupt_run(folder, {"-ascii", "6", "1", "big"}, "", sig, existing);
        }
    }
}

// An interactive run whose output is open while it waits for the precision of the dump.
TEST(InterruptedRun, AtAQuestionRemovesTheTemporaryFileAndEndsByTheSignal) {
    if (test::under_windows()) GTEST_SKIP() << "POSIX signals";
    test::temp_folder folder;
    test::write_file(folder.file("big.fclc"), test::build_map(test::numbered_map({2, 2, 1})));
    for (const auto& sig : SIGNALS) {
        for (const bool existing : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << "signal " << sig.number << (existing ? ", old output" : ""));
            interrupt_run(folder, {}, "big fclc ascii big.txt\n", sig, existing);
        }
    }
}

} // namespace
} // namespace peld
