// A file the headless tool writes: it appears complete or not at all. A regular file is written
// beside its place and renamed over it when finished; a device or pipe (standard output,
// /dev/null) is written in place, since renaming over it would replace the device.
#pragma once

#include <cstdio>
#include <string>

namespace sixteen::headless {

// Added to a regular file's path for the file written until it is complete.
inline constexpr const char* partial_suffix = ".part";

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { discard(); }

  // Returns an empty string on success, else "PATH: reason".
  std::string open(const std::string& path, const char* mode = "w");
  std::FILE* stream() const { return file_; }
  // Records a failed write so that finish() reports it.
  void write_failed(int error) { if (error_ == 0) error_ = error; }
  // Flushes, closes and puts the file in its place; on any failure nothing is left behind.
  std::string finish();
  void discard();

 private:
  std::string path_, written_;  // written_ is path_ or its ".part" beside it
  std::FILE* file_ = nullptr;
  int error_ = 0;
};

// Makes the signals that end a process by default (Ctrl+C, SIGTERM, SIGHUP) remove the partial
// files being written before it ends, and a file size limit fail the write with an error
// instead of ending the process. For a tool's main, before any file is opened.
void remove_partial_files_on_signals();

// Writes `text` into `path` whole; returns an empty string on success, else what went wrong.
std::string write_whole_file(const std::string& path, const std::string& text);

}  // namespace sixteen::headless
