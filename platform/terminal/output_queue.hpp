// The bytes on their way to the terminal: appended at any time, written without blocking as
// far as the terminal takes them, the rest kept for the next flush. A terminal that is gone
// drops them.
#pragma once

#include <cstddef>
#include <string>

namespace sixteen::terminal {

class OutputQueue {
 public:
  explicit OutputQueue(int fd) : fd_(fd) {}

  int fd() const { return fd_; }
  std::string& bytes() { return out_; }
  void append(std::string_view bytes) { out_ += bytes; }
  bool drained() const { return out_.empty(); }
  // Writes what the terminal takes now.
  void flush();
  // Writes all, waiting for the terminal to take it.
  void drain();

 private:
  void send(long long deadline);

  int fd_;
  std::string out_;  // out_[0, sent_) are written
  std::size_t sent_ = 0;
};

}  // namespace sixteen::terminal
