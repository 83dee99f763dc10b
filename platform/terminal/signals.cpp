#include "signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>

namespace sixteen::terminal::signals {

namespace {

// The one process-wide record: a signal handler can reach nothing else.
struct Guarded {
  int fd = -1;
  int output_fd = -1;
  termios saved{};
  termios raw{};
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t mid_line = 0;
  volatile sig_atomic_t alternate = 0;
  volatile sig_atomic_t resumes = 0;
  volatile sig_atomic_t resizes = 0;
  char way_back[64] = {};
  volatile sig_atomic_t way_back_size = 0;
  struct sigaction before[NSIG] {};  // what each signal did before our handler
};
Guarded guarded;

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};
// Signals that end the program by default, after the terminal is restored: the crash signals
// go on to what handled them before (the default, or a sanitizer's report)...
constexpr int crash_signals[] = {SIGQUIT, SIGILL, SIGTRAP, SIGABRT,
                                 SIGBUS,  SIGFPE, SIGSEGV, SIGSYS};
// ...the others, and SIGRTMIN to SIGRTMAX, are taken only while nothing else handles them.
constexpr int other_fatal_signals[] = {
    SIGXCPU,   SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPIPE, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// How long a handler waits for the terminal to take its few bytes: plenty for one that reads,
// and short enough that one that has stopped reading does not keep the program from ending.
constexpr long long write_bound_ns = 100'000'000;

long long now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// Writes what the terminal takes before `deadline` (monotonic ns), never waiting past it; true
// when all went out. The descriptor is shared with the program's own writes, so it is
// non-blocking only meanwhile.
bool write_bounded(const char* text, std::size_t size, long long deadline) {
  const int fd = guarded.output_fd;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  while (size > 0) {
    const ssize_t n = ::write(fd, text, size);
    if (n > 0) {
      text += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const long long left = deadline - now_ns();
    if (n == 0 || errno != EAGAIN || left <= 0) break;
    pollfd writable{fd, POLLOUT, 0};
    poll(&writable, 1, static_cast<int>((left + 999'999) / 1'000'000));
  }
  if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags);
  return size == 0;
}

// CAN ends a control sequence that was cut short, ST a string (an image's data); then the
// attributes, the cursor and the main screen come back.
constexpr char leave_alternate[] = "\x18\x1b\\\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr char enter_alternate[] = "\x1b[?1049h\x1b[?25l";

// The settings first: they never wait for the terminal, and matter most.
void restore_terminal() {
  const int saved_errno = errno;
  if (guarded.active) tcsetattr(guarded.fd, TCSANOW, &guarded.saved);
  if (guarded.output_fd >= 0) {
    if (guarded.alternate &&
        !write_bounded(leave_alternate, sizeof leave_alternate - 1, now_ns() + write_bound_ns)) {
      // A terminal that has stopped reading would come back to a picture and a hidden cursor
      // for good: what it has not taken of the picture is dropped, to make room for the way
      // back, and the CAN ends a sequence cut short.
      tcflush(guarded.output_fd, TCOFLUSH);
      write_bounded(leave_alternate, sizeof leave_alternate - 1, now_ns() + write_bound_ns);
    }
    if (guarded.way_back_size > 0) {
      write_bounded(guarded.way_back, static_cast<std::size_t>(guarded.way_back_size),
                    now_ns() + write_bound_ns);
      guarded.way_back_size = 0;
      guarded.mid_line = 0;
    }
    if (guarded.mid_line) {
      write_bounded("\r\n", 2, now_ns() + write_bound_ns);
      guarded.mid_line = 0;
    }
  }
  errno = saved_errno;
}

void on_ending_signal(int signal) {
  restore_terminal();
  _exit(128 + signal);
}

void on_fatal_signal(int signal, siginfo_t* info, void*) {
  const int saved_errno = errno;
  restore_terminal();
  guarded.active = 0;
  sigaction(signal, &guarded.before[signal], nullptr);
  // A fault comes back by itself when the faulting instruction runs again on return; any other
  // signal is raised again, and stays pending until this handler returns.
  const bool fault =
      (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL) &&
      info != nullptr && info->si_code > 0;
  if (!fault) raise(signal);
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  if (guarded.active) {
    tcsetattr(guarded.fd, TCSANOW, &guarded.raw);
    if (guarded.alternate && guarded.output_fd >= 0)
      write_bounded(enter_alternate, sizeof enter_alternate - 1, now_ns() + write_bound_ns);
    guarded.resumes = guarded.resumes + 1;
  }
  errno = saved_errno;
}

void on_stop(int signal) {
  const int saved_errno = errno;
  restore_terminal();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(signal, &stop, &ours);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal);  // stops here until continued
  sigaction(signal, &ours, nullptr);
  on_continue(SIGCONT);
  errno = saved_errno;
}

void on_resize(int) { guarded.resizes = guarded.resizes + 1; }

// Installs `handler` for `signal` unless the program was started with the signal ignored.
void install(int signal, void (*handler)(int), int flags = 0) {
  struct sigaction before {};
  sigaction(signal, nullptr, &before);
  if (before.sa_handler == SIG_IGN && !(before.sa_flags & SA_SIGINFO)) return;
  guarded.before[signal] = before;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// An alternate stack for the calling thread, so that the handlers also run when its stack has
// overflowed; kept when one is there already (a sanitizer's, say).
void ensure_alternate_stack(void* memory, std::size_t size) {
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  stack_t ours{};
  ours.ss_sp = memory;
  ours.ss_size = size;
  sigaltstack(&ours, nullptr);
}

constexpr std::size_t alternate_stack_size = 64 * 1024;

// A thread's own alternate stack, unmapped when the thread ends; switched off first, or the
// next signal on the thread would land in memory that is gone.
struct ThreadStack {
  void* memory = MAP_FAILED;
  ~ThreadStack() {
    if (memory == MAP_FAILED) return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      if (sigaltstack(&off, nullptr) != 0) return;  // on it right now: leave it be
    }
    munmap(memory, alternate_stack_size);
  }
};

}  // namespace

void install_ending_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal : ending_signals) install(signal, on_ending_signal);
}

void guard_terminal(int fd, const termios& saved, const termios& raw) {
  install_ending_handlers();
  guarded.fd = fd;
  guarded.saved = saved;
  guarded.raw = raw;
  guarded.active = 1;
  static char main_stack[alternate_stack_size];
  ensure_alternate_stack(main_stack, sizeof main_stack);
  auto fatal = [](int signal, bool only_by_default) {
    struct sigaction before {};
    sigaction(signal, nullptr, &before);
    const bool handled = before.sa_flags & SA_SIGINFO || before.sa_handler != SIG_DFL;
    if (before.sa_handler == SIG_IGN && !(before.sa_flags & SA_SIGINFO)) return;
    if (only_by_default && handled) return;
    guarded.before[signal] = before;
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    // An int of flags, though the C library gives SA_RESETHAND, its top bit, as unsigned.
    action.sa_flags = static_cast<int>(SA_SIGINFO | SA_ONSTACK | SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  };
  for (int signal : crash_signals) fatal(signal, false);
  for (int signal : other_fatal_signals) fatal(signal, true);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) fatal(signal, true);
  install(SIGTSTP, on_stop);
  install(SIGCONT, on_continue, SA_RESTART);
  install(SIGWINCH, on_resize, SA_RESTART);
}

void prepare_thread() {
  thread_local ThreadStack stack;
  if (stack.memory != MAP_FAILED) return;
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  stack.memory = mmap(nullptr, alternate_stack_size, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack.memory != MAP_FAILED) ensure_alternate_stack(stack.memory, alternate_stack_size);
}

void release_terminal() { guarded.active = 0; }

void watch_output(int fd) { guarded.output_fd = fd; }

void set_mid_line(bool mid_line) { guarded.mid_line = mid_line ? 1 : 0; }

void set_way_back(const char* way_back) {
  guarded.way_back_size = 0;  // a handler meanwhile finds none rather than half of one
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const std::size_t size = std::min(std::strlen(way_back), sizeof guarded.way_back - 1);
  std::memcpy(guarded.way_back, way_back, size);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  guarded.way_back_size = static_cast<sig_atomic_t>(size);
}

unsigned resume_count() { return static_cast<unsigned>(guarded.resumes); }

unsigned resize_count() { return static_cast<unsigned>(guarded.resizes); }

void set_alternate_screen(bool on) { guarded.alternate = on ? 1 : 0; }

}  // namespace sixteen::terminal::signals
