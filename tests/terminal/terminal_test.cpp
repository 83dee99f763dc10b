// Tests of the pieces of the terminal back end that need no terminal: the key decoder and the
// charsets of the text screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/charset.hpp"
#include "platform/terminal/keys.hpp"

namespace sixteen::terminal {
namespace {

// Keys as text: a character as itself, the others by name; "|" in the input is a pause after
// which the decoder times out, "^" the end of one read (the bytes are otherwise all one read).
std::string decode(std::string_view bytes, std::uint8_t end_of_file = 0x04) {
  KeyDecoder decoder(end_of_file);
  std::deque<Key> keys;
  for (char c : bytes) {
    if (c == '|') decoder.timed_out(keys);
    else if (c == '^') decoder.read_ended();
    else decoder.feed(static_cast<std::uint8_t>(c), keys);
  }
  std::string out;
  for (const Key& key : keys) {
    switch (key.kind) {
      case KeyKind::character: out += static_cast<char>(key.code); break;
      case KeyKind::backspace: out += "{bs}"; break;
      case KeyKind::left: out += "{left}"; break;
      case KeyKind::escape: out += "{esc}"; break;
      case KeyKind::enter: out += "{enter}"; break;
      case KeyKind::end_of_input: out += "{end}"; break;
      case KeyKind::end_of_file: out += "{eof}"; break;
      case KeyKind::other: out += "{other}"; break;
    }
  }
  if (decoder.pending()) out += "...";
  return out;
}

TEST(KeyDecoder, BytesToKeys) {
  const struct {
    std::string_view bytes, keys;
  } cases[] = {
      {"az 09~", "az 09~"},
      {"\x7f\x08", "{bs}{bs}"},
      {"\r\n\r\n", "{enter}{enter}"},  // CR LF is one Enter
      {"\n\r\r", "{enter}{enter}{enter}"},
      {"1\x01\x02\t\x1a\xc3\xa9\xff"
       "2",
       "12"},  // controls, UTF-8, high bytes: nothing
      {"\x04", "{eof}"},
      {"\x1b[D\x1bOD", "{left}{left}"},
      {"\x1b", "..."},
      {"\x1b|", "{esc}"},
      {"\x1b^\x1b|", "{esc}{esc}"},
      {"\x1b^5", "{esc}5"},  // Esc, then a key typed after it
      {"\x1b^\r", "{esc}{enter}"},
      {"\x1b^[D", "{left}"},  // a sequence split between two reads is still one
      // Alt with a key: ESC and the key's byte in one read.
      {"\x1b"
       "5x",
       "{other}x"},
      {"\x1b\r\n", "{other}{enter}"},          // Alt+Enter; the LF is not the rest of a CR LF
      {"\x1b\x7f\x1b\x04", "{other}{other}"},  // Alt+Backspace, Alt+Ctrl+D
      {"\x1b\x1b|", "{other}"},                // Alt+Esc
      {"\x1b\x1b[A\x1b\x1bOD"
       "1",
       "1"},  // Alt with an arrow, as some terminals send it
      {"\x1b\x1b^"
       "5",
       "{other}"},
      {"\x1b[", "..."},
      {"\x1b[|7", "7"},  // a sequence cut short is dropped
      {"\x1b[1;|7", "7"},
      // Other keys' sequences, whole: arrows, Home, End, Insert, Delete, Page Up, F1, F5, F12,
      // with modifiers, and the Linux console's F1.
      {"\x1b[A\x1b[B\x1b[C\x1bOA\x1b[H\x1b[F\x1b[2~\x1b[3~\x1b[5~", ""},
      {"\x1bOP\x1b[15~\x1b[24~\x1b[1;5D\x1b[1;2A\x1bO1;5D\x1b[[A\x1b[[E", ""},
      {"\x1b[200~x", "x"},
      {"\x1b[1\r", "{enter}"},  // a control breaks a sequence off and counts by itself
      {"\x1b[1\x1b[D", "{left}"},
      // The keypad in application mode.
      {"\x1bOp\x1bOy\x1bOn\x1bOk\x1bOm\x1bOM", "09.+-{enter}"},
  };
  for (const auto& [bytes, keys] : cases)
    EXPECT_EQ(decode(bytes), keys) << testing::PrintToString(bytes);
}

TEST(KeyDecoder, EndOfFileCharacterIsTheTerminals) { EXPECT_EQ(decode("\x04\x1a", 0x1a), "{eof}"); }

TEST(Glyphs, Utf8WhateverTheLocaleSays) {
  for (const char* charset : {"UTF-8", "ANSI_X3.4-1968", "", "ISO-8859-1", "nonsense"}) {
    const Glyphs glyphs = glyphs_for(charset);
    EXPECT_EQ(glyphs.charset(), "UTF-8") << charset;
    EXPECT_EQ(glyphs['A'], "A");
    EXPECT_EQ(glyphs[0xAA], "к");
    EXPECT_EQ(glyphs[0xF1], "ё");
    EXPECT_EQ(glyphs[0xC9], "╔");
    EXPECT_EQ(glyphs[0x00], " ");
    EXPECT_EQ(glyphs[0x01], "☺");
    EXPECT_EQ(glyphs[0x1B], "←");  // never an escape to the terminal
    EXPECT_EQ(glyphs[0x7F], "⌂");
  }
}

TEST(Glyphs, CyrillicCharsets) {
  const struct {
    const char* charset;
    const char* name;
    std::string k, yo, box;  // 0xAA "к", 0xF1 "ё", 0xC9 "╔"
  } cases[] = {
      {"KOI8-R", "KOI8-R", "\xCB", "\xA3", "\xA5"},
      {"koi8r", "KOI8-R", "\xCB", "\xA3", "\xA5"},
      {"CP866", "CP866", "\xAA", "\xF1", "\xC9"},
      {"IBM866", "CP866", "\xAA", "\xF1", "\xC9"},
      {"CP1251", "CP1251", "\xEA", "\xB8", "?"},
      {"ISO-8859-5", "ISO-8859-5", "\xDA", "\xF1", "?"},
  };
  for (const auto& c : cases) {
    const Glyphs glyphs = glyphs_for(c.charset);
    EXPECT_EQ(glyphs.charset(), c.name) << c.charset;
    EXPECT_EQ(glyphs['z'], "z") << c.charset;
    EXPECT_EQ(glyphs[0xAA], c.k) << c.charset;
    EXPECT_EQ(glyphs[0xF1], c.yo) << c.charset;
    EXPECT_EQ(glyphs[0xC9], c.box) << c.charset;
    EXPECT_EQ(glyphs[0x01], "?") << c.charset;
  }
}

class Environment {
 public:
  Environment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
      unsetenv(name);
    }
    for (const auto& [name, value] : values) setenv(name, value, 1);
  }
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(LocaleCharset, FromTheFirstVariableSet) {
  {
    Environment env{{"LANG", "C.UTF-8"}};
    EXPECT_EQ(locale_charset(), "UTF-8");
  }
  {
    Environment env{{"LANG", "C"}};
    EXPECT_EQ(glyphs_for(locale_charset()).charset(), "UTF-8");
  }
  {  // not installed here: the name tells
    Environment env{{"LANG", "C.UTF-8"}, {"LC_CTYPE", "ru_RU.KOI8-R"}};
    EXPECT_EQ(locale_charset(), "KOI8-R");
  }
  {
    Environment env{{"LC_CTYPE", "ru_RU.KOI8-R"}, {"LC_ALL", "ru_RU.CP866@euro"}};
    EXPECT_EQ(locale_charset(), "CP866");
  }
}

}  // namespace
}  // namespace sixteen::terminal
