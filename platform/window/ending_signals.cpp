#include "ending_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

namespace sixteen::window {

namespace {

constexpr int held_signals[] = {SIGINT, SIGTERM, SIGHUP};
// Written by the watch's owner to end its thread; a signal is written as its number.
constexpr unsigned char no_signal = 0;

// What a handler can reach: the pipe's end it writes to, and what each signal did before.
std::atomic<int> write_end{-1};
struct sigaction before[NSIG];
bool held[NSIG];

void restore_handlers() {
  for (const int signal : held_signals)
    if (held[signal]) sigaction(signal, &before[signal], nullptr);
}

void on_signal(int signal) {
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(signal);
  if (write(write_end.load(), &byte, 1) != 1) {
    // No way to the watch: the signal does at once what it did before, once this returns.
    sigaction(signal, &before[signal], nullptr);
    raise(signal);
  }
  errno = saved_errno;
}

std::system_error system_error(const char* what) { return {errno, std::generic_category(), what}; }

}  // namespace

EndingSignals::EndingSignals(std::function<void()> finish) : finish_(std::move(finish)) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw system_error("pipe2");
  // A handler never waits on it.
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  read_end_ = ends[0];
  write_end = ends[1];
  try {
    thread_ = std::thread(&EndingSignals::watch, this);
  } catch (...) {
    close(ends[0]);
    close(ends[1]);
    write_end = -1;
    throw;
  }
  for (const int signal : held_signals) {
    held[signal] = false;
    if (sigaction(signal, nullptr, &before[signal]) != 0) continue;
    if (before[signal].sa_handler == SIG_IGN && !(before[signal].sa_flags & SA_SIGINFO)) continue;
    struct sigaction action {};
    action.sa_handler = on_signal;
    // The program's own waits go on as if nothing came: the watch ends it.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    held[signal] = sigaction(signal, &action, nullptr) == 0;
  }
}

EndingSignals::~EndingSignals() {
  restore_handlers();
  const unsigned char stop = no_signal;
  while (write(write_end.load(), &stop, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  // A handler that was running as the old ones came back wrote after the thread ended.
  fcntl(read_end_, F_SETFL, O_NONBLOCK);
  unsigned char byte = no_signal;
  while (read(read_end_, &byte, 1) == 1)
    if (byte != no_signal) raise(byte);
  close(read_end_);
  close(write_end.exchange(-1));
}

void EndingSignals::watch() {
  unsigned char byte = no_signal;
  for (;;) {
    const ssize_t n = read(read_end_, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1 || byte == no_signal) return;
    finish_();
    restore_handlers();
    raise(byte);
    return;
  }
}

}  // namespace sixteen::window
