// Reports one service call to the session's observer, if it has one. Internal to the services.
#pragma once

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
    if (session.observer_ == nullptr) return;
    session.observer_->call_begins(session.calls_, session);
    observed_ = true;
    record_ = {session.ports_.clock.ticks(), service, {}, {}};
    (append(arguments), ...);
  }
  Traced(const Traced&) = delete;
  Traced& operator=(const Traced&) = delete;
  ~Traced() {
    if (observed_) session_.observer_->call_ended(record_);
  }

  Real returns(Real value) {
    record_.result = value;
    return value;
  }

 private:
  void append(Real value) { record_.arguments += ' ' + format_real(value); }
  void append(const std::optional<Real>& value) {
    record_.arguments += value ? ' ' + format_real(*value) : std::string(" -");
  }
  void append(std::string_view text) {
    record_.arguments += " \"";
    for (char c : cp866_to_utf8(text)) {
      if (c == '"' || c == '\\') record_.arguments += '\\';
      record_.arguments += c;
    }
    record_.arguments += '"';
  }

  Session& session_;
  bool observed_ = false;
  CallRecord record_{};
};

}  // namespace sixteen
