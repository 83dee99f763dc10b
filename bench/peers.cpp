#include "peers.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace sixteen::bench {

void add_peers(const std::string& workload, const ModeInfo& mode,
               const std::shared_ptr<const std::vector<Op>>& ops, std::int64_t items,
               const std::string& label) {
  for (const Peer& peer : peers) {
    const int width = mode.width, height = mode.height;
    auto open = peer.open;
    benchmark::RegisterBenchmark((workload + "/" + peer.variant).c_str(),
                                 [=](benchmark::State& state) {
                                   const std::unique_ptr<PeerScreen> screen = open(width, height);
                                   for (auto _ : state) {
                                     screen->replay(*ops);
                                     benchmark::ClobberMemory();
                                   }
                                   state.SetItemsProcessed(state.iterations() * items);
                                   state.SetLabel(label);
                                 })
        ->Unit(benchmark::kMicrosecond);
  }
}

void check_peers(const std::string& name, const Recording& recording) {
  std::string counts;
  for (const Peer& peer : peers) {
    const std::unique_ptr<PeerScreen> screen =
        peer.open(recording.mode->width, recording.mode->height);
    screen->replay(recording.ops);
    const std::vector<std::uint8_t> picture = screen->bytes();
    std::size_t differ = 0;
    for (std::size_t i = 0; i < recording.picture.size(); ++i)
      differ += picture[i] != recording.picture[i];
    counts += (counts.empty() ? "" : ", ") + std::string(peer.name) + " " + std::to_string(differ);
  }
  std::fprintf(stderr, "%-6s %6zu figures and clears: %s of %zu pixels\n", name.c_str(),
               recording.ops.size(), counts.c_str(), recording.picture.size());
}

}  // namespace sixteen::bench
