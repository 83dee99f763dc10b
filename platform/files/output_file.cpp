#include "output_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#if __has_include(<linux/magic.h>)
#include <linux/magic.h>
#else  // the WebAssembly build's C library has no kernel headers
#define PROC_SUPER_MAGIC 0x9fa0
#endif

namespace sixteen::files {

namespace {

// The partial files being written, where a signal handler can find them. A tool writes a few
// at a time; past the slots a file is still written, only not removed on a signal.
std::atomic<const char*> partial_files[16];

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

void remove_partial_files() {
  for (auto& slot : partial_files)
    if (const char* path = slot.exchange(nullptr)) unlink(path);
}

// What each signal did before, so that a fault still reaches the sanitizers' handlers.
struct sigaction previous_actions[NSIG];

void remove_partial_files_and_end(int signal) {
  remove_partial_files();
  sigaction(signal, &previous_actions[signal], nullptr);
  raise(signal);
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The path up to and with its last slash; empty for a name alone.
std::string leading_directory(const std::string& path) {
  return path.substr(0, path.rfind('/') + 1);
}

std::string name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A link in /proc/PID/fd of this process names one of its own descriptors (/dev/stdout and
// /dev/fd/N lead there); that descriptor is the output, at its own offset and flags.
std::optional<int> own_descriptor(const std::string& link) {
  const std::string name = name_of(link);
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != name.npos)
    return std::nullopt;
  char real[PATH_MAX];
  if (::realpath(directory_of(link).c_str(), real) == nullptr) return std::nullopt;
  const std::string directory = real;
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/";
  if (!directory.starts_with(own) || !directory.ends_with("/fd")) return std::nullopt;
  return std::atoi(name.c_str());
}

bool on_proc(const std::string& path) {
  struct statfs fs {};
  return ::statfs(directory_of(path).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// Where an output goes, following its symbolic links one by one.
struct Place {
  enum Kind { regular, in_place, descriptor } kind = regular;
  std::string path;       // the regular file or what is written in place
  int fd = -1;            // for a descriptor
  bool exists = false;    // for a regular file
  struct stat status {};  // of an existing regular file
};

int resolve(const std::string& path, Place& place) {
  std::string at = path;
  for (int links = 0; links < 40; ++links) {
    struct stat status {};
    if (::lstat(at.c_str(), &status) != 0) {
      if (errno != ENOENT) return errno;
      place = {Place::regular, at, -1, false, {}};  // a new file, also where a link dangles
      return 0;
    }
    if (S_ISREG(status.st_mode)) {
      place = {Place::regular, at, -1, true, status};
      return 0;
    }
    if (!S_ISLNK(status.st_mode)) {
      place = {Place::in_place, at, -1, false, {}};
      return 0;
    }
    // The links of /proc lead to open files, pipes and sockets that have no name to write
    // beside; opening one reaches the file itself.
    if (on_proc(at)) {
      if (const std::optional<int> fd = own_descriptor(at)) {
        place = {Place::descriptor, at, *fd, false, {}};
      } else {
        place = {Place::in_place, at, -1, false, {}};
      }
      return 0;
    }
    // As the kernel follows links for open(): not one that a stranger put in a shared folder
    // such as /tmp, where anyone could have planted it.
    struct stat folder {};
    if (::stat(directory_of(at).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 &&
        (folder.st_mode & S_IWOTH) != 0 && status.st_uid != ::geteuid() &&
        status.st_uid != folder.st_uid)
      return EACCES;
    char target[PATH_MAX];
    const ssize_t size = ::readlink(at.c_str(), target, sizeof target);
    if (size < 0) return errno;
    if (static_cast<std::size_t>(size) == sizeof target) return ENAMETOOLONG;
    const std::string next(target, static_cast<std::size_t>(size));
    at = next.starts_with('/') ? next : leading_directory(at) + next;
  }
  return ELOOP;
}

// Creates a file beside `target` that no one else can have made or linked: O_EXCL refuses any
// existing name, a planted symbolic link included. A name too long for the file system is cut to
// fit its limit, so that an output whose own name is at the limit still gets one. Returns the
// descriptor, or -1 with errno set.
int create_beside(const std::string& target, mode_t mode, std::string& temporary) {
  static constexpr char letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr std::size_t random_letters = 10;
  const std::size_t tail = 1 + random_letters + std::strlen(partial_suffix);
  const std::string whole_name = name_of(target);
  std::string name = whole_name;
  // The file system's own limit is asked only when a name is refused as too long.
  std::size_t limit = NAME_MAX;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::size_t room = limit > tail ? limit - tail : 0;
    if (name.size() > room) name.resize(room);
    unsigned char random[random_letters];
    if (::getentropy(random, sizeof random) != 0) return -1;
    std::string suffix = ".";
    for (const unsigned char byte : random) suffix += letters[byte % (sizeof letters - 1)];
    temporary = leading_directory(target) + name + suffix + partial_suffix;
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno == ENAMETOOLONG) {
      const long own = ::pathconf(directory_of(target).c_str(), _PC_NAME_MAX);
      if (own <= 0 || static_cast<std::size_t>(own) >= limit) {
        errno = ENAMETOOLONG;  // the whole path, not its name
        return -1;
      }
      limit = static_cast<std::size_t>(own);
      name = whole_name;
      continue;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

void remove_partial_files_on_signals() {
  struct sigaction action {};
  action.sa_handler = remove_partial_files_and_end;
  sigemptyset(&action.sa_mask);
  sigset_t all, before_mask;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before_mask);
  for (int signal = 1; signal < NSIG; ++signal) {
    switch (signal) {  // those that do not end a process, or cannot be caught
      case SIGKILL:
      case SIGSTOP:
      case SIGCHLD:
      case SIGCONT:
      case SIGTSTP:
      case SIGTTIN:
      case SIGTTOU:
      case SIGURG:
      case SIGWINCH:
      case SIGXFSZ: continue;
      default: break;
    }
    if (signal > SIGSYS && signal < SIGRTMIN) continue;  // kept by the C library
    // Taken and asked what it was in one call, the signals held meanwhile: one ignored (as the
    // shell leaves some for a background job) is put back, which drops it if it came.
    struct sigaction before {};
    if (sigaction(signal, &action, &before) != 0) continue;
    if (before.sa_handler == SIG_IGN) {
      sigaction(signal, &before, nullptr);
      continue;
    }
    previous_actions[signal] = before;
  }
  ::signal(SIGXFSZ, SIG_IGN);
  sigprocmask(SIG_SETMASK, &before_mask, nullptr);
  std::atexit(remove_partial_files);
}

std::string replaced_file(const std::string& path) {
  Place place;
  if (resolve(path, place) != 0 || place.kind != Place::regular) return {};
  return place.path;
}

std::string OutputFile::open(const std::string& path, bool with_stream) {
  discard();
  path_ = path;
  target_.clear();
  temporary_.clear();
  error_ = 0;
  const auto failed = [&](int error) { return path + ": " + std::strerror(error); };
  Place place;
  if (const int error = resolve(path, place); error != 0) return failed(error);
  int fd = -1;
  switch (place.kind) {
    case Place::descriptor:
      // One open only for reading (/dev/stdin) is opened anew for writing, as a shell would.
      if ((::fcntl(place.fd, F_GETFL) & O_ACCMODE) != O_RDONLY) {
        fd = ::fcntl(place.fd, F_DUPFD_CLOEXEC, 3);
        if (fd < 0) return failed(errno);
        break;
      }
      [[fallthrough]];
    case Place::in_place:
      fd = ::open(place.path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) return failed(errno);
      break;
    case Place::regular: {
      // Replacing a file we could not write would be a surprise, though the directory allows it.
      if (place.exists && ::faccessat(AT_FDCWD, place.path.c_str(), W_OK, AT_EACCESS) != 0)
        return failed(errno);
      // A new file is made with the mode the umask (or the folder's default) leaves; one
      // replacing a file only its owner may read until it has the old file's owner and mode.
      fd = create_beside(place.path, place.exists ? 0600 : 0666, temporary_);
      if (fd < 0) {
        const int error = errno;
        temporary_.clear();
        return failed(error);
      }
      target_ = place.path;
      track(temporary_.c_str());
      if (place.exists) {
        // The owner first: changing it clears the set-user-ID bits a mode may have.
        if (place.status.st_uid != ::geteuid() || place.status.st_gid != ::getegid())
          (void)::fchown(fd, place.status.st_uid, place.status.st_gid);
        (void)::fchmod(fd, place.status.st_mode & 07777);
      }
      break;
    }
  }
  if (!with_stream) {
    fd_ = fd;
    return {};
  }
  file_ = ::fdopen(fd, "w");
  if (file_ == nullptr) {
    const int error = errno;
    ::close(fd);
    discard();
    return failed(error);
  }
  return {};
}

void OutputFile::write(std::string_view bytes) {
  while (!bytes.empty() && error_ == 0) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written <= 0) {
      if (written == 0 || errno != EINTR) write_failed(written == 0 ? EIO : errno);
      continue;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::string OutputFile::finish() {
  if (file_ != nullptr) {
    if (std::fflush(file_) != 0) write_failed(errno);
    if (std::fclose(file_) != 0) write_failed(errno);
    file_ = nullptr;
  } else if (fd_ >= 0) {
    if (::close(fd_) != 0) write_failed(errno);
    fd_ = -1;
  } else {
    return path_ + ": not open";
  }
  if (!temporary_.empty()) {
    if (error_ == 0 && std::rename(temporary_.c_str(), target_.c_str()) != 0) write_failed(errno);
    if (error_ != 0) ::unlink(temporary_.c_str());
    untrack(temporary_.c_str());
    temporary_.clear();
  }
  if (error_ == 0) return {};
  return path_ + ": " + std::strerror(error_);
}

void OutputFile::discard() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    untrack(temporary_.c_str());
    temporary_.clear();
  }
}

std::string write_whole_file(const std::string& path, const std::string& text) {
  OutputFile file;
  // One write of the whole, without a stream's buffer and its questions to the system.
  if (std::string error = file.open(path, false); !error.empty()) return error;
  file.write(text);
  return file.finish();
}

}  // namespace sixteen::files
