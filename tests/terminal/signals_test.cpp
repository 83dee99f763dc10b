// The alternate signal stack that a thread asks for: the handlers need it to run at all after
// the thread's own stack has overflowed.
#include "platform/terminal/signals.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

namespace sixteen::terminal {
namespace {

stack_t current_stack() {
  stack_t stack{};
  sigaltstack(nullptr, &stack);
  return stack;
}

TEST(PrepareThread, GivesAThreadWithoutOneItsOwnStack) {
  std::thread([] {
    // A sanitizer gives each thread one of its own; it is set aside for the test.
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    stack_t before{};
    ASSERT_EQ(sigaltstack(&off, &before), 0);

    signals::prepare_thread();
    const stack_t ours = current_stack();
    EXPECT_FALSE(ours.ss_flags & SS_DISABLE);
    EXPECT_GE(ours.ss_size, 64u * 1024);
    signals::prepare_thread();
    EXPECT_EQ(current_stack().ss_sp, ours.ss_sp) << "a second call made another";

    if (!(before.ss_flags & SS_DISABLE)) sigaltstack(&before, nullptr);
  }).join();
}

TEST(PrepareThread, KeepsAStackTheThreadHas) {
  std::thread([] {
    static char theirs[64 * 1024];
    stack_t stack{};
    stack.ss_sp = theirs;
    stack.ss_size = sizeof theirs;
    stack_t before{};
    ASSERT_EQ(sigaltstack(&stack, &before), 0);

    signals::prepare_thread();
    EXPECT_EQ(current_stack().ss_sp, static_cast<void*>(theirs));

    if (!(before.ss_flags & SS_DISABLE)) {
      sigaltstack(&before, nullptr);
    } else {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
    }
  }).join();
}

}  // namespace
}  // namespace sixteen::terminal
