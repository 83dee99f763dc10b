/*
 * Runs the same figures through each library in the peers table, once for timing and once for
 * comparison. The variants replay a shared list of ops in a loop, while the check replays a
 * recording once and counts the bytes that differ from the services' picture.
 */
#include "peers.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace sixteen::bench {

std::vector<Variant> peer_variants(const ModeInfo& mode,
                                   const std::shared_ptr<const std::vector<Op>>& ops) {
  std::vector<Variant> out;
  for (const Peer& peer : peers) {
    const int width = mode.width, height = mode.height;
    auto open = peer.open;
    out.push_back({peer.variant, [=] {
                     // The screen is opened when the variant is called, not when the list is
                     // built. The batch shares ownership of screen and ops, so both live as long
                     // as it does.
                     std::shared_ptr<PeerScreen> screen = open(width, height);
                     return Batch([screen, ops](std::int64_t iterations) {
                       for (std::int64_t i = 0; i < iterations; ++i) {
                         screen->replay(*ops);
                         // Makes the compiler treat the pixels as read, so the drawing cannot be
                         // optimised away.
                         benchmark::ClobberMemory();
                       }
                     });
                   }});
  }
  return out;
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
