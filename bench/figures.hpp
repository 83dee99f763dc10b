// The workloads of the benchmarks as whole-pixel figures: what a program asked the services to
// draw, recorded from one run of it, so that the plain loops and SDL2_gfx draw the very same
// figures at the very same places.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "services/session.hpp"

namespace sixteen::bench {

enum class Figure : std::uint8_t { pixel, line, box, fill, ellipse, clear };

// Coordinates as the services round them: x1 y1 x2 y2 for a line or box, x y for a pixel,
// centre x y and radii rx ry for an ellipse (the mode's aspect applied).
struct Op {
  Figure figure;
  int a, b, c, d;
  std::uint8_t colour;
};

// A drawing call as the services receive it: x1 y1 x2 y2, x y, or centre x y and radius.
struct Call {
  Figure figure;
  Real a, b, c, d;
  std::optional<Real> colour;
};

// The figure `call` draws in `mode`, in whole pixels.
Op to_op(const ModeInfo& mode, const Call& call);
std::vector<Op> to_ops(const ModeInfo& mode, const std::vector<Call>& calls);
// Makes the drawing calls on `session`.
void replay(Session& session, const std::vector<Call>& calls);

struct Recording {
  const ModeInfo* mode = nullptr;
  std::vector<Call> calls;            // from set_screen_mode to the last drawing call
  std::vector<Op> ops;                // the same as figures
  std::vector<std::uint8_t> picture;  // the services' frame right after that call
  std::uint64_t service_calls = 0;    // in the whole run
};

// The tick every program run of the benchmarks starts at, so that rings and rays always draw
// the same figures: 12:00 noon.
inline constexpr std::uint32_t start_tick = 786520;

// Runs `program` once on the in-memory back end (keys: Enter) and records its drawing.
Recording record(std::string_view program);

}  // namespace sixteen::bench
