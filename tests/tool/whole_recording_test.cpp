// A recording of the whole run is made without watching each call: it must come out byte for
// byte as the one cut from the first call, which watches them, however the program ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "services/session.hpp"
#include "tools/headless/command.hpp"

namespace sixteen {
namespace {

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct Files {
  std::string gif, wav;
};

Files record(const std::function<void(Session&)>& routine, std::uint64_t from) {
  const std::string stem = testing::TempDir() + "whole_" + std::to_string(::getpid());
  headless::Options options;
  options.recording.gif = stem + ".gif";
  options.recording.wav = stem + ".wav";
  options.record_from = from;
  std::ostringstream said;  // the faults' messages
  std::streambuf* const errors = std::cerr.rdbuf(said.rdbuf());
  headless::run_recorded(options, "test", "test", routine);
  std::cerr.rdbuf(errors);
  Files files{contents(options.recording.gif), contents(options.recording.wav)};
  std::remove(options.recording.gif.c_str());
  std::remove(options.recording.wav.c_str());
  return files;
}

TEST(WholeRecording, IsTheRecordingFromTheFirstCall) {
  // A few pixels, fewer than the display is told of at once, drawn after the last pause.
  const auto draws = [](Session& s) {
    s.set_screen_mode(12);
    s.pause(0.1);
    s.beep(1);
    for (int x = 0; x < 5; ++x) s.set_pixel(100 + x, 100, 14);
  };
  const struct {
    const char* end;
    std::function<void(Session&)> routine;
  } cases[] = {
      {"returns", draws},
      {"ends the program", [&](Session& s) { draws(s), s.end_program(); }},
      {"faults", [&](Session& s) { draws(s), s.pause(-1); }},
      {"faults at once", [](Session& s) { s.pause(-1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    const Files whole = record(c.routine, 0), cut = record(c.routine, 1);
    ASSERT_FALSE(cut.gif.empty());
    EXPECT_EQ(whole.gif, cut.gif);
    EXPECT_EQ(whole.wav, cut.wav);
  }
}

TEST(WholeRecording, AModeSetAgainIsACleanScreen) {
  // The same mode set again clears the screen, though the frame before had the mode too: what
  // was drawn before it must go, whether the new screen is drawn on or not.
  for (const int mode : {12, 9}) {  // the screen's own pixels, and the 4:3 frame
    for (const bool draws : {false, true}) {
      SCOPED_TRACE(std::to_string(mode) + (draws ? ", drawn on" : ", not drawn on"));
      const auto routine = [&](bool again) {
        return [=](Session& s) {
          s.set_screen_mode(mode);
          s.fill_box(0, 0, 639, 199, 4);
          s.pause(0.1);
          if (again) s.set_screen_mode(mode);
          else s.clear_screen();
          if (draws) s.set_pixel(320, 100, 14);
          s.pause(0.1);
        };
      };
      EXPECT_EQ(record(routine(true), 0).gif, record(routine(false), 0).gif);
    }
  }
}

}  // namespace
}  // namespace sixteen
