// Tests of the reading of the terminal's answers out of the keys' stream.
#include "platform/terminal/query.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sixteen::terminal {
namespace {

struct Read {
  std::string typed;
  TerminalAnswers answers;
  bool kitty_told = false;
  std::vector<std::string> cut_off;  // answers taken out that never ended
  bool held = false;                 // the start of an answer still held at the end
};

// "/" in the input: a read ends there; "|": a read ends and nothing comes for a while.
Read read(std::string_view bytes) {
  AnswerReader reader;
  Read out;
  reader.on_answer = [&](std::string_view answer, bool whole) {
    if (!whole) out.cut_off.emplace_back(answer);
  };
  for (const char c : bytes) {
    if (c == '/' || c == '|') {
      reader.read_ended();
      if (c == '|') reader.waited(out.typed);
    } else {
      reader.feed(static_cast<unsigned char>(c), out.typed);
    }
  }
  out.answers = reader.answers();
  out.kitty_told = reader.kitty_told();
  out.held = reader.holding_answer();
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
      {"kitty says no", "\x1b_Gi=31;ENOENT:no such thing\x1b\\\x1b[?62c", "", true, false, false, 0,
       0, 0},
      {"keys around and between", "12\x1b[6;20;10t3\x1b[?64;4c45", "12345", true, true, false, 10,
       20, 0},
      // Keys' own sequences are the user's: an arrow, Alt+_ with a key and alone, F5,
      // Ctrl+PageDown, End, a lone Esc at the end of a read.
      {"keys that look alike", "\x1b[D\x1b_x\x1b_|\x1b[15~\x1b[6;5~\x1b[4~\x1bOD|\x1b|",
       "\x1b[D\x1b_x\x1b_\x1b[15~\x1b[6;5~\x1b[4~\x1bOD\x1b", false, false, false, 0, 0, 0},
      // Esc by itself, then keys: not the start of an answer, whatever follows.
      {"a lone Esc", "\x1b|[?62;4c", "\x1b[?62;4c", false, false, false, 0, 0, 0},
      {"numbers beyond any size", "\x1b[6;123456789012345678901234567890;8t", "", false, false,
       false, 8, 1'000'000, 0},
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
    EXPECT_TRUE(r.cut_off.empty());
    EXPECT_FALSE(r.held);
  }
}

// The cursor's position looks like keys with modifiers (Ctrl+F3 is ESC [ 1 ; 5 R): only its
// exact form is taken, and the size that begins as a position on row 6 or 4 still is one.
TEST(TerminalAnswers, TheCursorsPosition) {
  struct Case {
    const char* name;
    std::string bytes, typed;
    int row, column, cell_width = 0;
  };
  const Case cases[] = {
      {"on the last line", "\x1b[25;1R", "", 25, 1},
      {"keys around, in pieces", "1\x1b[3/;7R|2", "12", 3, 7},
      {"row 6, then the cell's size", "\x1b[6;5R\x1b[6;20;10t", "", 6, 5, 10},
      {"keys that look alike", "\x1b[1;5D\x1b[15~\x1b[1;2A\x1b[;5R\x1b[5R\x1b[1;2;3R",
       "\x1b[1;5D\x1b[15~\x1b[1;2A\x1b[;5R\x1b[5R\x1b[1;2;3R", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = read(c.bytes);
    EXPECT_EQ(r.typed, c.typed);
    EXPECT_EQ(r.answers.cursor_row, c.row);
    EXPECT_EQ(r.answers.cursor_column, c.column);
    EXPECT_EQ(r.answers.cell_width, c.cell_width);
    EXPECT_FALSE(r.held);
  }
}

TEST(TerminalAnswers, InPiecesAndLateAreNeverTyped) {
  struct Case {
    const char* name;
    std::string bytes, typed;
    bool answered, kitty_told;
    std::vector<std::string> cut_off;
    bool held = false;
  };
  const Case cases[] = {
      {"kitty's after the attributes", "\x1b[?62c|\x1b_Gi=31;OK\x1b\\2\r", "2\r", true, true, {}},
      {"the attributes in two pieces", "\x1b[?62;|4c|2\r", "2\r", true, false, {}},
      {"held across the wait", "7\x1b[?6|", "7", false, false, {}, true},
      {"cut after the ESC, within the wait", "\x1b/[?62;4c", "", true, false, {}},
      {"kitty's cut before its last byte", "\x1b_Gi=31;OK\x1b|\\", "", false, true, {}},
      {"every answer, each in pieces",
       "\x1b_Gi=31;/OK\x1b\\\x1b[6;2|0;10t\x1b[?6|2c",
       "",
       true,
       true,
       {}},
      // Cut off: taken out, and the keys of the read that broke it are the user's.
      {"a kitty reply that never ends",
       "\x1b[?62c|\x1b_Gi=31;O|2\r",
       "2\r",
       true,
       false,
       {"\x1b_Gi=31;O"}},
      {"the user's digits after a piece", "\x1b[?62;|2\r", "2\r", false, false, {"\x1b[?62;"}},
      {"broken in the read it began in", "\x1b[6;20;x", "x", false, false, {"\x1b[6;20;"}},
      {"kitty's end broken by the attributes",
       "\x1b_Gi=31;OK\x1b[?62c",
       "",
       true,
       false,
       {"\x1b_Gi=31;OK"}},
      {"kitty's end broken by an ESC",
       "\x1b_Gi=31;OK\x1b\x1b[?62c",
       "",
       true,
       false,
       {"\x1b_Gi=31;OK\x1b"}},
      {"kitty's end broken by a key",
       "\x1b_Gi=31;OK\x1bx",
       "x",
       false,
       false,
       {"\x1b_Gi=31;OK\x1b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = read(c.bytes);
    EXPECT_EQ(r.typed, c.typed);
    EXPECT_EQ(r.answers.answered, c.answered);
    EXPECT_EQ(r.kitty_told, c.kitty_told);
    EXPECT_EQ(r.cut_off, c.cut_off);
    EXPECT_EQ(r.held, c.held);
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
