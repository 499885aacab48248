#pragma once
// A fatal condition of a run. It carries the exact message lines and the stream they belong on;
// the driver prints them and ends the run with exit status 1. Raising it instead of exiting keeps
// every reader and writer testable in-process, and lets RAII close files on the way out.
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace peld {

enum class message_stream { standard_output, standard_error };

// what() is the message, as `text` is.
struct fatal_error : std::runtime_error {
    fatal_error(message_stream on, std::string message)
        : std::runtime_error(message), stream(on), text(std::move(message)) {}

    message_stream stream;
    std::string text;
};

[[noreturn]] inline void fail_on_stderr(std::string text) {
    throw fatal_error{message_stream::standard_error, std::move(text)};
}

[[noreturn]] inline void fail_on_stdout(std::string text) {
    throw fatal_error{message_stream::standard_output, std::move(text)};
}

// The message of an exception that is no fatal condition (a file read that fails, memory that
// runs out), said on standard error as a fatal condition is; called inside a catch block with
// the exception being handled.
inline std::string unexpected_error_text() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return "Error: out of memory.\n";
    } catch (const std::exception& error) {
        return std::string("Error: ") + error.what() + "\n";
    } catch (...) {
        return "Error: unknown exception.\n";
    }
}

} // namespace peld
