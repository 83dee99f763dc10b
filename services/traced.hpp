// Reports one service call to the session's observer, if it has one. Internal to the services.
//
// Unobserved, a call costs a count and one test: the record and its argument text are built
// out of line, only for an observer, and the text only for one that wants it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/cp866.hpp"
#include "session.hpp"

namespace sixteen {

class Session::Traced {
 public:
  template <class... Arguments>
  Traced(Session& session, std::string_view service, const Arguments&... arguments)
      : session_(session) {
    ++session.calls_;
    if (session.observer_ != nullptr) [[unlikely]]
      begin(service, arguments...);
  }
  Traced(const Traced&) = delete;
  Traced& operator=(const Traced&) = delete;
  ~Traced() {
    if (record_) [[unlikely]]
      session_.observer_->call_ended(*record_);
  }

  Real returns(Real value) {
    if (record_) [[unlikely]]
      record_->result = value;
    return value;
  }

 private:
  // The arguments by value: taken by reference they would be stored on every call's way in.
  template <class... Arguments>
  [[gnu::noinline, gnu::cold]] void begin(std::string_view service, Arguments... arguments) {
    session_.observer_->call_begins(session_.calls_, session_);
    record_.emplace(CallRecord{session_.ports_.clock.ticks(), service, {}, {}});
    if (session_.observer_wants_arguments_) (append(arguments), ...);
  }
  void append(Real value) { record_->arguments += ' ' + format_real(value); }
  void append(const std::optional<Real>& value) {
    record_->arguments += value ? ' ' + format_real(*value) : std::string(" -");
  }
  void append(std::string_view text) {
    std::string& out = record_->arguments;
    out += " \"";
    for (char c : cp866_to_utf8(text)) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }

  Session& session_;
  std::optional<CallRecord> record_;
};

}  // namespace sixteen
