#pragma once
// The console of an interactive run: every prompt goes out through it and every answer comes in
// through it. Answers are read as the C library's formatted input reads them: a word as "%s"
// (white space, line ends included, is skipped; the word ends at the next white space) and numbers
// as "%d" and "%lf" (the rest of the line stays for the next read). End of input is handled here,
// once, for every question.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace peld {

inline constexpr std::string_view END_OF_INPUT_MESSAGE = "Unexpected end of input.\n";

class console {
  public:
    console(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

    void print(std::string_view text);

    // The next word. End of input before a word ends the run.
    std::string read_word();

    // The next integer ("%d") or real ("%lf"). When the next word does not begin with a number,
    // that word and the rest of its line are discarded and nothing is returned, so the caller
    // asks again and a question never repeats without reading new input.
    std::optional<std::int32_t> read_int();
    std::optional<double> read_real();

    std::ostream& out() { return out_; }

  private:
    int peek();
    int get();
    void skip_white_space(); // flushes the prompt first; ends the run at end of input
    std::string rest_of_word();
    void discard_line();

    std::istream& in_;
    std::ostream& out_;
    std::string pending_; // what a number read gave back: the rest of its word, read first
};

} // namespace peld
