// A whole run in-process, ended by an exception that is not one of peld's fatal conditions: a
// standard input whose reads fail with it, raised again by the console's stream. The run says
// "Error: %s" on standard error and gives exit status 1, and the output it had opened is gone.
#include "driver/program.hpp"
#include "map_builder.hpp"
#include "run_binary.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <istream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace peld {
namespace {

// Gives `text`, then raises at the next read.
class failing_input : public std::streambuf {
  public:
    failing_input(std::string text, std::function<void()> raise)
        : text_(std::move(text)), raise_(std::move(raise)) {}

  protected:
    int_type underflow() override {
        if (!served_ && !text_.empty()) {
            served_ = true;
            setg(text_.data(), text_.data(), text_.data() + text_.size());
            return traits_type::to_int_type(*gptr());
        }
        raise_();
        return traits_type::eof();
    }

  private:
    std::string text_;
    std::function<void()> raise_;
    bool served_ = false;
};

TEST(Program, AnyExceptionEndsTheRunWithItsText) {
    const struct {
        const char* what;
        std::function<void()> raise;
        std::string message;
    } kinds[] = {
        {"memory", [] { throw std::bad_alloc(); }, "Error: out of memory.\n"},
        {"standard", [] { throw std::runtime_error("disk on fire"); }, "Error: disk on fire\n"},
        {"other", [] { throw 7; }, "Error: unknown exception.\n"},
    };
    for (const auto& kind : kinds) {
        // At the first question, and at the precision question, when the output is open.
        for (const bool output_open : {false, true}) {
            SCOPED_TRACE(testing::Message() << kind.what << (output_open ? ", output open" : ""));
            test::temp_folder folder;
            test::write_file(folder.file("run1.fclc"),
                             test::build_map(test::numbered_map({2, 2, 1})));
            const std::string answers =
                output_open ? folder.file("run1") + " fclc ascii " + folder.file("out.txt") + " "
                            : "";
            failing_input input(answers, kind.raise);
            std::istream in(&input);
            in.exceptions(std::ios::badbit); // the stream raises what its buffer raised
            std::ostringstream out, err;
            EXPECT_EQ(run_peld({}, in, out, err), 1);
            EXPECT_EQ(err.str(), kind.message);
            EXPECT_EQ(out.str().find("Error"), std::string::npos);
            if (output_open) {
                EXPECT_NE(out.str().find("Enter precision with which"), std::string::npos);
            }
            std::vector<std::string> left;
            for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
                left.push_back(entry.path().filename().string());
            EXPECT_EQ(left, std::vector<std::string>{"run1.fclc"});
        }
    }
}

} // namespace
} // namespace peld
