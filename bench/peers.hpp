// The peers beside SDL2_gfx: the same figures drawn by Allegro 4 on an 8-bit memory bitmap and
// by libgd on a palette image of the 16 colours, one byte a pixel as our frame, no display.
// Each library draws with its own primitives; where it has none for a figure, a stand-in:
// libgd has no circle (its ellipse of equal radii) and neither library clears (Allegro fills the
// bitmap with colour 0, libgd fills a rectangle over the whole image).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "figures.hpp"
#include "runner.hpp"

namespace sixteen::bench {

class PeerScreen {
 public:
  virtual ~PeerScreen() = default;
  virtual void replay(const std::vector<Op>& ops) = 0;
  // The picture as palette indices, row after row.
  virtual std::vector<std::uint8_t> bytes() const = 0;
};

struct Peer {
  const char* variant;  // the benchmark's name ends in "/" and this
  const char* name;     // as people call it
  std::unique_ptr<PeerScreen> (*open)(int width, int height);
};

std::unique_ptr<PeerScreen> open_allegro4(int width, int height);
std::unique_ptr<PeerScreen> open_libgd(int width, int height);

inline const Peer peers[] = {
    {"allegro4", "Allegro 4", open_allegro4},
    {"libgd", "libgd", open_libgd},
};

// A variant for each peer: `ops` replayed on a screen of `mode`'s size.
std::vector<Variant> peer_variants(const ModeInfo& mode,
                                   const std::shared_ptr<const std::vector<Op>>& ops);

// Says on standard error how many pixels of each peer's picture of `name` differ from the
// services' picture.
void check_peers(const std::string& name, const Recording& recording);

}  // namespace sixteen::bench
