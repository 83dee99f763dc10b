#include "output_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace sixteen::headless {

std::string OutputFile::open(const std::string& path, const char* mode) {
  discard();
  path_ = path;
  struct stat status {};
  const bool special = ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
  written_ = special ? path : path + partial_suffix;
  file_ = std::fopen(written_.c_str(), mode);
  error_ = 0;
  if (file_ == nullptr) return path + ": " + std::strerror(errno);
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
  if (error_ == 0) return {};
  const std::string reason = std::strerror(error_);
  if (written_ != path_) std::remove(written_.c_str());
  return path_ + ": " + reason;
}

void OutputFile::discard() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  if (written_ != path_) std::remove(written_.c_str());
}

std::string write_whole_file(const std::string& path, const std::string& text) {
  OutputFile file;
  if (std::string error = file.open(path); !error.empty()) return error;
  if (std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size())
    file.write_failed(errno);
  return file.finish();
}

}  // namespace sixteen::headless
