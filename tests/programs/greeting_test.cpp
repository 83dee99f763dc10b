// greeting: the lines it answers for a table of typed hours, as the Cyrillic they stand for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/programs.hpp"
#include "services/console/cp866.hpp"
#include "tests/harness.hpp"

namespace sixteen {
namespace {

using sixteen::testing::Harness;
using Lines = std::vector<std::string>;

const std::string puzzled = "это как???";
const std::string awake = "чё не спишь?";
const std::string morning = "доброе утро";
const std::string afternoon = "добрый день";
const std::string evening = "добрый вечер";

struct HourCase {
  std::string typed;
  std::string stored;  // the hour as the trace shows it
  Lines answers;
};

const HourCase hour_cases[] = {
    {"", "0", {awake}},
    {"abc", "0", {awake}},
    {"0", "0", {awake}},
    {"3", "3", {awake}},
    {"5.99", "5.99", {awake}},
    {"6", "6", {awake, morning}},
    {"6.5", "6.5", {morning}},
    {"7:30", "7", {morning}},
    {"12", "12", {morning, afternoon}},
    {"12.0001", "12.0001", {afternoon}},
    {"&H11", "17", {afternoon}},
    {"18", "18", {afternoon, evening}},
    {"23.99", "23.99", {evening}},
    {"24", "24", {evening}},
    {"24.0000001", "24", {evening}},
    {"24.5", "24.5", {puzzled}},
    {"100", "100", {puzzled}},
    {"-0.5", "-0.5", {puzzled}},
    {"-0", "-0", {awake}},
    {"-1e-30", "-1e-30", {puzzled}},
};

TEST(Greeting, AnswersByHour) {
  for (const HourCase& c : hour_cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    // The console's cursor stood on row 4: the dialogue starts there and nothing is cleared.
    Harness h(c.typed + "{enter}bye{enter}", 0, SessionOptions{4, 1});
    EXPECT_EQ(h.run(programs::greeting), 0);
    EXPECT_EQ(h.errors.str(), "");

    Lines calls = {"0 input_number \"который час\" = " + c.stored};
    for (const std::string& answer : c.answers) {
      calls.push_back("0 print_text \"" + answer + '"');
      calls.push_back("0 end_line");
    }
    calls.push_back("0 input_number \"press enter to exit. exit\" = 0");
    calls.push_back("0 end_program");
    EXPECT_EQ(h.trace.lines, calls);

    Lines screen = {"", "", "", c.typed.empty() ? "который час?" : "который час? " + c.typed};
    screen.insert(screen.end(), c.answers.begin(), c.answers.end());
    screen.push_back("press enter to exit. exit? bye");
    screen.resize(25);
    // The lines stay after the end: the text screen was never changed.
    EXPECT_EQ(h.session.screen().mode().mode, 0);
    Lines shown;
    for (int row = 1; row <= 25; ++row)
      shown.push_back(cp866_to_utf8(h.session.screen().row_text(row)));
    EXPECT_EQ(shown, screen);
  }
}

}  // namespace
}  // namespace sixteen
