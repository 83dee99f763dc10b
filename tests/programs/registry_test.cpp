// The registry, made from programs/programs.list: each program has tests of its own, and the
// list's keys to its end do end it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "programs/programs.hpp"
#include "tests/harness.hpp"

namespace sixteen {
namespace {

using sixteen::testing::Harness;

// A program's tests are tests/programs/NAME_test.cpp, a test suite named after it: Rings for
// rings. A program added to the list without them is named here first.
TEST(Registry, EveryProgramHasItsOwnTests) {
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  for (const programs::Entry& entry : programs::all()) {
    std::string suite(entry.name);
    suite[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(suite[0])));
    bool found = false;
    for (int i = 0; i < unit.total_test_suite_count(); ++i)
      found = found || suite == unit.GetTestSuite(i)->name();
    EXPECT_TRUE(found) << "the program " << entry.name << " has no tests: add tests/programs/"
                       << entry.name << "_test.cpp with a test suite " << suite << " (TEST("
                       << suite << ", ...))";
    EXPECT_EQ(programs::find(entry.name), &entry);
  }
  EXPECT_EQ(programs::find("facee"), nullptr);
}

// A keyboard's keys, passed on, telling whether the program asked past them.
struct WatchedKeyboard : Keyboard {
  explicit WatchedKeyboard(Keyboard& scripted) : keys(scripted) {}
  Key next_key() override {
    const Key key = keys.next_key();
    asked_past = asked_past || key.kind == KeyKind::end_of_input;
    return key;
  }
  Keyboard& keys;
  bool asked_past = false;
};

// The gallery, the memory check and the web build's comparison run each program with these
// keys, at any start tick (guess's number comes from the clock).
TEST(Registry, KeysToTheEndEndEachProgram) {
  for (const programs::Entry& entry : programs::all()) {
    for (const std::uint32_t tick : {0u, 654321u}) {
      SCOPED_TRACE(std::string(entry.name) + " at tick " + std::to_string(tick));
      Harness h(entry.to_end, tick);
      WatchedKeyboard keyboard(h.keyboard);
      Session session({h.display, keyboard, h.clock, h.speaker});
      EXPECT_EQ(run_program(entry.routine, session, entry.name, h.errors), 0);
      EXPECT_EQ(h.errors.str(), "");
      EXPECT_FALSE(keyboard.asked_past) << "its keys ran out before its end";
    }
  }
}

}  // namespace
}  // namespace sixteen
