#include "picture.hpp"

#include <chafa.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host/monotonic.hpp"
#include "services/console/cp866.hpp"
#include "services/graphics/screen.hpp"
#include "signals.hpp"

extern char** environ;

namespace sixteen::terminal {

namespace {

using Nanoseconds = long long;
using host::to_ns;
using host::to_timespec;

constexpr Nanoseconds frame_interval = 33'000'000;  // about 30 frames a second
// How often a run of drawing calls looks at the terminal: often enough to keep the frames
// coming, seldom enough that the drawing does not notice.
constexpr Nanoseconds pump_interval = 4'000'000;

// The largest image a pixel output sends for a picture.
constexpr int most_image_width = 2560, most_image_height = 1920;

// What the terminal shows pictures with, best first.
enum class Output { kitty, sixels, truecolor, colours256, colours16 };

void cup(std::string& out, int row, int column) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
}

// Where the picture and its text line stand on the terminal.
struct Layout {
  int columns = 0, rows = 0;            // the terminal's
  int cell_width = 0, cell_height = 0;  // pixels of a cell; 0 when the terminal does not tell
  int left = 1, top = 1, width = 0, height = 0;  // the picture, in cells
  int text_row = 0;                     // the line under it

  bool fits() const { return columns >= Picture::least_columns && rows >= Picture::least_rows; }
  bool operator==(const Layout&) const = default;
};

Layout fit(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    size.ws_col = 80;
    size.ws_row = 24;
  }
  Layout layout;
  layout.columns = size.ws_col;
  layout.rows = size.ws_row;
  if (size.ws_xpixel > 0 && size.ws_ypixel > 0) {
    layout.cell_width = size.ws_xpixel / size.ws_col;
    layout.cell_height = size.ws_ypixel / size.ws_row;
  }
  // Every mode is shown 4:3, in the rows above the text line; a cell is taken as half as wide
  // as it is high unless the terminal says otherwise.
  const double cell_aspect = layout.cell_width > 0 && layout.cell_height > 0
                                 ? static_cast<double>(layout.cell_height) / layout.cell_width
                                 : 2.0;
  // At two points a cell, 320 columns show every pixel of the widest mode: a larger terminal
  // gets the picture at that size, centred.
  const int most_columns = std::min(layout.columns, 320);
  int height = std::max(layout.rows - 1, 1);
  int width = static_cast<int>(std::lround(height * cell_aspect * 4 / 3));
  if (width > most_columns) {
    width = most_columns;
    height = std::max(1, static_cast<int>(std::lround(width * 3 / (4 * cell_aspect))));
  }
  layout.width = std::max(width, 1);
  layout.height = height;
  layout.left = (layout.columns - layout.width) / 2 + 1;
  layout.top = std::max((layout.rows - (layout.height + 1)) / 2 + 1, 1);
  layout.text_row = std::min(layout.top + layout.height, layout.rows);
  return layout;
}

int distance(std::uint32_t rgb, int r, int g, int b) {
  const int dr = static_cast<int>(rgb >> 16 & 0xFF) - r, dg = static_cast<int>(rgb >> 8 & 0xFF) - g,
            db = static_cast<int>(rgb & 0xFF) - b;
  return dr * dr + dg * dg + db * db;
}

// The palette colour nearest to `rgb`: a cell's colours are the screen's own but where chafa
// blends some of them.
int nearest_of_16(std::uint32_t rgb) {
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    const Rgb& c = default_palette[i];
    const Rgb& b = default_palette[best];
    if (distance(rgb, c.r, c.g, c.b) < distance(rgb, b.r, b.g, b.b)) best = i;
  }
  return best;
}

// The nearest of the 256-colour palette's fixed colours (the cube and the greys; the first 16
// are the terminal's to choose).
int nearest_of_256(std::uint32_t rgb) {
  static constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
  auto level = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
      if (std::abs(levels[i] - v) < std::abs(levels[best] - v)) best = i;
    return best;
  };
  const int r = level(static_cast<int>(rgb >> 16 & 0xFF)), g = level(static_cast<int>(rgb >> 8 & 0xFF)),
            b = level(static_cast<int>(rgb & 0xFF));
  const int cube = 16 + 36 * r + 6 * g + b;
  const int cube_distance = distance(rgb, levels[r], levels[g], levels[b]);
  const int mean = static_cast<int>(((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)) / 3);
  const int grey = std::clamp((mean - 8 + 5) / 10, 0, 23);
  const int grey_value = 8 + 10 * grey;
  return distance(rgb, grey_value, grey_value, grey_value) < cube_distance ? 232 + grey : cube;
}

// The colour as the output's colour code: always one of the screen's 16, in the terminal's
// nearest to it.
int colour_code(Output output, std::uint32_t rgb) {
  const int colour = nearest_of_16(rgb);
  if (output == Output::colours16) return colour;
  const Rgb& c = default_palette[colour];
  const std::uint32_t exact = static_cast<std::uint32_t>(c.r) << 16 | c.g << 8 | c.b;
  return output == Output::colours256 ? nearest_of_256(exact) : static_cast<int>(exact);
}

void set_colour(std::string& out, Output output, bool foreground, int code) {
  out += "\x1b[";
  if (output == Output::colours16) {
    // Palette order to the terminal's: black, red, green, yellow, blue, magenta, cyan, white.
    static constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int base = (foreground ? 30 : 40) + (code >= 8 ? 60 : 0);
    out += std::to_string(base + ansi[code & 7]);
  } else if (output == Output::colours256) {
    out += foreground ? "38;5;" : "48;5;";
    out += std::to_string(code);
  } else {
    out += foreground ? "38;2;" : "48;2;";
    out += std::to_string(code >> 16 & 0xFF) + ';' + std::to_string(code >> 8 & 0xFF) + ';' +
           std::to_string(code & 0xFF);
  }
  out += 'm';
}

struct Job {
  std::vector<std::uint8_t> pixels;
  int width = 0, height = 0;
  Layout layout;
  bool full = true;  // the terminal shows none of the picture: draw every cell
};

// Turns frames into the bytes that show them; runs on the rendering thread.
class Renderer {
 public:
  Renderer(Output output, bool unicode, ChafaTermInfo* term_info)
      : output_(output), unicode_(unicode), term_info_(term_info) {}
  ~Renderer() { release(); }
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  std::string render(const Job& job) {
    bool full = job.full;
    if (config_ == nullptr || !(job.layout == layout_) || job.width != width_ ||
        job.height != height_) {
      configure(job);
      full = true;
    }
    std::string out = "\x1b[?25l";
    if (full) out += "\x1b[0m\x1b[2J";
    if (output_ == Output::kitty || output_ == Output::sixels) {
      reduce(job, image_width_, image_height_);
      ChafaCanvas* canvas = canvas_for(layout_.width, layout_.height);
      chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba_.data(),
                                   image_width_, image_height_, image_width_ * 4);
      if (output_ == Output::kitty) out += "\x1b_Ga=d,d=A\x1b\\";  // the last frame's image
      cup(out, layout_.top, layout_.left);
      GString* image = chafa_canvas_print(canvas, term_info_);
      out.append(image->str, image->len);
      g_string_free(image, TRUE);
      return out;
    }
    const int width = layout_.width * 2, height = layout_.height * 2;
    reduce(job, width, height);
    // Only the cells within the bounds of what changed go through chafa: a cell's symbol
    // depends on its own four points alone.
    int left = 0, top = 0, right = layout_.width - 1, bottom = layout_.height - 1;
    if (!full && !changed_cells(left, top, right, bottom)) return {};
    previous_.swap(rgba_);
    const int columns = right - left + 1, rows = bottom - top + 1;
    ChafaCanvas* canvas = canvas_for(columns, rows);
    const std::size_t first = (static_cast<std::size_t>(top) * 2 * width + left * 2) * 4;
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, previous_.data() + first,
                                 columns * 2, rows * 2, width * 4);
    symbols(out, canvas, full, left, top, columns, rows);
    return out;
  }

 private:
  struct Cell {
    char32_t symbol = 0;
    int foreground = -1, background = -1;
    bool operator==(const Cell&) const = default;
  };

  void put(std::size_t i, std::uint8_t colour) {
    const Rgb& c = default_palette[colour & 15];
    rgba_[4 * i] = c.r;
    rgba_[4 * i + 1] = c.g;
    rgba_[4 * i + 2] = c.b;
    rgba_[4 * i + 3] = 0xFF;
  }

  // The frame at `width` x `height` points: two by two a cell, the four shapes a cell's
  // quadrant symbols can show, or the pixel outputs' image. A point takes the commonest colour
  // other than black among the pixels it stands for (the one it falls in, where the frame is
  // the smaller), so a line one pixel wide stays whole at any reduction, and chafa's scaler
  // has nothing to blend.
  void reduce(const Job& job, int width, int height) {
    rgba_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    auto edge = [](int i, int from, int to) { return static_cast<int>(1LL * i * from / to); };
    for (int y = 0; y < height; ++y) {
      const int y0 = edge(y, job.height, height);
      const int y1 = std::max(edge(y + 1, job.height, height), y0 + 1);
      for (int x = 0; x < width; ++x) {
        const int x0 = edge(x, job.width, width);
        const int x1 = std::max(edge(x + 1, job.width, width), x0 + 1);
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x;
        if (x1 - x0 == 1 && y1 - y0 == 1) {  // the frame the smaller: no choice
          put(at, job.pixels[static_cast<std::size_t>(y0) * job.width + x0]);
          continue;
        }
        int counts[16] = {};
        for (int sy = y0; sy < y1; ++sy) {
          const std::uint8_t* row = job.pixels.data() + static_cast<std::size_t>(sy) * job.width;
          for (int sx = x0; sx < x1; ++sx) ++counts[row[sx] & 15];
        }
        int colour = 0;
        for (int c = 1; c < 16; ++c)
          if (counts[c] > 0 && (colour == 0 || counts[c] > counts[colour])) colour = c;
        put(at, static_cast<std::uint8_t>(colour));
      }
    }
  }

  void configure(const Job& job) {
    release();
    layout_ = job.layout;
    width_ = job.width;
    height_ = job.height;
    config_ = chafa_canvas_config_new();
    chafa_canvas_config_set_canvas_mode(config_, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_dither_mode(config_, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config_, FALSE);
    if (output_ == Output::kitty || output_ == Output::sixels) {
      chafa_canvas_config_set_pixel_mode(
          config_, output_ == Output::kitty ? CHAFA_PIXEL_MODE_KITTY : CHAFA_PIXEL_MODE_SIXELS);
      // The image fills its cells pixel for pixel, up to a size whose frames are still quick to
      // send (kitty scales a smaller one to its cells; sixels show it smaller).
      const int cell_width = std::clamp(most_image_width / layout_.width, 1, layout_.cell_width);
      const int cell_height =
          std::clamp(most_image_height / layout_.height, 1, layout_.cell_height);
      chafa_canvas_config_set_cell_geometry(config_, cell_width, cell_height);
      image_width_ = layout_.width * cell_width;
      image_height_ = layout_.height * cell_height;
    } else {
      chafa_canvas_config_set_pixel_mode(config_, CHAFA_PIXEL_MODE_SYMBOLS);
      // Quadrants, halves, full and blank: they show the reduced frame exactly, and every
      // terminal font has them. A charset without them gets cells of one colour each.
      symbol_map_ = chafa_symbol_map_new();
      chafa_symbol_map_add_by_tags(
          symbol_map_,
          unicode_ ? static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_QUAD | CHAFA_SYMBOL_TAG_HALF |
                                                  CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_SPACE)
                   : CHAFA_SYMBOL_TAG_SPACE);
      chafa_canvas_config_set_symbol_map(config_, symbol_map_);
      chafa_canvas_config_set_work_factor(config_, 0.2F);
    }
    cells_.assign(static_cast<std::size_t>(layout_.width) * static_cast<std::size_t>(layout_.height),
                  Cell{});
    previous_.clear();
  }

  // A canvas of `columns` x `rows` cells, kept while the size stays.
  ChafaCanvas* canvas_for(int columns, int rows) {
    if (canvas_ != nullptr && canvas_columns_ == columns && canvas_rows_ == rows) return canvas_;
    if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
    chafa_canvas_config_set_geometry(config_, columns, rows);
    canvas_ = chafa_canvas_new(config_);
    canvas_columns_ = columns;
    canvas_rows_ = rows;
    return canvas_;
  }

  // The bounds of the cells whose points differ from the frame before; false when none do.
  bool changed_cells(int& left, int& top, int& right, int& bottom) const {
    if (previous_.size() != rgba_.size()) return true;
    const std::size_t row_bytes = static_cast<std::size_t>(layout_.width) * 2 * 4;
    left = layout_.width;
    top = layout_.height;
    right = bottom = -1;
    for (int y = 0; y < layout_.height; ++y) {
      const std::size_t at = static_cast<std::size_t>(y) * 2 * row_bytes;
      const std::uint8_t* now = rgba_.data() + at;
      const std::uint8_t* before = previous_.data() + at;
      if (std::memcmp(now, before, 2 * row_bytes) == 0) continue;
      for (int x = 0; x < layout_.width; ++x) {
        const std::size_t cell = static_cast<std::size_t>(x) * 8;
        if (std::memcmp(now + cell, before + cell, 8) == 0 &&
            std::memcmp(now + row_bytes + cell, before + row_bytes + cell, 8) == 0)
          continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    return right >= 0;
  }

  void release() {
    if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
    if (config_ != nullptr) chafa_canvas_config_unref(config_);
    if (symbol_map_ != nullptr) chafa_symbol_map_unref(symbol_map_);
    canvas_ = nullptr;
    config_ = nullptr;
    symbol_map_ = nullptr;
  }

  // Many 16-colour terminals (the Linux console among them) show a bright background as its
  // dark colour: the bright colour goes in front, on the complement of the symbol.
  static void bright_in_front(Cell& cell) {
    // Indexed by the quadrants shown: bits top left, top right, bottom left, bottom right.
    static constexpr char32_t by_quadrants[16] = {
        U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
        U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588'};
    const auto* found = std::find(std::begin(by_quadrants), std::end(by_quadrants), cell.symbol);
    if (found == std::end(by_quadrants)) return;
    cell.symbol = by_quadrants[15 - (found - std::begin(by_quadrants))];
    const int background = std::max(cell.foreground, 0);
    cell.foreground = cell.background;
    cell.background = background;
  }

  // The cells of `canvas` (at `left`, `top` of the picture) that differ from what the terminal
  // shows, each run of them after one cursor move.
  void symbols(std::string& out, ChafaCanvas* canvas, bool full, int left, int top, int columns,
               int rows) {
    int foreground = -2, background = -2;  // as the terminal has them; -2 not known
    int at_row = -1, at_column = -1;
    for (int cy = 0; cy < rows; ++cy) {
      for (int cx = 0; cx < columns; ++cx) {
        const int x = left + cx, y = top + cy;
        Cell cell;
        cell.symbol = chafa_canvas_get_char_at(canvas, cx, cy);
        if (cell.symbol == 0) continue;  // the second half of a wide symbol
        gint fg = 0, bg = 0;
        chafa_canvas_get_raw_colors_at(canvas, cx, cy, &fg, &bg);
        cell.background = colour_code(output_, static_cast<std::uint32_t>(std::max(bg, 0)));
        if (cell.symbol != U' ')
          cell.foreground = colour_code(output_, static_cast<std::uint32_t>(std::max(fg, 0)));
        if (output_ == Output::colours16 && unicode_ && cell.background >= 8 &&
            cell.foreground < 8)
          bright_in_front(cell);
        Cell& shown = cells_[static_cast<std::size_t>(y * layout_.width + x)];
        if (!full && shown == cell) continue;
        shown = cell;
        if (at_row != y || at_column != x) cup(out, layout_.top + y, layout_.left + x);
        if (cell.foreground >= 0 && cell.foreground != foreground) {
          set_colour(out, output_, true, cell.foreground);
          foreground = cell.foreground;
        }
        if (cell.background != background) {
          set_colour(out, output_, false, cell.background);
          background = cell.background;
        }
        append_utf8(out, cell.symbol);
        at_row = y;
        at_column = x + 1;
      }
    }
    out += "\x1b[0m";
  }

  Output output_;
  bool unicode_;
  ChafaTermInfo* term_info_;
  ChafaCanvasConfig* config_ = nullptr;
  ChafaCanvas* canvas_ = nullptr;
  int canvas_columns_ = 0, canvas_rows_ = 0;
  ChafaSymbolMap* symbol_map_ = nullptr;
  Layout layout_;
  int width_ = 0, height_ = 0;
  std::vector<Cell> cells_;
  std::vector<std::uint8_t> rgba_;
  int image_width_ = 0, image_height_ = 0;  // pixel outputs' image
  std::vector<std::uint8_t> previous_;  // the points of the frame rendered last
};

// The rendering thread: takes one frame at a time, and says on an eventfd when its bytes are
// ready. It takes no signals: their handlers run on the program's thread, between its writes.
class Worker {
 public:
  Worker(Output output, bool unicode, ChafaTermInfo* term_info)
      : renderer_(output, unicode, term_info),
        ready_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    // Chafa on this thread alone, so that the limit on rendering time bounds the processor
    // time too (its pool of threads took four fifths of a core for bars in sixels).
    chafa_set_n_threads(1);
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    thread_ = std::thread([this] {
      // A fault of its own must still reach the handler that restores the terminal: a blocked
      // fault signal kills the process without it.
      sigset_t faults;
      sigemptyset(&faults);
      for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
        sigaddset(&faults, signal);
      pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
      run();
    });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    if (ready_fd_ >= 0) close(ready_fd_);
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  bool usable() const { return ready_fd_ >= 0; }
  int ready_fd() const { return ready_fd_; }

  void post(Job job) {
    {
      std::lock_guard lock(mutex_);
      job_ = std::move(job);
      has_job_ = true;
    }
    wake_.notify_one();
  }

  // Appends the bytes of the frame posted last, once they are ready.
  bool take(std::string& out) {
    std::lock_guard lock(mutex_);
    if (!has_result_) return false;
    out += result_;
    result_.clear();
    has_result_ = false;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(ready_fd_, &count, sizeof count);
    return true;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return has_job_ || stopping_; });
      if (stopping_) return;
      Job job = std::move(job_);
      has_job_ = false;
      lock.unlock();
      std::string bytes = renderer_.render(job);
      lock.lock();
      result_ = std::move(bytes);
      has_result_ = true;
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t n = ::write(ready_fd_, &one, sizeof one);
    }
  }

  Renderer renderer_;
  int ready_fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  Job job_;
  bool has_job_ = false, has_result_ = false, stopping_ = false;
  std::string result_;
  std::thread thread_;
};

bool unicode_charset(const Glyphs& glyphs) {
  // Glyphs are UTF-8 for every charset but the 8-bit Cyrillic ones.
  return glyphs[0xDB].size() > 1;
}

}  // namespace

struct Picture::State {
  int fd;
  int out_fd;  // fd's terminal opened again without blocking, or fd itself
  Glyphs glyphs;
  ChafaTermInfo* term_info = nullptr;
  std::unique_ptr<Worker> worker;
  Layout layout;
  const Screen* screen = nullptr;

  bool dirty = false;       // the frame changed since it was last sent for rendering
  bool text_dirty = true;   // the text line must be written again
  bool busy = false;        // a frame is being rendered
  bool full = true;         // the next frame draws every cell
  bool refit = false;       // the terminal's size may have changed
  bool too_small_shown = false;
  Nanoseconds next_frame = 0, next_pump = 0, frame_started = 0;
  unsigned calls = 0;
  std::string out;  // bytes for the terminal; out[0, sent) are written
  std::size_t sent = 0;
  unsigned resizes_seen = 0, resumes_seen = 0;

  int shown_row = 0;  // the text row in the line under the picture; 0 none
  int cursor_row = 1, cursor_column = 1;

  ~State() {
    worker.reset();
    if (out_fd != fd) close(out_fd);
    if (term_info != nullptr) chafa_term_info_unref(term_info);
  }

  // Writes what the terminal takes now.
  void flush() {
    while (sent < out.size()) {
      const ssize_t n = ::write(out_fd, out.data() + sent, out.size() - sent);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        return;
      } else {  // the terminal is gone
        break;
      }
    }
    out.clear();
    sent = 0;
  }

  bool drained() const { return out.empty(); }

  void write_text_line() {
    text_dirty = false;
    if (!layout.fits()) return;
    const int row = layout.text_row;
    out += "\x1b[?25l";
    cup(out, row, 1);
    out += "\x1b[0m\x1b[2K";
    const std::string text = screen != nullptr && shown_row > 0 ? screen->row_text(shown_row) : "";
    const bool cursor_here = cursor_row == shown_row && shown_row > 0;
    const int length = std::max(static_cast<int>(text.size()), cursor_here ? cursor_column : 0);
    // Under the picture's left edge when the line fits there; the end with the cursor when it
    // does not fit at all.
    const int start = std::max(1, std::min(layout.left, layout.columns - length + 1));
    const int skip = std::max(0, length - layout.columns);
    cup(out, row, start);
    for (int i = skip; i < static_cast<int>(text.size()) && i - skip < layout.columns; ++i)
      out += glyphs[static_cast<unsigned char>(text[static_cast<std::size_t>(i)])];
    if (cursor_here) {
      cup(out, row, start + cursor_column - 1 - skip);
      out += "\x1b[?25h";
    }
  }

  void start_frame(Nanoseconds now) {
    if (refit) {
      refit = false;
      const Layout fitted = fit(fd);
      if (!(fitted == layout)) full = true;
      layout = fitted;
      text_dirty = true;
    }
    dirty = false;
    if (!layout.fits()) {  // shrunk below a picture: say so until it grows again
      if (!too_small_shown) {
        out += "\x1b[?25l\x1b[0m\x1b[2J\x1b[H";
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
    }
    if (busy && worker->take(out)) {
      busy = false;
      // Frames at most about 30 a second, and rendering at most 40 % of the time.
      const Nanoseconds took = host::monotonic_ns() - frame_started;
      next_frame = frame_started + std::max(frame_interval, took * 5 / 2);
      text_dirty = true;  // the cursor is in the picture now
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
    if (!drained()) fds[count++] = {out_fd, POLLOUT, 0};
    if (dirty && !busy && drained()) due = std::min(due, next_frame);
    return count;
  }
};

std::unique_ptr<Picture> Picture::open(int fd, const Glyphs& glyphs, std::string& why_not) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
    why_not = "the terminal has no colours known (TERM is " +
              std::string(term == nullptr || *term == '\0' ? "not set" : term) + ")";
    return nullptr;
  }
  const Layout layout = fit(fd);
  if (!layout.fits()) {
    why_not = "the terminal is too small for a picture (" + std::to_string(layout.columns) + "x" +
              std::to_string(layout.rows) + " cells, at least " + std::to_string(least_columns) +
              "x" + std::to_string(least_rows) + " needed)";
    return nullptr;
  }
  ChafaTermInfo* term_info = chafa_term_db_detect(chafa_term_db_get_default(), environ);
  auto has = [&](ChafaTermSeq seq) { return chafa_term_info_have_seq(term_info, seq) != FALSE; };
  const bool cells_known = layout.cell_width > 0 && layout.cell_height > 0;
  Output output = Output::colours16;
  if (cells_known && has(CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
    output = Output::kitty;
  else if (cells_known && has(CHAFA_TERM_SEQ_BEGIN_SIXELS))
    output = Output::sixels;
  else if (has(CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT))
    output = Output::truecolor;
  else if (has(CHAFA_TERM_SEQ_SET_COLOR_FGBG_256))
    output = Output::colours256;

  auto state = std::make_unique<State>();
  state->fd = fd;
  state->out_fd = fd;
  state->glyphs = glyphs;
  state->term_info = term_info;
  state->layout = layout;
  state->resizes_seen = signals::resize_count();
  state->resumes_seen = signals::resume_count();
  // A description of its own for the terminal, so that not blocking on it leaves the shell's
  // standard output as it was.
  if (const char* name = ttyname(fd); name != nullptr) {
    const int out_fd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (out_fd >= 0) state->out_fd = out_fd;
  }
  state->worker = std::make_unique<Worker>(output, unicode_charset(glyphs), term_info);
  if (!state->worker->usable()) {
    why_not = "no rendering thread";
    return nullptr;
  }
  state->out = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
  while (!state->drained()) {  // the switch goes out whole, before anything else
    state->flush();
    if (!state->drained()) {
      pollfd writable{state->out_fd, POLLOUT, 0};
      poll(&writable, 1, 100);
    }
  }
  signals::set_alternate_screen(true);
  return std::unique_ptr<Picture>(new Picture(std::move(state)));
}

Picture::Picture(std::unique_ptr<State> state) : state_(std::move(state)) {}

Picture::~Picture() {
  state_->worker.reset();
  // What was not sent of a frame is dropped; CAN and ST end a sequence it may have cut short.
  const std::string leave = "\x18\x1b\\\x1b[0m\x1b[?25h\x1b[?1049l";
  for (std::size_t at = 0; at < leave.size();) {
    const ssize_t n = ::write(state_->fd, leave.data() + at, leave.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd writable{state_->fd, POLLOUT, 0};
      poll(&writable, 1, 100);
      continue;
    }
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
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
  if (s.shown_row == first_row)
    s.shown_row = 0;
  else if (s.shown_row > first_row && s.shown_row <= last_row)
    --s.shown_row;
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
