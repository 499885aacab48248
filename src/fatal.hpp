#pragma once
// A fatal condition of a run. It carries the exact message lines and the stream they belong on;
// the driver prints them and ends the run with exit status 1. Raising it instead of exiting keeps
// every reader and writer testable in-process, and lets RAII close files on the way out.
#include <string>
#include <utility>

namespace peld {

enum class message_stream { standard_output, standard_error };

struct fatal_error {
    message_stream stream;
    std::string text;
};

[[noreturn]] inline void fail_on_stderr(std::string text) {
    throw fatal_error{message_stream::standard_error, std::move(text)};
}

[[noreturn]] inline void fail_on_stdout(std::string text) {
    throw fatal_error{message_stream::standard_output, std::move(text)};
}

} // namespace peld
