// Tests of the symbols' bytes: the colours a frame leaves are not set again by the next, and a
// cell of two colours goes the way round that sets none.
#include "platform/terminal/renderer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sixteen::terminal {
namespace {

// A job of a frame at two points a cell of a 40x20 terminal's picture (40x15 cells), black.
Job black_job() {
  Job job;
  job.layout = fit_layout(40, 20, 0, 0);
  job.width = job.layout.width * 2;
  job.height = job.layout.height * 2;
  job.pixels.assign(static_cast<std::size_t>(job.width * job.height), 0);
  return job;
}

void paint(Job& job, int x0, int y0, int x1, int y1, std::uint8_t colour) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) job.pixels[static_cast<std::size_t>(y * job.width + x)] = colour;
}

bool sets_colours(const std::string& bytes) {
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
       at = bytes.find("\x1b[", at + 1)) {
    const std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    if (end != std::string::npos && bytes[end] == 'm') return true;
  }
  return false;
}

TEST(RendererBytes, ColoursKeptFromTheFrameBefore) {
  for (const Output output : {Output::colours16, Output::colours256, Output::truecolor}) {
    for (const bool kept : {true, false}) {
      Renderer renderer(output, true, nullptr);
      Job job = black_job();
      paint(job, job.width - 2, job.height - 2, job.width, job.height, 12);  // the last cell
      ASSERT_TRUE(sets_colours(renderer.render(job)));
      job.full = false;
      job.colours_kept = kept;
      paint(job, 0, 0, 2, 2, 12);  // the first cell, as the last
      const std::string bytes = renderer.render(job);
      ASSERT_FALSE(bytes.empty());
      EXPECT_EQ(sets_colours(bytes), !kept) << static_cast<int>(output) << " " << bytes;
    }
  }
}

TEST(RendererBytes, TwoColoursTheWayRoundThatSetsNone) {
  Renderer renderer(Output::truecolor, true, nullptr);
  Job job = black_job();
  renderer.render(job);
  job.full = false;
  job.colours_kept = true;
  // Two cells side by side, blue over green and green over blue.
  paint(job, 20, 10, 22, 11, 1);
  paint(job, 20, 11, 22, 12, 2);
  paint(job, 22, 10, 24, 11, 2);
  paint(job, 22, 11, 24, 12, 1);
  const std::string bytes = renderer.render(job);
  const std::size_t second = bytes.rfind("\xe2\x96");  // the second cell's symbol
  ASSERT_NE(second, std::string::npos) << bytes;
  const std::size_t first = bytes.rfind("\xe2\x96", second - 1);
  ASSERT_NE(first, std::string::npos) << bytes;
  EXPECT_EQ(second, first + 3) << "no colours set between the two: " << bytes;
}

}  // namespace
}  // namespace sixteen::terminal
