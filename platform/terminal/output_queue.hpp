// The bytes on their way to the terminal: appended at any time, written without blocking as far
// as the terminal takes them, the rest kept for the next flush. They go through a description of
// the terminal of their own, set not to block, so that the one shared with the shell stays as it
// was: the terminal opened again by its name, else as the controlling terminal, which whoever
// runs the program may open when the name belongs to another user. Only when neither opens are
// they written to the shared one, at the terminal's pace. A terminal that is gone drops them.
//
// The way back is bounded: what a terminal has not taken within a short time it has stopped
// reading, so it is thrown away, from the queue and from the terminal's own buffer (as the
// signal handlers do), and the way back goes out alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sixteen::terminal {

class OutputQueue {
 public:
  explicit OutputQueue(int fd);
  ~OutputQueue();
  OutputQueue(const OutputQueue&) = delete;
  OutputQueue& operator=(const OutputQueue&) = delete;

  // The descriptor written: the terminal's own, or the one it was given.
  int fd() const { return out_fd_; }
  std::string& bytes() { return out_; }
  void append(std::string_view bytes) { out_ += bytes; }
  bool drained() const { return out_.empty(); }
  // Writes what the terminal takes now.
  void flush();
  // Throws away what is not written.
  void drop();
  // Writes `way_back` after what is queued, waiting for the terminal to take it: when it has not
  // within a short time, throws away what it never took and writes `way_back` alone, waiting a
  // little more. Whether it all went out; a few hundred ms at most, unless no description of
  // its own opened.
  bool finish(std::string_view way_back);

 private:
  void send(long long deadline);

  int fd_;
  int out_fd_;
  std::string out_;  // out_[0, sent_) are written
  std::size_t sent_ = 0;
  bool stalled_ = false;  // the way back did not go out even alone
};

}  // namespace sixteen::terminal
