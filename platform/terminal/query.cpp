/*
 * Asks the terminal what it can do and separates its answers from the user's typing, which arrives
 * in the same stream. AnswerReader takes one byte at a time and holds bytes back while they may
 * still become an answer; whole answers are recorded, and bytes that prove to be typing go to
 * `typed` in order. The asking functions write a query, then feed the reader until the awaited
 * answer is in or time runs out. The settings from the environment are parsed here too.
 */
#include "query.hpp"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/host/io.hpp"
#include "platform/host/monotonic.hpp"

namespace sixteen::terminal {

namespace {

// An answer longer than this is no answer.
constexpr std::size_t longest_answer = 256;
// Numbers in answers stop growing here, beyond any size a terminal has.
constexpr int most_told = 1'000'000;

// The list starts with one 0, so it is never empty, and an empty field counts as 0: "6;16;8" gives
// 6, 16, 8.
std::vector<int> numbers(std::string_view text) {
  std::vector<int> out(1, 0);
  for (const char c : text) {
    if (c == ';') {
      out.push_back(0);
    } else if (c >= '0' && c <= '9') {
      // Capping at each digit keeps the next multiplication by 10 within an int.
      out.back() = std::min(out.back() * 10 + (c - '0'), most_told);
    }
  }
  return out;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// Whether `s` is, or may still grow into, one of the answers.
enum class Match { no, partial, whole };

// ESC _ G i=31 ; then OK, or an error (E and capitals, then perhaps a colon and a message), then
// ESC backslash.
constexpr std::string_view kitty_head = "\x1b_Gi=31;";

// Accepts beginnings as well as full texts, so "O" and "E" fit here; match_kitty decides whether
// the text is complete.
bool kitty_text_fits(std::string_view text) {
  if (text.empty()) return true;
  if (text[0] == 'O') return text.size() == 1 || text == "OK";
  if (text[0] != 'E') return false;
  const std::size_t colon = text.find(':');
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    // Without a colon `colon` is npos, above every index, so only capitals fit. The colon itself
    // passes both tests.
    if (i < colon ? !(c >= 'A' && c <= 'Z') : i > colon && !(c >= 0x20 && c <= 0x7E)) return false;
  }
  return true;
}

Match match_kitty(std::string_view s) {
  // Compares only the length both have, so a short start of the head still counts as fitting.
  if (s.substr(0, kitty_head.size()) != kitty_head.substr(0, s.size())) return Match::no;
  if (s.size() <= kitty_head.size()) return Match::partial;
  const std::string_view body = s.substr(kitty_head.size());
  const std::size_t escape = body.find('\x1b');
  const std::string_view text = body.substr(0, escape);
  if (!kitty_text_fits(text)) return Match::no;
  if (escape == std::string_view::npos) return Match::partial;
  const bool complete = text == "OK" || (text.size() >= 2 && text[0] == 'E');
  if (!complete) return Match::no;
  // The ESC has come but not its backslash, so the next byte decides.
  if (body.size() == escape + 1) return Match::partial;
  return body[escape + 1] == '\\' && body.size() == escape + 2 ? Match::whole : Match::no;
}

// ESC [ ? numbers c, the device attributes; ESC [ 6 ; n ; n t and ESC [ 4 ; n ; n t, the sizes;
// ESC [ n ; n R, the cursor's position. No number is empty.
Match match_csi(std::string_view s) {
  if (s.size() == 2) return Match::partial;
  if (s[2] == '?') {
    for (std::size_t i = 3; i < s.size(); ++i) {
      if (digit(s[i]) || s[i] == ';') continue;
      return s[i] == 'c' && i + 1 == s.size() ? Match::whole : Match::no;
    }
    return Match::partial;
  }
  // A first digit of 6 or 4 may still turn into a cursor row such as 62, so the sizes' three
  // fields are allowed for good only once a semicolon follows it.
  const bool size =
      s.size() < 4 ? s[2] == '6' || s[2] == '4' : s.substr(2, 2) == "6;" || s.substr(2, 2) == "4;";
  int fields = 1;
  for (std::size_t i = 2; i < s.size(); ++i) {
    const char c = s[i];
    if (digit(c)) continue;
    // A letter or semicolon with no digit before it ends the match, which is how an arrow key, ESC
    // [ A, is let go at its last byte.
    if (s[i - 1] == ';' || s[i - 1] == '[') return Match::no;
    if (c == ';') {
      if (++fields > (size ? 3 : 2)) return Match::no;
      continue;
    }
    if (i + 1 != s.size()) return Match::no;
    if (c == 'R' && fields == 2) return Match::whole;
    return c == 't' && size && fields == 3 ? Match::whole : Match::no;
  }
  return Match::partial;
}

Match match(std::string_view s) {
  if (s.empty()) return Match::partial;
  if (s[0] != '\x1b') return Match::no;
  if (s.size() == 1) return Match::partial;
  if (s[1] == '_') return match_kitty(s);
  if (s[1] == '[') return match_csi(s);
  return Match::no;
}

// Whether `s`, a start of an answer, can be no key's: a cut-off answer, not the user's.
bool surely_answer(std::string_view s) {
  // One semicolon is not enough for a size, because Page Down with a modifier sends ESC [ 6 ; 5 ~.
  if (s.substr(0, 4) == "\x1b_Gi" || s.substr(0, 3) == "\x1b[?") return true;
  return (s.substr(0, 4) == "\x1b[6;" || s.substr(0, 4) == "\x1b[4;") &&
         std::count(s.begin(), s.end(), ';') == 2;
}

}  // namespace

bool read_picture_settings(const char* picture, const char* colours, PictureSettings& settings,
                           std::string& error) {
  // Starts from the defaults; null, empty and "auto" leave them. On an error in the colours the
  // format is already set, so `settings` is meant for use only after true.
  settings = {};
  const std::string_view p = picture == nullptr ? "" : picture;
  if (p == "symbols") {
    settings.format = PictureSettings::Format::symbols;
  } else if (p == "sixel") {
    settings.format = PictureSettings::Format::sixel;
  } else if (p == "kitty") {
    settings.format = PictureSettings::Format::kitty;
  } else if (!p.empty() && p != "auto") {
    error = "SIXTEEN_PICTURE must be auto, symbols, sixel or kitty";
    return false;
  }
  const std::string_view c = colours == nullptr ? "" : colours;
  if (c == "16") {
    settings.colours = PictureSettings::Colours::c16;
  } else if (c == "256") {
    settings.colours = PictureSettings::Colours::c256;
  } else if (c == "true") {
    settings.colours = PictureSettings::Colours::truecolor;
  } else if (!c.empty() && c != "auto") {
    error = "SIXTEEN_COLOURS must be auto, 16, 256 or true";
    return false;
  }
  return true;
}

std::string terminal_queries(bool pixels_known) {
  std::string out = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  if (!pixels_known) out += "\x1b[16t\x1b[14t";
  // The device attributes go last: terminals answer in order and nearly all answer this one, so
  // its arrival tells ask_terminal that nothing more is coming.
  out += "\x1b[c";
  return out;
}

// `s` must be a whole match: the fixed positions and the list indices below rely on the form and
// field count that match has checked.
void AnswerReader::take(std::string_view s) {
  if (on_answer) on_answer(s, true);
  if (s[1] == '_') {
    kitty_told_ = true;
    answers_.kitty = s.substr(kitty_head.size(), 2) == "OK";
    return;
  }
  if (s[2] == '?') {
    const std::vector<int> list = numbers(s.substr(3, s.size() - 4));
    answers_.answered = true;
    ++answers_.attributes;
    // The first number is the terminal's class; the rest are what it has.
    answers_.sixels = std::find(list.begin() + 1, list.end(), 4) != list.end();
    return;
  }
  const std::vector<int> list = numbers(s.substr(2, s.size() - 3));
  if (s.back() == 'R') {
    if (list[0] <= 0 || list[1] <= 0) return;
    answers_.cursor_row = list[0];
    answers_.cursor_column = list[1];
    return;
  }
  if (list[1] <= 0 || list[2] <= 0) return;
  if (list[0] == 6) {
    // Height comes before width in these answers: ESC [ 6 ; 16 ; 8 t is a cell 8 wide and 16 high.
    answers_.cell_height = list[1];
    answers_.cell_width = list[2];
  } else {
    answers_.window_height = list[1];
    answers_.window_width = list[2];
  }
}

void AnswerReader::feed(unsigned char byte, std::string& typed) {
  pending_ += static_cast<char>(byte);
  const Match m = pending_.size() > longest_answer ? Match::no : match(pending_);
  if (m == Match::partial) return;
  // `pending_` must be empty before the bytes are fed again below, since feed appends to it.
  const std::string held = std::move(pending_);
  pending_.clear();
  if (m == Match::whole) {
    take(held);
    // `carried_` counts bytes from the front of what is held, so it shrinks by as many as leave.
    carried_ = carried_ > held.size() ? carried_ - held.size() : 0;
    return;
  }
  // The last byte broke it off.
  const std::string_view before(held.data(), held.size() - 1);
  std::size_t passed = 1;  // how many bytes from the front are passed on
  // A broken-off answer is dropped, not typed: after ESC [ ? 6 2 and then x, only the x reaches
  // `typed`. Anything else gives up just its first byte as typing.
  if (surely_answer(before)) {
    passed = before.size();
    // When the carried bytes alone are surely an answer, only they are dropped; what came after
    // them is looked at afresh.
    if (carried_ < passed && surely_answer(before.substr(0, carried_))) passed = carried_;
    else if (before.back() == '\x1b' &&
             match(std::string_view(held).substr(passed - 1)) != Match::no)
      --passed;  // the ESC that did not end it starts the next
    if (on_answer) on_answer(before.substr(0, passed), false);
  } else {
    typed += held[0];
  }
  carried_ = carried_ > passed ? carried_ - passed : 0;
  // At least one byte has left the front, so this recursion works on ever fewer bytes and ends.
  for (std::size_t i = passed; i < held.size(); ++i)
    feed(static_cast<unsigned char>(held[i]), typed);
}

// Bytes alone cannot tell the Escape key from the start of an answer, so a wait settles it and the
// held key is passed on whole.
void AnswerReader::waited(std::string& typed) {
  if (!holding_key()) return;
  typed += pending_;
  carried_ = carried_ > pending_.size() ? carried_ - pending_.size() : 0;
  pending_.clear();
}

// Tries the byte on a copy, leaving what is held unchanged.
bool AnswerReader::goes_on(unsigned char byte) const {
  return match(pending_ + static_cast<char>(byte)) != Match::no;
}

namespace {

// False means only that the query could not be written. Running out of time or input still returns
// true, so callers must look at the answers themselves.
template <typename Done>
bool ask(int in, int out, std::string_view queries, int timeout_ms, AnswerReader& reader,
         std::string& typed, Done done) {
  if (host::write_all(out, queries).failed) return false;
  const long long deadline = host::monotonic_ns() + timeout_ms * 1'000'000LL;
  while (!done()) {
    // Measured against a fixed deadline on each turn, so bytes that trickle in cannot prolong the
    // wait.
    const long long left = deadline - host::monotonic_ns();
    if (left <= 0) break;
    pollfd fd{in, POLLIN, 0};
    const timespec wait = host::to_timespec(left);
    const int ready = ppoll(&fd, 1, &wait, nullptr);
    // A timeout or a signal lands here; the loop checks `done` and the deadline again.
    if (ready <= 0) continue;
    unsigned char bytes[256];
    const host::Read read = host::read_some(in, bytes, host::no_wait);
    if (read.ended) break;
    for (std::size_t i = 0; i < read.bytes; ++i) reader.feed(bytes[i], typed);
    reader.read_ended();
  }
  return true;
}

}  // namespace

bool ask_terminal(int in, int out, bool pixels_known, int timeout_ms, AnswerReader& reader,
                  std::string& typed) {
  // Counting attributes answers, instead of testing for one, makes a repeated question wait for
  // its own answer.
  const int before = reader.answers().attributes;
  return ask(in, out, terminal_queries(pixels_known), timeout_ms, reader, typed,
             [&] { return reader.answers().attributes != before; });
}

bool ask_cursor(int in, int out, int timeout_ms, AnswerReader& reader, std::string& typed) {
  return ask(in, out, cursor_query, timeout_ms, reader, typed,
             [&] { return reader.answers().cursor_row > 0; });
}

}  // namespace sixteen::terminal
