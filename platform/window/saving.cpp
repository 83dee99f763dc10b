#include "saving.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <utility>
#include <vector>

#include "ending_signals.hpp"
#include "platform/files/output_file.hpp"
#include "platform/files/png.hpp"
#include "platform/host/monotonic.hpp"
#include "services/graphics/screen.hpp"

namespace sixteen::window {

namespace {

// A graphics frame as the window shows it: the 4:3 area, 640x480.
std::vector<std::uint8_t> as_shown(std::span<const std::uint8_t> pixels, int width, int height) {
  if (width == gif::shown_width && height == gif::shown_height)
    return {pixels.begin(), pixels.end()};
  return gif::shown_4_3(pixels, width, height);
}

}  // namespace

std::string claim_name(const std::string& program, std::time_t when, const char* extension,
                       std::string& error) {
  std::tm local{};
  char stamp[32] = "";
  if (localtime_r(&when, &local) != nullptr)
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
  const std::string base = program + "-" + stamp;
  for (int n = 1;; ++n) {
    std::string name = base;
    if (n > 1) name.append("-").append(std::to_string(n));
    name.append(".").append(extension);
    // Created exclusively, so that neither a file there nor one made meanwhile is overwritten.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      return name;
    }
    if (errno != EEXIST) {
      error = "cannot save " + name + ": " + std::strerror(errno);
      return {};
    }
  }
}

Saving::Saving(std::string program) : program_(std::move(program)) {}

Saving::~Saving() { stop(host::monotonic_ns()); }

void Saving::say(const std::string& line) const {
  std::fprintf(stderr, "%s: %s\n", program_.c_str(), line.c_str());
  std::fflush(stderr);
}

void Saving::screenshot(std::span<const std::uint8_t> pixels, int width, int height) {
  std::string error;
  const std::string name = claim_name(program_, std::time(nullptr), "png", error);
  if (name.empty()) return say(error);
  error = files::write_png(name, width, height, pixels);
  if (!error.empty()) {
    unlink(name.c_str());
    return say("cannot save " + error);
  }
  say("saved " + name);
}

bool Saving::recording() const {
  const std::lock_guard lock(mutex_);
  return encoder_ != nullptr;
}

bool Saving::start(std::span<const std::uint8_t> pixels, int width, int height, long long now_ns) {
  const std::lock_guard lock(mutex_);
  if (encoder_) return true;
  std::string error;
  name_ = claim_name(program_, std::time(nullptr), "gif", error);
  if (name_.empty()) {
    say(error);
    return false;
  }
  try {
    encoder_ = std::make_unique<gif::Encoder>(std::span<const Rgb>(default_palette, 16));
    encoder_->show(as_shown(pixels, width, height), gif::shown_width, gif::shown_height);
  } catch (const std::exception& e) {
    drop(std::string("cannot record: ") +
         (dynamic_cast<const std::bad_alloc*>(&e) != nullptr ? "out of memory" : e.what()));
    return false;
  }
  start_ns_ = last_ns_ = now_ns;
  if (!signals_) {
    try {
      signals_ = std::make_unique<EndingSignals>([this] { finish(host::monotonic_ns()); });
    } catch (const std::exception&) {
      // Recorded all the same: only an ending signal would lose it.
    }
  }
  return true;
}

void Saving::shown(std::span<const std::uint8_t> pixels, int width, int height, long long now_ns) {
  const std::lock_guard lock(mutex_);
  if (!encoder_) return;
  try {
    encoder_->hold(hundredths(now_ns - start_ns_) - hundredths(last_ns_ - start_ns_));
    last_ns_ = now_ns;
    encoder_->show(as_shown(pixels, width, height), gif::shown_width, gif::shown_height);
  } catch (const std::bad_alloc&) {
    drop("the recording stopped: out of memory");
  }
}

void Saving::stop(long long now_ns) {
  std::unique_ptr<EndingSignals> signals;
  {
    const std::lock_guard lock(mutex_);
    write_recording(now_ns);
    signals = std::move(signals_);
  }
  // Its thread may be waiting for the lock, to find the recording written.
}

void Saving::finish(long long now_ns) {
  const std::lock_guard lock(mutex_);
  write_recording(now_ns);
}

void Saving::write_recording(long long now_ns) {
  if (!encoder_) return;
  std::string data;
  try {
    encoder_->hold(hundredths(now_ns - start_ns_) - hundredths(last_ns_ - start_ns_));
    data = encoder_->finish();
  } catch (const std::bad_alloc&) {
    return drop("the recording is lost: out of memory");
  }
  encoder_.reset();
  const std::string error = files::write_whole_file(name_, data);
  if (!error.empty()) return drop("cannot save " + error);
  say("saved " + name_);
}

void Saving::drop(const std::string& why) {
  encoder_.reset();
  unlink(name_.c_str());
  say(why);
}

}  // namespace sixteen::window
