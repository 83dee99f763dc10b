// The descriptors' write and read helpers on pipes set to non-blocking, as a program's standard
// streams can be by whoever holds their other end.
#include "platform/host/io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/host/monotonic.hpp"

namespace sixteen::host {
namespace {

struct Pipe {
  Pipe() {
    EXPECT_EQ(pipe2(fds, O_NONBLOCK), 0);
    fcntl(fds[1], F_SETPIPE_SZ, 4096);
  }
  ~Pipe() {
    close_reader();
    close_writer();
  }
  void close_reader() {
    if (fds[0] >= 0) close(fds[0]);
    fds[0] = -1;
  }
  void close_writer() {
    if (fds[1] >= 0) close(fds[1]);
    fds[1] = -1;
  }
  // Fills the pipe to the brim; the bytes written.
  std::size_t fill() {
    const std::string block(512, '.');
    std::size_t total = 0;
    for (ssize_t n; (n = write(fds[1], block.data(), block.size())) > 0;)
      total += static_cast<std::size_t>(n);
    return total;
  }
  int fds[2] = {-1, -1};
};

TEST(HostIo, DeadlinesBoundTheWaitForANonBlockingPipe) {
  Pipe p;
  unsigned char buffer[16];
  const long long deadline = monotonic_ns() + 50'000'000;
  const Read nothing = read_some(p.fds[0], buffer, deadline);
  EXPECT_EQ(nothing.bytes, 0u);
  EXPECT_FALSE(nothing.ended);
  EXPECT_GE(monotonic_ns(), deadline);

  const std::size_t room = p.fill();
  const Written none = write_all(p.fds[1], "more", no_wait);
  EXPECT_EQ(none.bytes, 0u);
  EXPECT_FALSE(none.failed);

  // Once read, the pipe has what was written and nothing of the write that had no room.
  std::size_t got = 0;
  for (Read r; !(r = read_some(p.fds[0], buffer, no_wait)).ended && r.bytes > 0;) got += r.bytes;
  EXPECT_EQ(got, room);
}

TEST(HostIo, AWriteWithoutDeadlineWaitsForTheReaderAndLosesNothing) {
  Pipe p;
  const std::size_t filler = p.fill();  // the first write meets EAGAIN
  std::string text;
  for (int i = 0; i < 2000; ++i) text += std::to_string(i) + '\n';
  std::string got;
  std::thread reader([&] {
    unsigned char buffer[100];  // smaller reads than the writes
    for (Read r; (r = read_some(p.fds[0], buffer)).bytes > 0;)
      got.append(reinterpret_cast<const char*>(buffer), r.bytes);
  });
  const Written written = write_all(p.fds[1], text);
  p.close_writer();
  reader.join();
  EXPECT_EQ(written.bytes, text.size());
  EXPECT_FALSE(written.failed);
  EXPECT_EQ(got, std::string(filler, '.') + text);
}

TEST(HostIo, TheOtherEndClosedEndsBothWays) {
  Pipe p;
  p.close_writer();
  unsigned char byte;
  EXPECT_TRUE(read_some(p.fds[0], {&byte, 1}).ended);

  Pipe q;
  q.close_reader();
  struct sigaction ignore {
  }, saved{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved);
  const Written written = write_all(q.fds[1], "lost");
  sigaction(SIGPIPE, &saved, nullptr);
  EXPECT_TRUE(written.failed);
  EXPECT_EQ(written.bytes, 0u);
}

}  // namespace
}  // namespace sixteen::host
