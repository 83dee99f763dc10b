// Fuzz target: the headless tool's output files, whole or nothing.
//
// An input sets what stands at an output's name in a scratch folder (nothing, a regular file
// of some mode, a link to a regular file, a dangling link, a chain of links, a folder, a link
// to a folder, a link to itself), the name (any bytes but '/', up to 511 of them), what is
// done (written and finished, written and discarded, or written by two writers at once that
// finish in either order) and the text. Checked against a snapshot of the folder taken before:
// a finished output is the regular file its name leads to, holding exactly the last finished
// text, with the old file's mode (or the umask's for a new one), every link as it was and no
// other file added; a discarded output or one that fails (with "PATH: reason") changes nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include "check.hpp"
#include "platform/files/output_file.hpp"
#include "scratch.hpp"

namespace sixteen::fuzz {
namespace {

namespace fs = std::filesystem;

// Each entry of the folder, by its path in it: its kind and mode, and its text or link target.
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot() {
  Snapshot entries;
  const fs::path folder = scratch_folder();
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
    const std::string path = it->path().string();
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) fail("an entry cannot be read", path);
    std::string what = std::to_string(status.st_mode) + ":";
    if (S_ISLNK(status.st_mode)) {
      what += fs::read_symlink(path).string();
    } else if (S_ISREG(status.st_mode)) {
      std::ifstream in(path, std::ios::binary);
      what += std::string(std::istreambuf_iterator<char>(in), {});
    }
    entries[it->path().lexically_relative(folder).string()] = what;
  }
  return entries;
}

std::string described(const Snapshot& entries) {
  std::string out;
  for (const auto& [path, what] : entries) out += shown(path) + "=" + shown(what) + " ";
  return out;
}

mode_t umask_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string write(headless::OutputFile& file, const std::string& path, std::string_view text,
                  bool in_pieces) {
  if (std::string error = file.open(path); !error.empty()) return error;
  const std::size_t first = in_pieces ? text.size() / 2 : text.size();
  if (std::fwrite(text.data(), 1, first, file.stream()) != first) file.write_failed(errno);
  if (in_pieces) {
    std::fflush(file.stream());
    const std::size_t rest = text.size() - first;
    if (std::fwrite(text.data() + first, 1, rest, file.stream()) != rest) file.write_failed(errno);
  }
  return {};
}

}  // namespace
}  // namespace sixteen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sixteen;
  using namespace sixteen::fuzz;
  if (size < 4) return 0;
  const int standing = data[0] % 8;
  const mode_t old_mode = (data[1] | 0600) & 0777;
  const std::uint8_t flags = data[3];
  auto name_size = static_cast<std::size_t>(data[2] | ((flags & 1) << 8));
  if (name_size > size - 4) name_size = size - 4;
  std::string name(reinterpret_cast<const char*>(data) + 4, name_size);
  for (char& c : name)
    if (c == '/' || c == '\0') c = '_';
  if (name.empty()) name = "o";
  const std::string_view text(reinterpret_cast<const char*>(data) + 4 + name_size,
                              size - 4 - name_size);
  const enum {
    finished,
    discarded,
    two_writers
  } action = (flags >> 1) % 3 == 0   ? finished
             : (flags >> 1) % 3 == 1 ? discarded
                                     : two_writers;
  const bool in_pieces = (flags & 8) != 0, second_first = (flags & 16) != 0;

  empty_scratch_folder();
  const std::string& folder = scratch_folder();
  const std::string path = folder + "/" + name;
  // The helpers are in a folder of their own, whose path no output's name can be.
  fs::create_directory(folder + "/h");
  const bool long_name = name.size() > 255;
  std::string written;  // the regular file a finished output is, in the folder
  bool fails = long_name || name == "." || name == ".." || name == "h";
  if (!fails) {
    switch (standing) {
      case 0: written = name; break;
      case 1: {
        std::ofstream(path, std::ios::binary) << "old text";
        ::chmod(path.c_str(), old_mode);
        written = name;
        break;
      }
      case 2:
      case 7:
        std::ofstream(folder + "/h/target", std::ios::binary) << "old target";
        ::chmod((folder + "/h/target").c_str(), old_mode);
        [[fallthrough]];
      case 3:
        if (standing == 7) {
          fs::create_symlink("target", folder + "/h/link");
          fs::create_symlink("h/link", path);
        } else {
          fs::create_symlink("h/target", path);
        }
        written = "h/target";
        break;
      case 4:
        fs::create_directory(path);
        fails = true;
        break;
      case 5:
        fs::create_symlink("h", path);
        fails = true;
        break;
      case 6:
        fs::create_symlink(name, path);
        fails = true;
        break;
    }
  }
  const Snapshot before = snapshot();
  const bool existed = before.count(written) != 0;

  headless::OutputFile file, other;
  std::string error = write(file, path, text, in_pieces);
  std::string last_text(text);
  if (error.empty()) {
    if (action == discarded) {
      file.discard();
    } else if (action == finished) {
      error = file.finish();
    } else {
      const std::string other_text = "the other writer's " + std::string(text);
      FUZZ_CHECK(write(other, path, other_text, !in_pieces).empty(),
                 "a second writer cannot open what the first did", shown(name));
      std::string first_error = second_first ? other.finish() : file.finish();
      FUZZ_CHECK(first_error.empty(), "the first of two writers fails", first_error);
      error = second_first ? file.finish() : other.finish();
      if (!second_first) last_text = other_text;
    }
  }
  const Snapshot after = snapshot();

  if (fails || !error.empty()) {
    FUZZ_CHECK(fails, "an output that should be written fails", shown(error));
    FUZZ_CHECK(!error.empty(), "an output that cannot be written is not refused", shown(name));
    FUZZ_CHECK(error.starts_with(path + ": "), "the message does not name the output",
               shown(error));
    FUZZ_CHECK(after == before, "a failed output changed the folder",
               described(before) + "-> " + described(after));
    return 0;
  }
  Snapshot expected = before;
  if (action != discarded) {
    const mode_t mode = existed ? old_mode : umask_mode();
    expected[written] = std::to_string(S_IFREG | mode) + ":" + last_text;
  }
  FUZZ_CHECK(after == expected, "the folder is not as expected",
             described(expected) + "but " + described(after));
  return 0;
}
