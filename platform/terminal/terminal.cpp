#include "terminal.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "charset.hpp"
#include "keys.hpp"
#include "output_queue.hpp"
#include "picture_output.hpp"
#include "platform/host/io.hpp"
#include "platform/host/monotonic.hpp"
#include "platform/lines/lines.hpp"
#include "query.hpp"
#include "signals.hpp"
#include "tty_screen.hpp"

namespace sixteen::terminal {

namespace {

// How long a lone ESC waits for the rest of a sequence. A terminal sends a key's sequence in one
// go; a person takes far longer than this between two keys.
constexpr int escape_wait_ms = 100;
// How long a picture waits at its start for the terminal to say what it shows. A terminal
// answers at once; over SSH the answer takes a round trip.
constexpr int answer_wait_ms = 150;
// How long the end of the run waits for answers still owed, so that none is left for the shell.
constexpr int owed_answer_wait_ms = 300;
// A terminal may answer the device attributes itself and the graphics query, passed on to
// another, after them: for so long after them its answer is still owed at the end.
constexpr long long kitty_after_attributes_ns = 1'000'000'000;
// The cursor's position asked at the start is owed at the end for so long after it was asked:
// a terminal that has not answered by then does not answer it.
constexpr long long cursor_owed_ns = 500'000'000;

// Keys read raw from the terminal, handed on as they come; the line editor judges them (Ctrl+D
// included). End of input is the terminal hanging up.
class TtyKeyboard : public Keyboard {
 public:
  TtyKeyboard(int fd, std::uint8_t end_of_file) : fd_(fd), decoder_(end_of_file) {}
  void set_screen(TtyScreen& screen) { screen_ = &screen; }

  Key next_key() override {
    for (;;) {
      if (ended_) return {KeyKind::end_of_input, 0};
      if (!keys_.empty()) {
        const Key key = keys_.front();
        keys_.pop_front();
        return key;
      }
      // Text written just before a graphics screen has had no present() of its own.
      screen_->flush();
      if (lines_mid_line_ != nullptr && *lines_mid_line_) signals::set_mid_line(true);
      const bool pending = decoder_.pending() || (asked_ && answers_.holding_key());
      if (!read_keys(pending ? escape_wait_ms : -1)) {
        if (asked_) decode_typed([&](std::string& typed) { answers_.waited(typed); });
        decoder_.timed_out(keys_);
      }
    }
  }

  // While a picture is up, it goes on while keys are awaited.
  void set_picture(Picture* picture) { picture_ = picture; }
  // Whether the lines of a graphics screen not shown stand mid-line, which the text screen
  // cannot know.
  void watch_lines(const bool* mid_line) { lines_mid_line_ = mid_line; }

  // Asks the terminal what it shows; the keys typed meanwhile come first, in order, and its
  // answers are taken out of what comes after, for the rest of the run.
  TerminalAnswers ask(int out, bool pixels_known) {
    std::string typed;
    if (ask_terminal(fd_, out, pixels_known, answer_wait_ms, answers_, typed)) {
      asked_ = picture_asked_ = true;
      ++attributes_asked_;
    }
    note_attributes();
    keep_typed(typed);
    return answers_.answers();
  }

  // The line of the terminal's cursor, from 1; 0 when the terminal did not tell in time.
  int ask_cursor_line(int out) {
    std::string typed;
    if (ask_cursor(fd_, out, answer_wait_ms, answers_, typed)) {
      asked_ = true;
      cursor_asked_at_ = host::monotonic_ns();
    }
    keep_typed(typed);
    return answers_.answers().cursor_row;
  }

  // At the end of the run, while the terminal is still raw: answers it still owes are awaited
  // a short while and taken, so that none is left for the shell. Keys typed meanwhile are lost
  // with the program, as keys typed ahead of an end are.
  void take_owed_answers() {
    if (!asked_ || ended_) return;
    long long deadline = host::monotonic_ns() + owed_answer_wait_ms * 1'000'000LL;
    if (!picture_asked_) deadline = std::min(deadline, cursor_asked_at_ + cursor_owed_ns);
    for (;;) {
      const long long now = host::monotonic_ns();
      const bool owed = answers_.answers().attributes < attributes_asked_ ||
                        answers_.holding_answer() ||
                        (cursor_asked_at_ != 0 && answers_.answers().cursor_row == 0 &&
                         now < cursor_asked_at_ + cursor_owed_ns) ||
                        (picture_asked_ && !answers_.kitty_told() &&
                         now < attributes_at_ + kitty_after_attributes_ns);
      if (!owed || now >= deadline) return;
      pollfd fd{fd_, POLLIN, 0};
      const timespec left = host::to_timespec(deadline - now);
      const int ready = ppoll(&fd, 1, &left, nullptr);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return;
      unsigned char bytes[256];
      const host::Read read = host::read_some(fd_, bytes, host::no_wait);
      if (read.ended) return;
      std::string typed;
      for (std::size_t i = 0; i < read.bytes; ++i) answers_.feed(bytes[i], typed);
      answers_.read_ended();
      note_attributes();
    }
  }

 private:
  // Blocks until bytes come (false when `timeout_ms` passed first) and decodes them.
  bool read_keys(int timeout_ms) {
    const long long deadline =
        timeout_ms < 0 ? never : host::monotonic_ns() + timeout_ms * 1'000'000LL;
    for (;;) {
      pollfd fds[3] = {{fd_, POLLIN, 0}, {}, {}};
      nfds_t count = 1;
      long long wake = deadline;
      if (picture_ != nullptr) count += static_cast<nfds_t>(picture_->poll_set(fds + 1, wake));
      // A stop, continue or resize taken while the program was elsewhere interrupts no wait: it
      // is looked for with those signals held, and one that comes after is held until the wait
      // begins, which it then interrupts. Held no longer than that, so that Ctrl+Z still stops
      // a program whose terminal has stalled a write.
      sigset_t held, before;
      sigemptyset(&held);
      for (const int signal : {SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&held, signal);
      pthread_sigmask(SIG_BLOCK, &held, &before);
      if (resumes_seen_ != signals::resume_count() || resizes_seen_ != signals::resize_count()) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        resumes_seen_ = signals::resume_count();
        resizes_seen_ = signals::resize_count();
        screen_->catch_up();
        if (picture_ != nullptr) picture_->pump();
        continue;
      }
      const timespec left = host::to_timespec(std::max(wake - host::monotonic_ns(), 0LL));
      const int ready = ppoll(fds, count, wake == never ? nullptr : &left, &before);
      const int wait_errno = errno;
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      errno = wait_errno;
      if (picture_ != nullptr) picture_->pump();
      if (ready < 0 && errno == EINTR) {
        screen_->catch_up();  // continued after a suspend, perhaps
        continue;
      }
      if (ready >= 0 && fds[0].revents == 0) {
        if (deadline != never && host::monotonic_ns() >= deadline) return false;
        continue;
      }
      unsigned char bytes[256];
      const host::Read read =
          ready < 0 ? host::Read{0, true} : host::read_some(fd_, bytes, host::no_wait);
      if (read.ended) {  // the terminal hung up, or is gone
        ended_ = true;
        return true;
      }
      if (read.bytes == 0) continue;  // taken by someone else first
      if (asked_) {
        // A lone ESC (or Alt+_) held from the last read that this one does not go on with came
        // by itself: the decoder learns that its read ended there.
        if (answers_.holding_key() && !answers_.goes_on(bytes[0])) {
          decode_typed([&](std::string& typed) { answers_.waited(typed); });
          decoder_.read_ended();
        }
        decode_typed([&](std::string& typed) {
          for (std::size_t i = 0; i < read.bytes; ++i) answers_.feed(bytes[i], typed);
        });
        answers_.read_ended();
        note_attributes();
      } else {
        for (std::size_t i = 0; i < read.bytes; ++i) decoder_.feed(bytes[i], keys_);
      }
      decoder_.read_ended();
      return true;
    }
  }

  void keep_typed(const std::string& typed) {
    for (const char byte : typed) decoder_.feed(static_cast<std::uint8_t>(byte), keys_);
    if (!typed.empty()) decoder_.read_ended();
  }

  template <typename Take>
  void decode_typed(Take take) {
    std::string typed;
    take(typed);
    for (const char byte : typed) decoder_.feed(static_cast<std::uint8_t>(byte), keys_);
  }

  // When the picture's device attributes came, as the graphics query's answer may come after
  // them.
  void note_attributes() {
    if (attributes_at_ == 0 && picture_asked_ && answers_.answers().attributes >= attributes_asked_)
      attributes_at_ = host::monotonic_ns();
  }

  int fd_;
  KeyDecoder decoder_;
  unsigned resumes_seen_ = signals::resume_count(), resizes_seen_ = signals::resize_count();
  AnswerReader answers_;  // the terminal's answers, once it was asked
  bool asked_ = false, picture_asked_ = false;
  int attributes_asked_ = 0;
  long long cursor_asked_at_ = 0;                // when the cursor's position was asked (ns)
  long long attributes_at_ = 0;                  // when the device attributes came (ns); 0 not yet
  static constexpr long long never = 1LL << 62;  // a deadline that never comes, in ns

  TtyScreen* screen_ = nullptr;
  const bool* lines_mid_line_ = nullptr;
  Picture* picture_ = nullptr;
  std::deque<Key> keys_;
  bool ended_ = false;
};

// The lines of the text screen carry their ASCII as it is, and the bytes of code page 866 above
// 0x7F as their glyphs.
lines::Glyphs line_glyphs(const Glyphs& glyphs) {
  lines::Glyphs table;
  for (unsigned code = 0; code < 256; ++code) {
    const auto byte = static_cast<unsigned char>(code);
    table[code] = byte < 0x80 ? std::string(1, static_cast<char>(byte)) : glyphs[byte];
  }
  return table;
}

// Plain lines out and the lines of standard input in: for pipes, files and dumb terminals.
class PlainConsole final : public machine::Console {
 public:
  explicit PlainConsole(std::string why_no_picture) : why_no_picture_(std::move(why_no_picture)) {}
  // A pipe or a file takes all, at its reader's pace; a terminal that has stopped reading gets
  // what it takes within a bound.
  ~PlainConsole() override {
    if (!isatty(STDOUT_FILENO)) return;
    std::string rest;
    display_.finish(rest);
    if (!rest.empty()) OutputQueue(STDOUT_FILENO).finish(rest);
  }
  Display& display() override { return display_; }
  Keyboard& keyboard() override { return keyboard_; }
  SessionOptions start() const override { return {}; }
  void bell() override {}
  std::unique_ptr<machine::GraphicsOutput> picture(const std::function<void()>&,
                                                   machine::Refusal& refusal) override {
    refusal.reason = why_no_picture_;
    return nullptr;
  }
  Display& lines() override { return display_; }
  void finish_lines() override { display_.finish(); }

 private:
  // A terminal that echoes what is typed (a dumb one, in its own line mode) has shown the keys
  // and the line's end before the program echoes them into its screen: they go out once.
  class EchoedKeyboard final : public Keyboard {
   public:
    explicit EchoedKeyboard(lines::LineDisplay& display) : display_(display) {
      // The echo goes to the terminal of the keys: counted only when the lines go there too.
      termios modes{};
      struct stat in {
      }, out{};
      echoed_ = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && fstat(STDIN_FILENO, &in) == 0 &&
                fstat(STDOUT_FILENO, &out) == 0 && in.st_rdev == out.st_rdev &&
                tcgetattr(STDIN_FILENO, &modes) == 0 && (modes.c_lflag & ECHO) != 0 &&
                (modes.c_lflag & ICANON) != 0;
    }
    Key next_key() override {
      const Key key = keys_.next_key();
      if (echoed_) display_.typed_shown(key);
      return key;
    }

   private:
    lines::LineDisplay& display_;
    lines::StreamKeyboard keys_{STDIN_FILENO};
    bool echoed_ = false;
  };

  std::string why_no_picture_;
  lines::LineDisplay display_{STDOUT_FILENO, line_glyphs(glyphs_for(locale_charset())), 1};
  EchoedKeyboard keyboard_{display_};
};

// The text screen on the terminal of standard output; keys raw from standard input when that
// is a terminal too, else its lines.
class TtyConsole final : public machine::Console {
 public:
  TtyConsole(int out, Glyphs glyphs, int in, const termios* saved, PictureSettings settings)
      : out_(out),
        settings_(settings),
        glyphs_(std::move(glyphs)),
        raw_(saved != nullptr),
        saved_(saved != nullptr ? *saved : termios{}),
        in_(in),
        raw_keys_(in, end_of_file(saved)),
        line_keys_(in) {
    signals::watch_output(out);
    if (raw_) start_row_ = asked_start_row();
    screen_ = std::make_unique<TtyScreen>(out, glyphs_, start_row_);
    raw_keys_.set_screen(*screen_);
  }

  // Bounded, as each piece of the way back is: the last line ends before the terminal is given
  // back, unless the terminal has stopped reading.
  ~TtyConsole() override {
    close_picture();
    std::string rest;
    if (lines_) lines_->finish(rest);
    screen_->finish(rest);
    if (!rest.empty()) writer().finish(rest);
    if (raw_) {
      raw_keys_.take_owed_answers();
      // TCSADRAIN would wait for the terminal to take all it was given: for ever, when it has
      // stopped reading.
      tcsetattr(in_, TCSANOW, &saved_);
      signals::release_terminal();
    }
  }

  Display& display() override { return *screen_; }
  Keyboard& keyboard() override {
    if (raw_) return raw_keys_;
    return line_keys_;
  }
  // Row 24, the last that end_line does not leave: from there every end_line scrolls the rows
  // above, which is just what a newline does at the foot of a terminal, so the grid and the
  // terminal stay line for line the same wherever the terminal's cursor really stands. Row 25
  // when the cursor is on the terminal's last line, which the text screen can keep there.
  SessionOptions start() const override { return {start_row_, 1}; }
  void bell() override { screen_->bell(); }

  // Only with raw keys: the keys must be read while the picture goes on.
  std::unique_ptr<machine::GraphicsOutput> picture(const std::function<void()>& ready,
                                                   machine::Refusal& refusal) override {
    std::string& why_not = refusal.reason;
    if (!raw_) {
      why_not = "standard input is not a terminal";
      return nullptr;
    }
    if (picture_ == nullptr) {
      screen_->flush();
      if (!asked_) {  // once: the answers hold for the run
        asked_ = true;
        winsize size{};
        const bool pixels_known =
            ioctl(out_, TIOCGWINSZ, &size) == 0 &&
            cell_of(size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel).width > 0;
        // The Linux console would print the kitty query, and has no pixels to ask about.
        const char* term = std::getenv("TERM");
        if (term == nullptr || std::strncmp(term, "linux", 5) != 0)
          answers_ = raw_keys_.ask(out_, pixels_known);
      }
      picture_ = Picture::open(out_, writer(), glyphs_, settings_, answers_, why_not, ready);
      raw_keys_.set_picture(picture_.get());
    }
    if (picture_ == nullptr) return nullptr;
    return std::make_unique<PictureOutput>(*picture_, [this] { close_picture(); });
  }
  Display& lines() override {
    screen_->flush();  // what the text screen wrote comes first
    if (!lines_) {
      lines_ = std::make_unique<lines::LineDisplay>(out_, line_glyphs(glyphs_), 1, true,
                                                    [this](bool mid) {
                                                      lines_mid_line_ = mid;
                                                      signals::set_mid_line(mid);
                                                    });
      raw_keys_.watch_lines(&lines_mid_line_);
    }
    return *lines_;
  }
  void finish_lines() override {
    if (lines_) lines_->finish();
  }

 private:
  static constexpr int start_row = 24;

  // The terminal is asked where its cursor is only when it could keep the last row: it has
  // rows as wide as the grid's and at least two lines above the last.
  int asked_start_row() {
    winsize size{};
    if (ioctl(out_, TIOCGWINSZ, &size) != 0 || size.ws_col < 80 || size.ws_row < 3)
      return start_row;
    return raw_keys_.ask_cursor_line(out_) == size.ws_row ? 25 : start_row;
  }

  // Back to the text screen where it was before the picture.
  void close_picture() {
    raw_keys_.set_picture(nullptr);
    picture_.reset();
  }

  OutputQueue& writer() {
    if (!writer_) writer_ = std::make_unique<OutputQueue>(out_);
    return *writer_;
  }

  static std::uint8_t end_of_file(const termios* saved) {
    if (saved == nullptr || saved->c_cc[VEOF] == _POSIX_VDISABLE) return 0x04;
    return saved->c_cc[VEOF];
  }

  int out_;
  PictureSettings settings_;
  bool asked_ = false;
  TerminalAnswers answers_;
  Glyphs glyphs_;
  std::unique_ptr<TtyScreen> screen_;
  std::unique_ptr<OutputQueue> writer_;  // the picture's bytes, and the way back
  std::unique_ptr<Picture> picture_;
  bool raw_;
  termios saved_;
  int in_;
  TtyKeyboard raw_keys_;
  lines::StreamKeyboard line_keys_;
  int start_row_ = start_row;
  bool lines_mid_line_ = false;
  std::unique_ptr<lines::LineDisplay> lines_;
};

bool dumb_terminal() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") == 0;
}

// Raw keys without echo; the signals stay on, so that Ctrl+C, Ctrl+Z and Ctrl+\ do their work.
// False when the terminal cannot be set.
bool enter_raw_mode(int fd, termios& saved) {
  if (tcgetattr(fd, &saved) != 0) return false;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  signals::guard_terminal(fd, saved, raw);
  // TCSANOW: keys typed ahead stay in the terminal's buffer for the program.
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    signals::release_terminal();
    return false;
  }
  return true;
}

PictureSettings picture_settings() {
  PictureSettings settings;
  std::string unused;  // checked at start
  read_picture_settings(std::getenv("SIXTEEN_PICTURE"), std::getenv("SIXTEEN_COLOURS"), settings,
                        unused);
  return settings;
}

}  // namespace

std::unique_ptr<machine::Console> try_terminal(const machine::ConsoleRequest& request,
                                               machine::Refusal& refusal) {
  signals::install_ending_handlers();
  std::string& why_not = refusal.reason;
  if (request.plain_lines) {
    why_not = "the terminal is not used";
    return nullptr;
  }
  if (!isatty(STDOUT_FILENO)) {
    why_not = "standard output is not a terminal";
    return nullptr;
  }
  if (dumb_terminal()) {
    why_not = "the terminal is dumb (TERM=dumb)";
    return nullptr;
  }
  Glyphs glyphs = glyphs_for(locale_charset());
  if (!isatty(STDIN_FILENO))
    return std::make_unique<TtyConsole>(STDOUT_FILENO, std::move(glyphs), STDIN_FILENO, nullptr,
                                        picture_settings());
  termios saved{};
  if (!enter_raw_mode(STDIN_FILENO, saved)) {
    why_not = "the terminal's modes cannot be set";
    return nullptr;
  }
  return std::make_unique<TtyConsole>(STDOUT_FILENO, std::move(glyphs), STDIN_FILENO, &saved,
                                      picture_settings());
}

std::unique_ptr<machine::Console> try_plain_lines(const machine::ConsoleRequest& request,
                                                  machine::Refusal&) {
  signals::install_ending_handlers();
  return std::make_unique<PlainConsole>(request.refused.empty() ? std::string()
                                                                : request.refused.back().reason);
}

bool check_picture_settings(std::string& error) {
  PictureSettings settings;
  return read_picture_settings(std::getenv("SIXTEEN_PICTURE"), std::getenv("SIXTEEN_COLOURS"),
                               settings, error);
}

}  // namespace sixteen::terminal
