// A signal stack for the thread that makes one, while it lives: a fault handler (SA_ONSTACK)
// then runs even when the fault is the thread's own stack overflowing. The alternate stack is
// a thread's own, so every thread the program starts makes one at its start. One that is there
// already (a sanitizer's) is kept.
#pragma once

#include <signal.h>

#include <cstddef>
#include <memory>

namespace sixteen::terminal {

class SignalStack {
 public:
  SignalStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
    memory_ = std::make_unique<char[]>(size);
    stack_t ours{};
    ours.ss_sp = memory_.get();
    ours.ss_size = size;
    if (sigaltstack(&ours, nullptr) != 0) memory_.reset();
  }
  ~SignalStack() {
    if (memory_ == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
  }
  SignalStack(const SignalStack&) = delete;
  SignalStack& operator=(const SignalStack&) = delete;

 private:
  static constexpr std::size_t size = 64 * 1024;
  std::unique_ptr<char[]> memory_;
};

}  // namespace sixteen::terminal
