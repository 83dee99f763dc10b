// Each workload done by several variants (sixteen, its limit, the peers), timed two ways: by
// Google Benchmark, one benchmark a variant ("WORKLOAD/VARIANT"), or in rounds, where every
// round times the variants of a workload one right after the other, so that a ratio is taken
// between times measured within moments of each other rather than across the whole run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sixteen::bench {

// Does the variant's work `iterations` times over.
using Batch = std::function<void(std::int64_t iterations)>;

struct Variant {
  std::string name;             // "sixteen", "limit", "fair_limit", "sdl2_gfx", ...
  std::function<Batch()> make;  // sets up a session or a frame; nothing of it is timed
};

struct Workload {
  std::string name, label;
  std::int64_t items;
  std::vector<Variant> variants;
};

void register_benchmarks(const std::vector<Workload>& workloads);

struct Rounds {
  int rounds = 15;
  double batch_seconds = 0.0001;  // a batch of iterations takes at least this
  int slices = 20;                // batches of sixteen and of each limit in a round
  std::string only;               // a regular expression the workload's name must match
  bool peers = true;
  // sixteen may come out faster than a limit by this much before the run fails: a bound that
  // is the same work as the services (a clear, a fill of the screen) sits at 1.00 with ratios
  // that move a few per cent from round to round.
  double margin = 0.05;
  std::string out;  // a JSON report of every round's times, if not empty
};

// Runs the workloads in rounds and prints each ratio to the limit with its spread. Returns 1
// (after saying which) if sixteen came out faster than a limit by more than the margin.
int run_rounds(const std::vector<Workload>& workloads, const Rounds& rounds);

}  // namespace sixteen::bench
