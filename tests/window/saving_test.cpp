// The names F12 and F9 save under: counted on within one second, never over a file there; a
// recording's claimed as it starts, and the recording written when an ending signal comes.
#include "platform/window/saving.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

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

std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path().filename());
  return found;
}

const std::vector<std::uint8_t> frame(640 * 480, 1);

TEST_F(InTemporaryDirectory, ARecordingIsClaimedAsItStarts) {
  Saving saving("face");
  ASSERT_TRUE(saving.start(frame, 640, 480, 0));
  const auto claimed = files_in(dir_);
  ASSERT_EQ(claimed.size(), 1u);
  EXPECT_EQ(claimed[0].extension(), ".gif");
  testing::internal::CaptureStderr();
  saving.stop(1'000'000'000);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "face: saved " + claimed[0].string() + "\n");
  EXPECT_EQ(files_in(dir_), claimed);
  EXPECT_EQ(content(claimed[0]).substr(0, 6), "GIF89a");

  // Nowhere to claim it: said at once, and nothing recorded.
  fs::create_directory("gone");
  fs::current_path("gone");
  fs::remove(dir_ / "gone");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(saving.start(frame, 640, 480, 0));
  EXPECT_FALSE(saving.recording());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::regex_match(
      said, std::regex("face: cannot save face-.*\\.gif: No such file or directory\n")))
      << said;
}

// The signal ends the program as it would have, once the recording is written whole.
TEST_F(InTemporaryDirectory, AnEndingSignalWritesTheRecordingFirst) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    EXPECT_EXIT(
        {
          Saving saving("face");
          saving.start(frame, 640, 480, 0);
          raise(signal);
          for (;;) pause();
        },
        testing::KilledBySignal(signal), "^face: saved face-.*\\.gif\n$");
    const auto written = files_in(dir_);
    ASSERT_EQ(written.size(), 1u);
    const std::string gif = content(written[0]);
    EXPECT_EQ(gif.substr(0, 6), "GIF89a");
    EXPECT_EQ(gif.back(), ';');  // its trailer: the file is whole
    fs::remove(written[0]);
  }
}

}  // namespace
}  // namespace sixteen::window
