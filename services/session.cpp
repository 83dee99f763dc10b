#include "session.hpp"

#include <algorithm>

#include "decimal.hpp"

namespace sixteen {

std::string format_real(Real value) { return shortest_text(value.stored()); }

std::string trace_line(const CallRecord& record) {
  std::string line = std::to_string(record.tick);
  line += ' ';
  line += record.service;
  line += record.arguments;
  if (record.result) line += " = " + format_real(*record.result);
  return line;
}

Session::Session(Ports ports, SessionOptions options)
    : ports_(ports),
      end_(ports.end != nullptr ? ports.end : &never_),
      cursor_row_(std::clamp(options.cursor_row, 1, text_mode().rows)),
      cursor_column_(std::clamp(options.cursor_column, 1, text_mode().columns)) {}

}  // namespace sixteen
