// A stand-in for the services, so that slider's own routine can run its millions of frames in
// seconds: every service is free, and the frames and runs are counted.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "services/real.hpp"

namespace sixteen {

struct Finished {};

class Session {
 public:
  explicit Session(Real start) : start_(start) {}
  void set_screen_mode(Real) {}
  void clear_screen() {}
  void draw_line(Real, Real, Real, Real, std::optional<Real> = std::nullopt) {}
  void fill_box(Real, Real top, Real, Real, std::optional<Real> = std::nullopt) {
    ++frames;
    if (top == 0) ++runs;
  }
  void pause(Real) {}
  Real input_number(std::string_view prompt) {
    if (prompt == "exit") throw Finished{};
    return start_;
  }
  [[noreturn]] void end_program() { throw Finished{}; }

  std::uint64_t frames = 0, runs = 0;

 private:
  Real start_;
};

}  // namespace sixteen
