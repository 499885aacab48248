// The interactive start of a run, driven through string streams: everything printed is compared
// byte for byte with the texts of the dialogue.
#include "driver/dialogue.hpp"

#include "catch_fatal.hpp"
#include "dialogue_texts.hpp"
#include "driver/console.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace peld {
namespace {

using namespace test::dialogue_texts;

// Builds the expected text for questions asked more than once: times(MAP_TYPE + MAP_TYPE_REJECTED,
// 3) is the question and its refusal three times over. A count of zero gives an empty string.
std::string times(const std::string& text, int count) {
    std::string all;
    for (int i = 0; i < count; ++i) all += text;
    return all;
}

struct dialogue_case {
    const char* what;
    std::string input;
    // The introduction is left out here because the check puts it in front of every case.
    std::string after_introduction; // all that is printed after the banner and the usage text
    std::string expnam;
    std::string map_type;
    std::string output_type;
};

TEST(Dialogue, AsksUntilEveryAnswerIsValid) {
    // What is printed when no answer is refused. The line break after a menu question belongs to
    // the accepted answer; a refused one is followed by the refusal text instead.
    const std::string clean = EXPNAM + MAP_TYPE + "\n" + MENU + "\n";
    // Answers are words parted by blanks or line ends, so "X D" is refused twice, once for X and
    // once for D, before March is taken. ASCIIASCII is refused although it begins with a menu
    // word: the whole word has to match.
    const dialogue_case cases[] = {
        {"answers as typed", "run1\nfclc\nascii\n", clean, "run1", "FCLC", "ASCII"},
        {"any case", "Run1.exp\nFclc\nXd\n", clean, "Run1.exp", "FCLC", "XD"},
        {"rejected map types", "run1\nFCL\nFCLC1\nDELF,\nDelf\nwingx\n",
         EXPNAM + times(MAP_TYPE + MAP_TYPE_REJECTED, 3) + MAP_TYPE + "\n" + MENU + "\n", "run1",
         "DELF", "WINGX"},
        {"X D is two answers", "run1\nfobs\nX D\nMarch\n",
         EXPNAM + MAP_TYPE + "\n" + times(MENU + MENU_REJECTED, 2) + MENU + "\n", "run1", "FOBS",
         "MARCH"},
        {"three answers on one line", "run1 fclc wingx\n", clean, "run1", "FCLC", "WINGX"},
        {"empty lines are no answers", "\n\n   \nrun1\n\n\t\nnfdf\n\n\n  march\n", clean, "run1",
         "NFDF", "MARCH"},
        {"no length limit",
         std::string(200, 'f') + "\nptsn\n" + std::string(100, 'x') + "\nascii\n",
         EXPNAM + MAP_TYPE + "\n" + MENU + MENU_REJECTED + MENU + "\n", std::string(200, 'f'),
         "PTSN", "ASCII"},
        {"long answers are rejected",
         "r\n" + std::string(100, 'd') + "\ndpts\n" + "ASCIIASCII\nxd\n",
         EXPNAM + MAP_TYPE + MAP_TYPE_REJECTED + MAP_TYPE + "\n" + MENU + MENU_REJECTED + MENU +
             "\n",
         "r", "DPTS", "XD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.input);
        std::ostringstream out;
        console con(in, out);
        run_settings settings;
        run_dialogue(settings, con);
        EXPECT_EQ(out.str(), INTRODUCTION + c.after_introduction);
        // The name is kept in the case it was typed in, as with Run1.exp, while the two menu
        // answers are compared by their fixed names.
        EXPECT_EQ(settings.expnam, c.expnam);
        EXPECT_EQ(map_type_name(settings.map_type), c.map_type);
        EXPECT_EQ(format_info(settings.output).menu_word, c.output_type);
    }
}

TEST(Dialogue, OnlyLettersAToZAreUpperCased) {
    // A byte outside a-z stays as it is, so "fcl" and a Latin-1 c-cedilla is no map type.
    std::istringstream in("run1\nfcl\xe7\nfclc\nascii\n");
    std::ostringstream out;
    console con(in, out);
    run_settings settings;
    run_dialogue(settings, con);
    // Exactly one refusal is expected, for the word with the odd byte; the plain fclc after it is
    // accepted.
    EXPECT_EQ(out.str(),
              INTRODUCTION + EXPNAM + MAP_TYPE + MAP_TYPE_REJECTED + MAP_TYPE + "\n" + MENU + "\n");
}

TEST(Dialogue, EndOfInputAtAnyQuestionEndsTheRun) {
    // Each input stops while a question is still open. In "run1 fclc" the last word has no line
    // end and still counts as an answer, so the run gets as far as the output menu.
    const struct {
        std::string input;
        std::string printed;
    } cases[] = {
        {"", EXPNAM},
        {"  \n\n", EXPNAM},
        {"run1\n", EXPNAM + MAP_TYPE},
        {"run1\nfcl\n", EXPNAM + MAP_TYPE + MAP_TYPE_REJECTED + MAP_TYPE},
        {"run1 fclc", EXPNAM + MAP_TYPE + "\n" + MENU},
        {"run1\nfclc\nX\n", EXPNAM + MAP_TYPE + "\n" + MENU + MENU_REJECTED + MENU},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        std::ostringstream out;
        console con(in, out);
        run_settings settings;
        // The fatal error is caught and handed back as a value, so the text printed before it can
        // still be checked.
        const fatal_error fault = test::catch_fatal([&] { run_dialogue(settings, con); });
        EXPECT_EQ(fault.stream, message_stream::standard_error) << c.input;
        EXPECT_EQ(fault.text, "Unexpected end of input.\n") << c.input;
        // The last question must already be printed when the end of the input is met.
        EXPECT_EQ(out.str(), INTRODUCTION + c.printed) << c.input;
    }
}

} // namespace
} // namespace peld
