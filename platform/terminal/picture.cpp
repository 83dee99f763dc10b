// The Display port of the terminal picture: follows the screen's changes, starts a frame on the
// rendering thread when one is due and the terminal has taken the last, puts the text line
// under the picture when it changed, and fits the picture again after a resize or a resume.
#include "picture.hpp"

#include <sys/ioctl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "chafa_library.hpp"
#include "escapes.hpp"
#include "output_queue.hpp"
#include "platform/host/monotonic.hpp"
#include "render_thread.hpp"
#include "services/graphics/screen.hpp"
#include "signals.hpp"

extern char** environ;

namespace sixteen::terminal {

namespace {

using Nanoseconds = long long;
using host::to_ns;
using host::to_timespec;

using CellSize = CellPixels;

constexpr Nanoseconds frame_interval = 33'000'000;  // about 30 frames a second
// How often a run of drawing calls looks at the terminal: often enough to keep the frames
// coming, seldom enough that the drawing does not notice.
constexpr Nanoseconds pump_interval = 4'000'000;

// `cell` (pixels, 0 when not known) stands in where the terminal's size tells no pixels.
Layout fit(int fd, const CellSize& cell) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) size = winsize{};
  return fit_terminal(size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel, cell);
}

bool unicode_charset(const Glyphs& glyphs) {
  // Glyphs are UTF-8 for every charset but the 8-bit Cyrillic ones.
  return glyphs[0xDB].size() > 1;
}

}  // namespace

struct Picture::State {
  State(int terminal_fd, OutputQueue& output) : fd(terminal_fd), queue(output) {}

  int fd;
  Glyphs glyphs;
  ChafaTermInfo* term_info = nullptr;
  std::unique_ptr<RenderThread> worker;
  Layout layout;
  CellSize cell;  // as the terminal answered, where its size tells no pixels
  const Screen* screen = nullptr;

  bool dirty = false;       // the frame changed since it was last sent for rendering
  bool text_dirty = true;   // the text line may differ from what the terminal shows
  bool frame_full = false;  // the frame being rendered clears the screen first
  bool busy = false;        // a frame is being rendered
  bool full = true;         // the next frame draws every cell
  bool refit = false;       // the terminal's size may have changed
  bool too_small_shown = false;
  Nanoseconds next_frame = 0, next_pump = 0, frame_started = 0;
  unsigned calls = 0;
  OutputQueue& queue;
  std::string& out = queue.bytes();
  unsigned resizes_seen = 0, resumes_seen = 0;

  int shown_row = 0;  // the text row in the line under the picture; 0 none
  int cursor_row = 1, cursor_column = 1;

  // What the terminal shows of the text line: its bytes after the move to it ("" blank), and
  // the cursor. Bytes of the picture's own go out only while nothing else is in flight, so that
  // the colours a frame leaves are still the terminal's when the next one starts.
  std::string line_shown;
  bool cursor_shown = false;  // visible, at cursor_placed
  int cursor_placed = 0;      // its column on the text line; 0 elsewhere
  bool colours_kept = false;  // since the last frame nothing else set the colours

  ~State() {
    worker.reset();
    if (term_info != nullptr) chafa::loaded().chafa_term_info_unref(term_info);
  }

  void flush() { queue.flush(); }
  bool drained() const { return queue.drained(); }

  void hide_cursor() {
    if (cursor_shown) out += "\x1b[?25l";
    cursor_shown = false;
  }

  // The terminal's screen was cleared: no text line, the cursor not placed.
  void cleared() {
    line_shown.clear();
    cursor_placed = 0;
    colours_kept = false;
  }

  void write_text_line() {
    if (busy) return;  // after the frame's bytes
    text_dirty = false;
    if (!layout.fits()) return;
    const int row = layout.text_row;
    const std::string text = screen != nullptr && shown_row > 0 ? screen->row_text(shown_row) : "";
    const bool cursor_here = cursor_row == shown_row && shown_row > 0;
    const int length = std::max(static_cast<int>(text.size()), cursor_here ? cursor_column : 0);
    // Under the picture's left edge when the line fits there; the end with the cursor when it
    // does not fit at all.
    const int start = std::max(1, std::min(layout.left, layout.columns - length + 1));
    const int skip = std::max(0, length - layout.columns);
    std::string line;
    for (int i = skip; i < static_cast<int>(text.size()) && i - skip < layout.columns; ++i)
      line += glyphs[static_cast<unsigned char>(text[static_cast<std::size_t>(i)])];
    if (line.find_first_not_of(' ') == std::string::npos) line.clear();
    else line.insert(0, "\x1b[" + std::to_string(row) + ';' + std::to_string(start) + 'H');
    if (line != line_shown) {
      hide_cursor();
      cup(out, row, 1);
      out += "\x1b[0m\x1b[2K";
      out += line;
      line_shown = line;
      cursor_placed = 0;
      colours_kept = false;
    }
    const int column = cursor_here ? start + cursor_column - 1 - skip : 0;
    if (column == 0) {
      hide_cursor();
    } else if (column != cursor_placed || !cursor_shown) {
      if (column != cursor_placed) cup(out, row, column);
      cursor_placed = column;
      if (!cursor_shown) out += "\x1b[?25h";
      cursor_shown = true;
    }
  }

  void start_frame(Nanoseconds now) {
    if (refit) {
      refit = false;
      const Layout fitted = fit(fd, cell);
      if (!(fitted == layout)) full = true;
      layout = fitted;
      text_dirty = true;
      line_shown.assign(1, '\x1b');  // the terminal may have moved it: not known
      cursor_placed = 0;
    }
    dirty = false;
    if (!layout.fits()) {  // shrunk below a picture: say so until it grows again
      if (!too_small_shown) {
        out += "\x1b[?25l\x1b[0m\x1b[2J\x1b[H";
        cursor_shown = false;
        cleared();
        out.append("enlarge the terminal", static_cast<std::size_t>(std::min(layout.columns, 20)));
        too_small_shown = true;
      }
      full = true;
      next_frame = now + frame_interval;
      return;
    }
    too_small_shown = false;
    Job job;
    job.pixels.assign(screen->pixels().begin(), screen->pixels().end());
    job.width = screen->mode().width;
    job.height = screen->mode().height;
    job.layout = layout;
    job.full = full;
    job.colours_kept = colours_kept && !full;
    frame_full = full;
    full = false;
    busy = true;
    frame_started = now;
    worker->post(std::move(job));
  }

  void pump() {
    if (resizes_seen != signals::resize_count()) {
      resizes_seen = signals::resize_count();
      refit = true;
      dirty = true;
    }
    if (resumes_seen != signals::resume_count()) {  // the alternate screen came back, blank
      resumes_seen = signals::resume_count();
      refit = true;
      full = true;
      dirty = true;
      text_dirty = true;
      cursor_shown = false;
      cleared();
    }
    if (busy) {
      std::string frame;
      if (!worker->take(frame)) {
        flush();
        return;
      }
      busy = false;
      // Frames at most about 30 a second, and rendering at most 40 % of the time.
      const Nanoseconds took = host::monotonic_ns() - frame_started;
      next_frame = frame_started + std::max(frame_interval, took * 5 / 2);
      if (!frame.empty()) {
        hide_cursor();
        out += frame;
        if (frame_full) cleared();
        cursor_placed = 0;  // the cursor is in the picture now
        colours_kept = true;
        text_dirty = true;
      }
    }
    if (text_dirty) write_text_line();
    flush();
    if (screen == nullptr || !dirty || busy || !drained()) return;
    const Nanoseconds now = host::monotonic_ns();
    if (now < next_frame) return;
    start_frame(now);
    if (text_dirty) write_text_line();
    flush();
  }

  int poll_set(pollfd* fds, Nanoseconds& due) const {
    int count = 0;
    if (busy) fds[count++] = {worker->ready_fd(), POLLIN, 0};
    if (!drained()) fds[count++] = {queue.fd(), POLLOUT, 0};
    if (dirty && !busy && drained()) due = std::min(due, next_frame);
    return count;
  }
};

std::unique_ptr<Picture> Picture::open(int fd, OutputQueue& out, const Glyphs& glyphs,
                                       const PictureSettings& settings,
                                       const TerminalAnswers& answers, std::string& why_not,
                                       const std::function<void()>& ready) {
  using Format = PictureSettings::Format;
  using Colours = PictureSettings::Colours;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
    why_not = "the terminal has no colours known (TERM is " +
              std::string(term == nullptr || *term == '\0' ? "not set" : term) + ")";
    return nullptr;
  }
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0) size = winsize{};
  CellSize cell = answered_cell(answers.cell_width, answers.cell_height, answers.window_width,
                                answers.window_height, size.ws_col, size.ws_row);
  Layout layout = fit(fd, cell);
  if (!layout.fits()) {
    why_not = "the terminal is too small for a picture (" + std::to_string(layout.columns) + "x" +
              std::to_string(layout.rows) + " cells, at least " + std::to_string(least_columns) +
              "x" + std::to_string(least_rows) + " needed)";
    return nullptr;
  }
  const chafa::Functions* with = chafa::load(why_not);
  if (with == nullptr) return nullptr;
  ChafaTermInfo* term_info = with->chafa_term_db_detect(with->chafa_term_db_get_default(), environ);
  auto has = [&](ChafaTermSeq seq) {
    return with->chafa_term_info_have_seq(term_info, seq) != FALSE;
  };
  const bool pixel_forced = settings.format == Format::kitty || settings.format == Format::sixel;
  if (pixel_forced && (layout.cell_width == 0 || layout.cell_height == 0)) {
    // Asked for, on a terminal that tells no cell size: a common one.
    cell = {10, 20};
    layout = fit(fd, cell);
  }
  const bool cells_known = layout.cell_width > 0 && layout.cell_height > 0;
  const bool ask = settings.format == Format::ask;
  Output output = Output::colours16;
  if (settings.format == Format::kitty ||
      (ask && cells_known && (answers.kitty || has(CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))))
    output = Output::kitty;
  else if (settings.format == Format::sixel ||
           (ask && cells_known && (answers.sixels || has(CHAFA_TERM_SEQ_BEGIN_SIXELS))))
    output = Output::sixels;
  else if (settings.colours == Colours::truecolor ||
           (settings.colours == Colours::ask && has(CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)))
    output = Output::truecolor;
  else if (settings.colours == Colours::c256 ||
           (settings.colours == Colours::ask && has(CHAFA_TERM_SEQ_SET_COLOR_FGBG_256)))
    output = Output::colours256;
  if (output == Output::sixels && !has(CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
    // The terminal said so, not its entry in the database.
    with->chafa_term_info_set_seq(term_info, CHAFA_TERM_SEQ_BEGIN_SIXELS, "\033P%1;%2;%3q",
                                  nullptr);
    with->chafa_term_info_set_seq(term_info, CHAFA_TERM_SEQ_END_SIXELS, "\033\\", nullptr);
  }

  auto state = std::make_unique<State>(fd, out);
  state->glyphs = glyphs;
  state->term_info = term_info;
  state->layout = layout;
  state->cell = cell;
  state->resizes_seen = signals::resize_count();
  state->resumes_seen = signals::resume_count();
  state->worker = std::make_unique<RenderThread>(output, unicode_charset(glyphs), term_info);
  if (!state->worker->usable()) {
    why_not = "no rendering thread";
    return nullptr;
  }
  if (ready) ready();
  // The handlers learn of the picture before the switch goes out, so that a signal between the two
  // (taken on any thread) still leaves the alternate screen.
  signals::set_alternate_screen(true);
  state->queue.append("\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J");
  state->cleared();
  state->flush();  // what the terminal does not take now goes first at the next flush
  return std::unique_ptr<Picture>(new Picture(std::move(state)));
}

void Picture::set_render_hook(void (*hook)()) { RenderThread::set_test_hook(hook); }

Picture::Picture(std::unique_ptr<State> state) : state_(std::move(state)) {}

Picture::~Picture() {
  state_->worker.reset();
  // What was not sent of a frame is dropped; CAN and ST end a sequence it may have cut short.
  state_->queue.drop();
  state_->queue.finish("\x18\x1b\\\x1b[0m\x1b[?25h\x1b[?1049l");
  signals::set_alternate_screen(false);
}

void Picture::mode_changed(const Screen& screen) {
  state_->screen = &screen;
  state_->dirty = true;
  state_->full = true;
  state_->shown_row = 0;
  state_->text_dirty = true;
}

void Picture::frame_changed(const Screen& screen) {
  State& s = *state_;
  s.screen = &screen;
  s.dirty = true;
  if ((++s.calls & 31) != 0) return;
  const Nanoseconds now = host::monotonic_ns();
  if (now < s.next_pump) return;
  s.next_pump = now + pump_interval;
  s.pump();
}

void Picture::text_written(const Screen& screen, int row, int) {
  state_->screen = &screen;
  state_->dirty = true;
  state_->shown_row = row;
  state_->text_dirty = true;
}

void Picture::text_scrolled(const Screen& screen, int first_row, int last_row) {
  State& s = *state_;
  s.screen = &screen;
  s.dirty = true;
  if (s.shown_row == first_row) s.shown_row = 0;
  else if (s.shown_row > first_row && s.shown_row <= last_row) --s.shown_row;
  s.text_dirty = true;
}

void Picture::cursor_moved(const Screen& screen, int row, int column) {
  state_->screen = &screen;
  state_->cursor_row = row;
  state_->cursor_column = column;
  state_->text_dirty = true;
}

void Picture::present(const Screen& screen) {
  state_->screen = &screen;
  state_->pump();
}

int Picture::poll_set(pollfd* fds, long long& due_ns) { return state_->poll_set(fds, due_ns); }

void Picture::pump() { state_->pump(); }

void Picture::wait_until(const timespec& deadline) {
  const Nanoseconds end = to_ns(deadline);
  for (;;) {
    state_->pump();
    const Nanoseconds now = host::monotonic_ns();
    if (now >= end) return;
    pollfd fds[2];
    Nanoseconds due = end;
    const int count = state_->poll_set(fds, due);
    const timespec timeout = to_timespec(std::max<Nanoseconds>(due - now, 0));
    ppoll(fds, static_cast<nfds_t>(count), &timeout, nullptr);
  }
}

}  // namespace sixteen::terminal
