// The one module of all the programs for the page: the page calls sixteen_run with the name
// it was given, and hears of the end through its `ended` member.
#include <emscripten.h>

#include <optional>
#include <string>

#include "platform/web/browser.hpp"
#include "programs/programs.hpp"
#include "services/run.hpp"

EM_JS(void, page_ended, (int status, const char* message, int restored),
      { Module.sixteen.ended(status, UTF8ToString(message), restored); });

// start_tick below 0: ticks from the time of day. Returns the program's status; 2 when there is
// no program of that name.
extern "C" EMSCRIPTEN_KEEPALIVE int sixteen_run(const char* name, double start_tick) {
  using namespace sixteen;
  const programs::Entry* entry = programs::find(name);
  if (entry == nullptr) {
    std::string message = std::string("there is no program named ") + name + "; the programs are:";
    for (const programs::Entry& e : programs::all()) message.append(" ").append(e.name);
    page_ended(2, message.c_str(), 0);
    return 2;
  }
  EndRequest end;
  std::optional<std::uint32_t> start;
  if (start_tick >= 0) start = static_cast<std::uint32_t>(start_tick);
  web::Browser browser(end, start);
  Session session({browser, browser, browser, browser, &end});
  std::string message;
  const int status = run_program(entry->routine, session, entry->name, message);
  page_ended(status, message.c_str(), browser.picture_left() ? 1 : 0);
  return status;
}
