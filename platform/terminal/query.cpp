#include "query.hpp"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/host/io.hpp"
#include "platform/host/monotonic.hpp"

namespace sixteen::terminal {

namespace {

// An answer longer than this is no answer: the bytes are the user's.
constexpr std::size_t longest_answer = 256;

std::vector<int> numbers(std::string_view text) {
  std::vector<int> out(1, 0);
  for (const char c : text) {
    if (c == ';') {
      out.push_back(0);
    } else if (c >= '0' && c <= '9' && out.back() < 100000) {
      out.back() = out.back() * 10 + (c - '0');
    }
  }
  return out;
}

// Whether `s` is, or may still grow into, one of the answers.
enum class Match { no, partial, whole };
Match match(std::string_view s) {
  if (s.empty()) return Match::partial;
  if (s[0] != '\x1b') return Match::no;
  if (s.size() == 1) return Match::partial;
  if (s[1] == '_') {  // ESC _ G ... ESC backslash
    if (s.size() >= 3 && s[2] != 'G') return Match::no;
    if (s.size() >= 4 && s[s.size() - 2] == '\x1b' && s.back() == '\\') return Match::whole;
    return Match::partial;
  }
  if (s[1] != '[') return Match::no;
  // ESC [ ? digits; c, and ESC [ digits; t
  const bool attributes = s.size() > 2 && s[2] == '?';
  for (std::size_t i = attributes ? 3 : 2; i < s.size(); ++i) {
    const char c = s[i];
    if ((c >= '0' && c <= '9') || c == ';') continue;
    if (i + 1 != s.size() || i == 2) return Match::no;
    return c == (attributes ? 'c' : 't') ? Match::whole : Match::no;
  }
  return Match::partial;
}

}  // namespace

bool read_picture_settings(const char* picture, const char* colours, PictureSettings& settings,
                           std::string& error) {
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
  out += "\x1b[c";
  return out;
}

void AnswerReader::take(std::string_view s) {
  if (s[1] == '_') {
    const std::string_view body = s.substr(3, s.size() - 5);
    const std::size_t semicolon = body.find(';');
    if (semicolon != std::string_view::npos && body.substr(0, semicolon).find("i=31") == 0 &&
        body.substr(semicolon + 1, 2) == "OK")
      answers_.kitty = true;
    return;
  }
  if (s[2] == '?') {
    const std::vector<int> list = numbers(s.substr(3, s.size() - 4));
    answers_.answered = true;
    // The first number is the terminal's class; the rest are what it has.
    answers_.sixels = std::find(list.begin() + 1, list.end(), 4) != list.end();
    return;
  }
  const std::vector<int> list = numbers(s.substr(2, s.size() - 3));
  if (list.size() != 3 || list[1] <= 0 || list[2] <= 0) return;
  if (list[0] == 6) {
    answers_.cell_height = list[1];
    answers_.cell_width = list[2];
  } else if (list[0] == 4) {
    answers_.window_height = list[1];
    answers_.window_width = list[2];
  }
}

void AnswerReader::feed(unsigned char byte, std::string& typed) {
  pending_ += static_cast<char>(byte);
  const Match m = pending_.size() > longest_answer ? Match::no : match(pending_);
  if (m == Match::whole) {
    take(pending_);
    pending_.clear();
  } else if (m == Match::no) {
    // The first byte is the user's; the rest may still start an answer.
    std::string rest = pending_.substr(1);
    typed += pending_[0];
    pending_.clear();
    for (const char c : rest) feed(static_cast<unsigned char>(c), typed);
  }
}

void AnswerReader::give_up(std::string& typed) {
  typed += pending_;
  pending_.clear();
}

TerminalAnswers ask_terminal(int in, int out, bool pixels_known, int timeout_ms, std::string& typed,
                             AnswerReader& late) {
  late = AnswerReader{};
  if (host::write_all(out, terminal_queries(pixels_known)).failed) return {};
  const long long deadline = host::monotonic_ns() + timeout_ms * 1'000'000LL;
  while (!late.answers().answered) {
    const long long left = deadline - host::monotonic_ns();
    if (left <= 0) break;
    pollfd fd{in, POLLIN, 0};
    const timespec wait = host::to_timespec(left);
    const int ready = ppoll(&fd, 1, &wait, nullptr);
    if (ready <= 0) continue;
    unsigned char bytes[256];
    const host::Read read = host::read_some(in, bytes, host::no_wait);
    if (read.ended) break;
    for (std::size_t i = 0; i < read.bytes; ++i) late.feed(bytes[i], typed);
  }
  const TerminalAnswers answers = late.answers();
  // A sequence cut short by the end of the wait: typed, unless an answer may still come.
  if (answers.answered) late.give_up(typed);
  return answers;
}

}  // namespace sixteen::terminal
