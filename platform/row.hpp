// A row of one of the machine's tables of back ends (platform/machine.cpp): the consoles, the
// graphics outputs and the speakers, each tried in the order of its table.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace sixteen::machine {

// Why a back end cannot run here.
struct Refusal {
  std::string reason;  // for an error: "no display"
  std::string told;    // as a notice says it: "no window could be opened (no display)"
  // Needs no word when a later back end does the work (nothing asked for this one).
  bool quiet = false;
};

struct Unchosen {};  // what a table whose rows no setting names has in their place

template <class Opened, class Request, class Chosen = Unchosen>
struct Row {
  using Opening = std::unique_ptr<Opened>;
  std::string_view name;
  std::string_view description;
  // Nothing, with the refusal, when it cannot run here.
  Opening (*open)(const Request&, Refusal&) = nullptr;
  // Checks the back end's variables of the environment at start, before anything opens: false,
  // with the one line to say, for a value it does not know. Null when it reads none.
  bool (*settings)(std::string& error) = nullptr;
  // The last row, which never refuses: what is left when none before it can run.
  bool fallback = false;
  [[no_unique_address]] Chosen when_chosen{};
};

}  // namespace sixteen::machine
