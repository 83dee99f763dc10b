// The names F12 and F9 save under: counted on within one second, never over a file there.
#include "platform/window/saving.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace sixteen::window {
namespace {

namespace fs = std::filesystem;

class InTemporaryDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/saving-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    back_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(back_);
    fs::remove_all(dir_);
  }
  fs::path dir_, back_;
};

std::string content(const std::string& name) {
  std::ifstream in(name);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(InTemporaryDirectory, NamesOfOneSecondCountOnAndLeaveFilesThere) {
  const std::time_t when = std::time(nullptr);
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
  const std::string base = std::string("face-") + stamp;
  std::ofstream(base + "-2.png") << "kept";  // one of another run, between two of this one

  std::string error;
  EXPECT_EQ(claim_name("face", when, "png", error), base + ".png");
  EXPECT_EQ(claim_name("face", when, "png", error), base + "-3.png");
  EXPECT_EQ(claim_name("face", when, "gif", error), base + ".gif");
  EXPECT_EQ(error, "");
  EXPECT_EQ(content(base + "-2.png"), "kept");
  EXPECT_EQ(fs::file_size(base + ".png"), 0u);
}

}  // namespace
}  // namespace sixteen::window
