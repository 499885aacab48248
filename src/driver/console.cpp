#include "driver/console.hpp"

#include "model/fatal.hpp"
#include "text/ascii_case.hpp"
#include "text/number_scan.hpp"

#include <istream>
#include <ostream>

namespace peld {

void console::print(std::string_view text) {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
}

int console::peek() {
    if (!pending_.empty()) return static_cast<unsigned char>(pending_.front());
    return in_.peek();
}

int console::get() {
    if (!pending_.empty()) {
        const int c = static_cast<unsigned char>(pending_.front());
        pending_.erase(0, 1);
        return c;
    }
    return in_.get();
}

void console::skip_white_space() {
    out_.flush();
    for (;;) {
        const int c = peek();
        if (c == std::char_traits<char>::eof()) fail_on_stderr(std::string(END_OF_INPUT_MESSAGE));
        if (!is_space(c)) return;
        get();
    }
}

std::string console::rest_of_word() {
    std::string word;
    for (int c = peek(); c != std::char_traits<char>::eof() && !is_space(c); c = peek())
        word.push_back(static_cast<char>(get()));
    return word;
}

void console::discard_line() {
    for (int c = get(); c != std::char_traits<char>::eof() && c != '\n'; c = get()) {
    }
}

std::string console::read_word() {
    skip_white_space();
    return rest_of_word();
}

// A number never spans white space, so the word ahead holds all of it. The word is read whole and
// what follows the number is kept for the next read, as scanf leaves it in the input.
std::optional<std::int32_t> console::read_int() {
    skip_white_space();
    const std::string word = rest_of_word();
    const scanned_int number = scan_int(word);
    if (number.length == 0) {
        discard_line();
        return std::nullopt;
    }
    pending_ = word.substr(number.length);
    return number.value;
}

std::optional<double> console::read_real() {
    skip_white_space();
    const std::string word = rest_of_word();
    const scanned_real number = scan_real(word, true);
    if (number.length == 0) {
        discard_line();
        return std::nullopt;
    }
    pending_ = word.substr(number.length);
    return number.value;
}

} // namespace peld
