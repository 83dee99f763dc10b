// The limit must draw the services' very pixels, or it would bound other work: each case's
// figures by both, on a fresh screen, compared byte for byte; then the programs' recordings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figures.hpp"
#include "plain.hpp"
#include "platform/memory/memory.hpp"

namespace sixteen::bench {
namespace {

// One set of drawing calls to be made on a fresh screen of the given mode; the name is printed
// when the pictures differ.
struct Case {
  const char* name;
  int mode;
  std::vector<Call> calls;
};

// The fourth number of a circle call is unused and stays 0. The radius is the one given to the
// services, before the aspect is applied.
Call circle(float x, float y, float r, float colour = 14) {
  return {Figure::ellipse, x, y, r, 0, colour};
}

// The expected picture: the calls go to a real Session on the in-memory back end, unrounded, and
// the screen is copied once the last one is done. The mode is set first because it decides the
// size of the image and the circles' aspect.
std::vector<std::uint8_t> services_picture(int mode, const std::vector<Call>& calls) {
  memory::NullDisplay display;
  memory::ScriptKeyboard keyboard;
  memory::VirtualClock clock{start_tick};
  memory::RecordingSpeaker speaker{clock};
  Session session{{display, keyboard, clock, speaker}};
  session.set_screen_mode(mode);
  replay(session, calls);
  return session.screen().image();
}

// The picture under test: the same calls, rounded by to_ops, are planned and then drawn into a
// plain frame. The plan also gets the original calls beside the rounded figures, so both lists
// must describe the same drawing in the same order.
std::vector<std::uint8_t> limit_picture(const ModeInfo& mode, const std::vector<Call>& calls) {
  Frame frame(mode.width, mode.height);
  plain_draw(frame, plain_plan(mode.width, mode.height, to_ops(mode, calls), &calls));
  return frame.bytes;
}

TEST(Limit, DrawsTheServicesPixels) {
  const std::vector<Case> cases{
      {"circles inside, tiny and round",
       12,
       {circle(320, 240, 100), circle(50, 50, 0.2f), circle(60, 60, 2)}},
      {"circles shortened by the aspect", 7, {circle(160, 100, 90), circle(100, 80, 3, 3)}},
      {"circles flattened to one row", 9, {circle(300, 100, 1.4f), circle(200, 200, 2)}},
      {"circles across each edge",
       9,
       {circle(0, 175, 60), circle(639, 175, 60, 2), circle(320, 0, 60, 3), circle(320, 349, 60, 4),
        circle(-30, -20, 80, 5), circle(700, 400, 120, 6)}},
      {"circles that show nothing",
       12,
       {circle(320, 240, 2000), circle(-500, 240, 100), circle(320, 240, 400)}},
      {"circles of a negative radius and with no colour",
       12,
       {circle(100, 100, -40), {Figure::ellipse, 300, 300, 30, 0, {}}}},
      {"points rounded, off the screen, colours wrapped",
       7,
       {{Figure::pixel, 2.5f, 3.5f, 0, 0, 5},
        {Figure::pixel, 319.4f, 199.4f, 0, 0, -1},
        {Figure::pixel, 319.5f, 10, 0, 0, 2},
        {Figure::pixel, -0.6f, 10, 0, 0, 2},
        {Figure::pixel, 10, 10, 0, 0, 16.5f},
        {Figure::pixel, 11, 10, 0, 0, {}},
        {Figure::pixel, 12, 10, 0, 0, 100001.0f}}},
      {"lines of every slope and cut at the edges",
       12,
       {{Figure::line, 10, 10, 300, 10, 1},
        {Figure::line, 20, 400, 20, 30, 2},
        {Figure::line, 500, 50, 100, 90, 3},
        {Figure::line, 100, 100, 130, 400, 4},
        {Figure::line, -100, 200, 800, 300, 5},
        {Figure::line, 300, -50, 200, 900, 6},
        {Figure::line, -10, -10, -20, 500, 7},
        {Figure::line, 5.5f, 6.5f, 5.5f, 6.5f, 8}}},
      {"boxes inside, across the edges, corners either way round",
       12,
       {{Figure::box, 300, 200, 100, 50, 1},
        {Figure::box, -20, -20, 50, 60, 2},
        {Figure::box, 600, 400, 700, 500, 3},
        {Figure::box, 10, 10, 10, 10, 4},
        {Figure::box, -50, 100, 700, 110, 5}}},
      {"fills cut to the screen, the whole screen, none",
       12,
       {{Figure::fill, 0, 0, 639, 479, 1},
        {Figure::fill, 600, 400, 700, 500, 2},
        {Figure::fill, 30, 20, 10, 5, 3},
        {Figure::fill, 700, 10, 800, 20, 4}}},
      {"a clear between figures keeps only what follows",
       9,
       {{Figure::fill, 0, 0, 639, 349, 9},
        circle(100, 100, 50),
        {Figure::clear, 0, 0, 0, 0, {}},
        {Figure::clear, 0, 0, 0, 0, {}},
        {Figure::line, 0, 0, 639, 349, 3},
        circle(320, 175, 30)}},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> expected = services_picture(c.mode, c.calls);
    // The mode number must be one that find_mode knows, as its result is dereferenced at once.
    const std::vector<std::uint8_t> got = limit_picture(*find_mode(c.mode), c.calls);
    // Counting the unequal bytes gives a failure one number to report instead of two whole images.
    // The loop runs over the expected size, so the frame must hold at least as many bytes.
    std::size_t differ = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) differ += got[i] != expected[i];
    EXPECT_EQ(differ, 0u) << c.name;
  }
}

// Real workloads instead of made-up ones. The recorded list ends at the last figure and the
// recorded picture was taken just after it, so the two must match even if the program goes on to
// print or clear. A difference in length fails too, since whole vectors are compared.
TEST(Limit, DrawsEachProgramsPicture) {
  for (const char* program : {"rings", "rays", "stars", "tiles", "fan"}) {
    const Recording recording = record(program);
    EXPECT_EQ(limit_picture(*recording.mode, recording.calls), recording.picture) << program;
  }
}

// Text is checked apart from the figures, because the recorded calls hold none. The session prints
// on a screen whose mode has just been set, and plain_text is told to start at row 1, column 1, so
// the test also fixes where printing begins. The cell height comes from each mode, and the
// comparison covers the whole screen, so a stray pixel outside the glyphs fails as well.
TEST(Limit, TextIsTheServicesGlyphs) {
  for (const int mode : {7, 9, 12}) {
    const ModeInfo& info = *find_mode(mode);
    memory::NullDisplay display;
    memory::ScriptKeyboard keyboard;
    memory::VirtualClock clock{start_tick};
    memory::RecordingSpeaker speaker{clock};
    Session session{{display, keyboard, clock, speaker}};
    session.set_screen_mode(mode);
    const std::string text = "Az09 !~#{}|";
    session.print_text(text);
    Frame frame(info.width, info.height);
    plain_text(frame, 1, 1, text, info.cell_height);
    EXPECT_EQ(frame.bytes, session.screen().image()) << "mode " << mode;
  }
}

}  // namespace
}  // namespace sixteen::bench
