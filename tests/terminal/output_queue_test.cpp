// The output queue on a pseudo-terminal whose other end reads, stops reading or is stopped: the
// program never waits for it, and the way back goes out within a bound.
#include "platform/terminal/output_queue.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace sixteen::terminal {
namespace {

using Clock = std::chrono::steady_clock;

// The way back takes a few hundred ms at most; room for a sanitizer build on a busy machine.
constexpr auto way_back_bound = std::chrono::seconds(3);

struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(slave, 0);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);  // bytes as they are
    tcsetattr(slave, TCSANOW, &raw);
  }
  ~Pty() {
    close(slave);
    close(master);
  }
  // What the terminal has been given, once nothing more comes for a while.
  std::string read_all() const {
    std::string data;
    char buffer[65536];
    pollfd ready{master, POLLIN, 0};
    while (poll(&ready, 1, 200) > 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
  }
  int master = -1, slave = -1;
};

// Numbered, so that a byte lost or out of order shows; far more than a terminal's buffer holds.
std::string numbered(std::size_t size) {
  std::string bytes;
  for (int i = 0; bytes.size() < size; ++i) bytes += std::to_string(i) + ' ';
  return bytes;
}

TEST(OutputQueue, NeverWaitsAndLeavesTheSharedDescriptionAsItWas) {
  Pty pty;
  OutputQueue queue(pty.slave);
  const std::string bytes = numbered(1'000'000);
  queue.append(bytes);
  queue.flush();  // nobody reads: the terminal takes a few KB
  EXPECT_FALSE(queue.drained());
  EXPECT_NE(queue.fd(), pty.slave);
  EXPECT_FALSE(fcntl(pty.slave, F_GETFL) & O_NONBLOCK);
  // Once the terminal reads, every byte goes out, in order.
  std::string shown;
  std::thread reader([&] { shown = pty.read_all(); });
  while (!queue.drained()) {
    pollfd writable{queue.fd(), POLLOUT, 0};
    poll(&writable, 1, 100);
    queue.flush();
  }
  reader.join();
  EXPECT_TRUE(shown == bytes) << shown.size() << " bytes of " << bytes.size();
}

TEST(OutputQueue, TheWayBackComesAfterAllThatATerminalThatReadsTakes) {
  Pty pty;
  OutputQueue queue(pty.slave);
  const std::string bytes = numbered(50'000);  // what a reader takes well within the wait
  std::string shown;
  std::thread reader([&] { shown = pty.read_all(); });
  queue.append(bytes);
  queue.flush();
  EXPECT_TRUE(queue.finish("[way back]"));
  reader.join();
  EXPECT_TRUE(shown == bytes + "[way back]") << shown.size() << " bytes of " << bytes.size();
}

TEST(OutputQueue, AStalledTerminalGetsTheWayBackAloneWithinABound) {
  Pty pty;
  OutputQueue queue(pty.slave);
  queue.append(numbered(1'000'000));
  queue.flush();
  const auto start = Clock::now();
  EXPECT_TRUE(queue.finish("[way back]"));
  EXPECT_LT(Clock::now() - start, way_back_bound);
  EXPECT_TRUE(queue.drained());
  // What the terminal had taken is thrown away as far as it can be, and the way back follows.
  const std::string shown = pty.read_all();
  EXPECT_LT(shown.size(), 100'000u);
  EXPECT_EQ(shown.substr(shown.size() - 10), "[way back]");
}

TEST(OutputQueue, AStoppedTerminalHoldsTheWayBackOnce) {
  // Its output stopped, a terminal takes nothing, even with its buffer thrown away.
  Pty pty;
  ASSERT_EQ(tcflow(pty.slave, TCOOFF), 0);
  OutputQueue queue(pty.slave);
  queue.append(numbered(1'000'000));
  queue.flush();
  auto start = Clock::now();
  EXPECT_FALSE(queue.finish("[leave]"));
  const auto first = Clock::now() - start;
  EXPECT_LT(first, way_back_bound);
  // The console's last line after the picture's way back: not waited for again.
  start = Clock::now();
  EXPECT_FALSE(queue.finish("[last line]"));
  EXPECT_LT(Clock::now() - start, first);
  EXPECT_TRUE(queue.drained());
  ASSERT_EQ(tcflow(pty.slave, TCOON), 0);
}

}  // namespace
}  // namespace sixteen::terminal
