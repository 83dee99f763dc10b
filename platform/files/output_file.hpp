// A file the headless tool or the window writes: it appears complete or not at all. A regular file
// (or the regular file a symbolic link leads to) is written into a file of its own beside it,
// created exclusively under an unpredictable name, and renamed over it when finished, keeping the
// old file's mode; so two runs writing one output leave one run's file whole. Anything else (a
// device, a pipe, one of the process's own descriptors as /dev/stdout) is written in place,
// since renaming over it would replace the device or the link.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace sixteen::files {

// Ends the name of a file written beside its output until it is complete: "NAME.RANDOM.part".
inline constexpr const char* partial_suffix = ".part";

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { discard(); }

  // Returns an empty string on success, else "PATH: reason". Without a stream the file is
  // written by write() alone.
  std::string open(const std::string& path, bool with_stream = true);
  std::FILE* stream() const { return file_; }
  // Writes all of `bytes` straight to the file, a failure recorded for finish().
  void write(std::string_view bytes);
  // Records a failed write so that finish() reports it.
  void write_failed(int error) {
    if (error_ == 0) error_ = error;
  }
  // Flushes, closes and puts the file in its place; on any failure nothing is left behind.
  std::string finish();
  void discard();

 private:
  std::string path_;       // as given, for messages
  std::string target_;     // the regular file replaced when finished; empty when in place
  std::string temporary_;  // the file written beside target_
  std::FILE* file_ = nullptr;
  int fd_ = -1;  // the file's descriptor while it has no stream
  int error_ = 0;
};

// The regular file an output at `path` replaces when finished, its links followed; empty when
// the output is written in place or cannot be written.
std::string replaced_file(const std::string& path);

// Makes every signal that ends a process by default (and a call of exit) remove the partial
// files being written before it ends, and a file size limit fail the write with an error
// instead of ending the process. For a tool's main, before any file is opened.
void remove_partial_files_on_signals();

// Writes `text` into `path` whole; returns an empty string on success, else what went wrong.
std::string write_whole_file(const std::string& path, const std::string& text);

}  // namespace sixteen::files

// The headless tool's code names these as its own.
namespace sixteen::headless {
using files::OutputFile;
using files::partial_suffix;
using files::remove_partial_files_on_signals;
using files::replaced_file;
using files::write_whole_file;
}  // namespace sixteen::headless
