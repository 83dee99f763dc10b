// A folder of its own for a fuzz target that writes files: made on first use in $TMPDIR, else
// in memory where /dev/shm is there (for speed); emptied by each input that wants it empty and
// removed at exit (libFuzzer ends some runs without one: tests/fuzz/run gives a TMPDIR that it
// removes itself).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "check.hpp"

namespace sixteen::fuzz {

inline const std::string& scratch_folder() {
  static const std::string folder = [] {
    namespace fs = std::filesystem;
    std::error_code error;
    const char* tmpdir = std::getenv("TMPDIR");
    std::string base = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir
                       : fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0
                           ? "/dev/shm"
                           : fs::temp_directory_path(error).string();
    std::string name = base + "/sixteen-fuzz-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) fail("no scratch folder can be made", base);
    static const std::string made = name;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return name;
  }();
  return folder;
}

inline std::size_t folder_entries() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch_folder()))
    ++count;
  return count;
}

inline void empty_scratch_folder() {
  for (const auto& entry : std::filesystem::directory_iterator(scratch_folder()))
    std::filesystem::remove_all(entry.path());
}

}  // namespace sixteen::fuzz
