// Every program of the registry (made from programs/programs.list) has its tests: a test suite
// named after it, as Rings for rings.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "programs/programs.hpp"

namespace {

TEST(Registry, EveryProgramHasATestSuite) {
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  ASSERT_EQ(sixteen::programs::all().size(), 12u);
  for (const sixteen::programs::Entry& entry : sixteen::programs::all()) {
    std::string suite(entry.name);
    suite[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(suite[0])));
    bool found = false;
    for (int i = 0; i < unit.total_test_suite_count(); ++i)
      found = found || suite == unit.GetTestSuite(i)->name();
    EXPECT_TRUE(found) << entry.name << " has no test suite " << suite;
    EXPECT_EQ(sixteen::programs::find(entry.name), &entry);
  }
  EXPECT_EQ(sixteen::programs::find("facee"), nullptr);
}

}  // namespace
