#include "output_file.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace sixteen::headless {

namespace {

// The partial files being written, where a signal handler can find them. A tool writes one or
// two at a time; past the slots a file is still written, only not removed on a signal.
std::atomic<const char*> partial_files[8];

void track(const char* path) {
  for (auto& slot : partial_files) {
    const char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, path)) return;
  }
}

void untrack(const char* path) {
  for (auto& slot : partial_files) {
    const char* expected = path;
    if (slot.compare_exchange_strong(expected, nullptr)) return;
  }
}

void remove_partial_files(int signal) {
  for (auto& slot : partial_files)
    if (const char* path = slot.exchange(nullptr)) unlink(path);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

void remove_partial_files_on_signals() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction before {};
    sigaction(signal, nullptr, &before);
    if (before.sa_handler == SIG_IGN) continue;  // as the shell left it for a background job
    struct sigaction action {};
    action.sa_handler = remove_partial_files;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

std::string OutputFile::open(const std::string& path, const char* mode) {
  discard();
  path_ = path;
  struct stat status {};
  const bool special = ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
  written_ = special ? path : path + partial_suffix;
  file_ = std::fopen(written_.c_str(), mode);
  error_ = 0;
  if (file_ == nullptr) return path + ": " + std::strerror(errno);
  if (written_ != path_) track(written_.c_str());
  return {};
}

std::string OutputFile::finish() {
  if (file_ == nullptr) return path_ + ": not open";
  if (std::fflush(file_) != 0) write_failed(errno);
  const bool closed = std::fclose(file_) == 0;
  if (!closed) write_failed(errno);
  file_ = nullptr;
  if (error_ == 0 && written_ != path_ && std::rename(written_.c_str(), path_.c_str()) != 0)
    write_failed(errno);
  if (error_ != 0 && written_ != path_) std::remove(written_.c_str());
  untrack(written_.c_str());
  if (error_ == 0) return {};
  return path_ + ": " + std::strerror(error_);
}

void OutputFile::discard() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  if (written_ != path_) std::remove(written_.c_str());
  untrack(written_.c_str());
}

std::string write_whole_file(const std::string& path, const std::string& text) {
  OutputFile file;
  if (std::string error = file.open(path); !error.empty()) return error;
  if (std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size())
    file.write_failed(errno);
  return file.finish();
}

}  // namespace sixteen::headless
