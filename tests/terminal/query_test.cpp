// Tests of the reading of the terminal's answers out of the keys' stream.
#include "platform/terminal/query.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sixteen::terminal {
namespace {

struct Read {
  std::string typed;
  TerminalAnswers answers;
};

// "|" in the input: the wait ends there.
Read read(std::string_view bytes) {
  AnswerReader reader;
  Read out;
  for (const char c : bytes) {
    if (c == '|') reader.give_up(out.typed);
    else reader.feed(static_cast<unsigned char>(c), out.typed);
  }
  out.answers = reader.answers();
  return out;
}

TEST(TerminalAnswers, AreTakenOutAndTheKeysKeptInOrder) {
  struct Case {
    const char* name;
    std::string bytes, typed;
    bool answered, sixels, kitty;
    int cell_width, cell_height, window_width;
  };
  const Case cases[] = {
      {"a sixel terminal", "\x1b[6;20;10t\x1b[?63;1;2;4;6c", "", true, true, false, 10, 20, 0},
      {"a kitty terminal", "\x1b_Gi=31;OK\x1b\\\x1b[4;500;800t\x1b[?62;22c", "", true, false, true,
       0, 0, 800},
      // The class is first: a 4 there is not the sixels'.
      {"no sixels", "\x1b[?4;6c", "", true, false, false, 0, 0, 0},
      {"kitty says no", "\x1b_Gi=31;ENOENT:no\x1b\\\x1b[?62c", "", true, false, false, 0, 0, 0},
      {"keys around and between", "12\x1b[6;20;10t3\x1b[?64;4c45", "12345", true, true, false, 10,
       20, 0},
      // Keys' own sequences are the user's: an arrow, Alt+_, a lone Esc at the end of the wait.
      {"keys that look alike", "\x1b[D\x1b_x\x1b[15~|\x1b|", "\x1b[D\x1b_x\x1b[15~\x1b", false,
       false, false, 0, 0, 0},
      {"cut short by the wait", "7\x1b[?6|8", "7\x1b[?68", false, false, false, 0, 0, 0},
      {"no answer", "", "", false, false, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = read(c.bytes);
    EXPECT_EQ(r.typed, c.typed);
    EXPECT_EQ(r.answers.answered, c.answered);
    EXPECT_EQ(r.answers.sixels, c.sixels);
    EXPECT_EQ(r.answers.kitty, c.kitty);
    EXPECT_EQ(r.answers.cell_width, c.cell_width);
    EXPECT_EQ(r.answers.cell_height, c.cell_height);
    EXPECT_EQ(r.answers.window_width, c.window_width);
  }
}

TEST(TerminalAnswers, AnApplicationStringThatNeverEndsIsTyped) {
  const std::string endless = "\x1b_G" + std::string(300, 'a');
  EXPECT_EQ(read(endless + "|").typed, endless);
}

TEST(TerminalAnswers, TheCellSizeIsAskedOnlyWhereTheSizeTellsNoPixels) {
  EXPECT_EQ(terminal_queries(true), "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c");
  EXPECT_EQ(terminal_queries(false),
            "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[16t\x1b[14t\x1b[c");
}

}  // namespace
}  // namespace sixteen::terminal
