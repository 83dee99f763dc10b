// The rendering thread.
#include "render_thread.hpp"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "chafa_library.hpp"
#include "platform/host/io.hpp"
#include "signals.hpp"

namespace sixteen::terminal {

namespace {

std::atomic<void (*)()> test_hook{nullptr};

}  // namespace

void RenderThread::set_test_hook(void (*hook)()) { test_hook = hook; }

RenderThread::RenderThread(Output output, bool unicode, ChafaTermInfo* term_info)
    : renderer_(output, unicode, term_info), ready_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  // Chafa on this thread alone, so that the limit on rendering time bounds the processor
  // time too (its pool of threads took four fifths of a core for bars in sixels).
  chafa::loaded().chafa_set_n_threads(1);
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  thread_ = std::thread([this] {
    // A fault of its own must still reach the handler that restores the terminal: a blocked
    // fault signal kills the process without it, and an overflow needs a stack to run it on.
    signals::prepare_thread();
    sigset_t faults;
    sigemptyset(&faults);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
      sigaddset(&faults, signal);
    pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
    run();
  });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

RenderThread::~RenderThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  if (ready_fd_ >= 0) close(ready_fd_);
}

void RenderThread::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    job_ = std::move(job);
    has_job_ = true;
  }
  wake_.notify_one();
}

bool RenderThread::take(std::string& out) {
  std::lock_guard lock(mutex_);
  if (!has_result_) return false;
  out += result_;
  result_.clear();
  has_result_ = false;
  unsigned char count[sizeof(std::uint64_t)];
  host::read_some(ready_fd_, count, host::no_wait);
  return true;
}

void RenderThread::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return has_job_ || stopping_; });
    if (stopping_) return;
    Job job = std::move(job_);
    has_job_ = false;
    lock.unlock();
    if (auto* hook = test_hook.load()) hook();
    std::string bytes = renderer_.render(job);
    lock.lock();
    result_ = std::move(bytes);
    has_result_ = true;
    const std::uint64_t one = 1;
    host::write_all(ready_fd_, {reinterpret_cast<const char*>(&one), sizeof one}, host::no_wait);
  }
}

}  // namespace sixteen::terminal
