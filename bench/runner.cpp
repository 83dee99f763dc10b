/*
 * Runs workload variants and turns their times into ratios, either by handing them to Google
 * Benchmark or by timing them here in rounds. In rounds, a variant's batch is made and sized once
 * per workload, then the same batch and size serve all the rounds. The times become seconds per
 * iteration, and these feed both the printed ratios and the JSON report. A broken margin does not
 * stop the run: its message is kept until the remaining workloads are timed and the report is
 * written.
 */
#include "runner.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>

namespace sixteen::bench {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_of(const Batch& batch, std::int64_t iterations) {
  const auto begin = Clock::now();
  batch(iterations);
  return std::chrono::duration<double>(Clock::now() - begin).count();
}

// Iterations enough for a batch to take `target` seconds; the first batches warm the caches.
std::int64_t calibrate(const Batch& batch, double target) {
  std::int64_t n = 1;
  for (;;) {
    const double t = seconds_of(batch, n);
    if (t >= target) return n;
    // A reading of zero gives no rate to scale by, so the size grows tenfold instead.
    const double scale = t > 0 ? 1.25 * target / t : 10;
    // Aims a quarter past the target: if 1 iteration takes 2 us of a wanted 100, the scale is 62.5
    // and n becomes 62. Near the target the scale alone could stall, as 1 * 1.39 truncates back to
    // 1, so n at least doubles.
    n = std::max<std::int64_t>(2 * n, static_cast<std::int64_t>(static_cast<double>(n) * scale));
  }
}

// Takes a copy because sorting would break the round order that the ratios rely on. The list must
// not be empty. An even count averages the middle two: 1, 2, 4, 9 gives 3.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool is_limit(const std::string& variant) { return variant == "limit" || variant == "fair_limit"; }

}  // namespace

void register_benchmarks(const std::vector<Workload>& workloads) {
  for (const Workload& w : workloads)
    for (const Variant& v : w.variants) {
      // Name parts are captured by value, since the body runs only later, when the benchmarks are
      // started.
      benchmark::RegisterBenchmark((w.name + "/" + v.name).c_str(), [make = v.make, items = w.items,
                                                                     label = w.label](
                                                                        benchmark::State& state) {
        // Made before the state loop, where the library's timing begins, so the setup stays out of
        // the result.
        const Batch batch = make();
        for (auto _ : state) batch(1);
        state.SetItemsProcessed(state.iterations() * items);
        state.SetLabel(label);
      })->Unit(benchmark::kMicrosecond);
    }
}

int run_rounds(const std::vector<Workload>& workloads, const Rounds& options) {
  // The search matches anywhere in a name, so "line" picks "draw_line short"; a malformed pattern
  // throws std::regex_error.
  const std::regex only(options.only.empty() ? ".*" : options.only);
  std::string json = "{\"rounds\": " + std::to_string(options.rounds) +
                     ", \"margin\": " + std::to_string(options.margin) + ", \"workloads\": [";
  std::vector<std::string> failures;
  bool first_workload = true;
  for (const Workload& w : workloads) {
    if (!std::regex_search(w.name, only)) continue;
    std::vector<const Variant*> variants;
    for (const Variant& v : w.variants)
      if (options.peers || v.name == "sixteen" || is_limit(v.name)) variants.push_back(&v);
    std::vector<Batch> batches;
    std::vector<std::int64_t> sizes;
    for (const Variant* v : variants) {
      batches.push_back(v->make());
      sizes.push_back(calibrate(batches.back(), options.batch_seconds));
    }
    // Seconds an iteration, a round a column. In a round sixteen and its limits take turns
    // over a few slices, in turn one or the other first, and each keeps its fastest slice: a
    // slice the scheduler cut into comes out slower, never faster. Then the peers, once each.
    std::vector<std::size_t> ours, theirs;
    for (std::size_t i = 0; i < variants.size(); ++i)
      (variants[i]->name == "sixteen" || is_limit(variants[i]->name) ? ours : theirs).push_back(i);
    std::vector<std::vector<double>> times(variants.size());
    for (int round = 0; round < options.rounds; ++round) {
      // A start value that any real slice undercuts.
      std::vector<double> fastest(variants.size(), 1e300);
      for (int slice = 0; slice < options.slices; ++slice) {
        std::reverse(ours.begin(), ours.end());
        for (const std::size_t i : ours)
          fastest[i] = std::min(fastest[i], seconds_of(batches[i], sizes[i]));
      }
      for (const std::size_t i : theirs) fastest[i] = seconds_of(batches[i], sizes[i]);
      // Batch sizes differ between variants, so only time per iteration can be compared.
      for (std::size_t i = 0; i < variants.size(); ++i)
        times[i].push_back(fastest[i] / static_cast<double>(sizes[i]));
    }
    // Points into times, which must not grow from here on.
    std::map<std::string, const std::vector<double>*> by_name;
    for (std::size_t i = 0; i < variants.size(); ++i) by_name[variants[i]->name] = &times[i];

    std::printf("%-26s", w.name.c_str());
    for (std::size_t i = 0; i < variants.size(); ++i) {
      const std::string& name = variants[i]->name;
      std::printf("  %s %.2f us", name.c_str(), 1e6 * median(times[i]));
      if (name == "sixteen" || is_limit(name)) continue;
      std::vector<double> ratios;
      ratios.reserve(static_cast<std::size_t>(options.rounds));
      // A workload with peers must have a variant named "limit", or at() throws.
      const auto& limit = *by_name.at("limit");
      // Divides within a round before taking the median, so a slowdown that hits both cancels:
      // 10/5 and 30/15 are both 2.
      for (int r = 0; r < options.rounds; ++r) ratios.push_back(times[i][r] / limit[r]);
      std::printf(" (%.2fx)", median(ratios));
    }
    for (const char* bound : {"limit", "fair_limit"}) {
      if (!by_name.count(bound) || !by_name.count("sixteen")) continue;
      std::vector<double> ratios;
      ratios.reserve(static_cast<std::size_t>(options.rounds));
      for (int r = 0; r < options.rounds; ++r)
        ratios.push_back((*by_name["sixteen"])[r] / (*by_name[bound])[r]);
      const double m = median(ratios);
      const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
      std::printf("  sixteen/%s %.2f (%.2f-%.2f)", bound, m, *low, *high);
      // Judged by the median, so one odd round does not fail the run. With a margin of 0.05, 0.94
      // fails and 0.96 passes.
      if (m < 1 - options.margin) {
        char message[256];
        std::snprintf(message, sizeof message,
                      "%s: sixteen took %.2f of the time of its %s (rounds %.2f-%.2f), beyond "
                      "the margin of %.0f %%: the limit is no bound",
                      w.name.c_str(), m, bound, *low, *high, 100 * options.margin);
        failures.push_back(message);
      }
    }
    std::printf("\n");
    std::fflush(stdout);

    // The flag, not the loop's position, decides the comma, because the filter may skip the first
    // workloads.
    json += std::string(first_workload ? "" : ",") + "\n  {\"name\": " + quoted(w.name) +
            ", \"label\": " + quoted(w.label) + ", \"times\": {";
    first_workload = false;
    for (std::size_t i = 0; i < variants.size(); ++i) {
      json += std::string(i ? ", " : "") + quoted(variants[i]->name) + ": [";
      for (std::size_t r = 0; r < times[i].size(); ++r) {
        char number[32];
        // The report's times are microseconds per iteration, in round order, to six significant
        // digits.
        std::snprintf(number, sizeof number, "%s%.6g", r ? ", " : "", 1e6 * times[i][r]);
        json += number;
      }
      json += "]";
    }
    json += "}}";
  }
  json += "\n]}\n";
  if (!options.out.empty()) {
    std::ofstream out(options.out);
    out << json;
    if (!out) {
      std::fprintf(stderr, "sixteen_bench: cannot write %s\n", options.out.c_str());
      return 1;
    }
  }
  for (const std::string& failure : failures)
    std::fprintf(stderr, "sixteen_bench: %s\n", failure.c_str());
  return failures.empty() ? 0 : 1;
}

}  // namespace sixteen::bench
