// The window: the graphics screen in a 4:3 area of an SDL window, scaled without blur by a whole
// factor (or as SIXTEEN_SCALE says: frame_parts.hpp) and centred in black. An area with fewer
// columns or rows than the mode shows the frame reduced in software (host/reduction.hpp) pixel for
// pixel, since scaling would drop whole lines of it. Drawing only marks the
// frame dirty; it is shown at most at the display's refresh rate from inside the display calls,
// and whenever the program is about to block. Only the rows and columns that changed since the
// last frame shown are scaled and sent to the display (straight into the window's surface), so
// that a frame costs what it changed, whatever the window's size. The user's end and a screen it
// can no longer show go to the end request, and the call under way returns.
#include "window.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "events.hpp"
#include "frame_parts.hpp"
#include "lost_display.hpp"
#include "platform/host/reduction.hpp"
#include "platform/host/shown.hpp"
#include "saving.hpp"
#include "sdl_setup.hpp"
#include "services/graphics/screen.hpp"

namespace sixteen::window {

namespace {

// Every mode fills the same 4:3 area; this is its size at scale 1, the smallest window.
constexpr int area_width = 640, area_height = 480;
// Kept free for a title bar when the opening size is chosen.
constexpr int title_bar_allowance = 48;
constexpr int status_closed = 0, status_interrupted = 130;
// While a program draws, the time between frames is at least this many times what showing one
// takes: a renderer that draws in software costs the program a tenth of its speed at most.
constexpr long long show_share = 10;
// The clock is read at every this many changes only: reading it costs as much as drawing a
// small circle, and a frame is due only every 16 ms or so.
constexpr int changes_between_looks = 16;

// SDL's drivers that draw into memory only, whether asked for or fallen back to when SDL finds
// no display: a window there is seen by no one and gets no keys.
bool shows_nothing(const char* driver) {
  if (driver == nullptr) return true;
  for (const char* blind : {"offscreen", "dummy", "evdev"})
    if (SDL_strcasecmp(driver, blind) == 0) return true;
  return false;
}

// The title says where the window's own keys are, as nothing over the picture may.
std::string titled(const std::string& name, bool recording) {
  return name +
         (recording ? " - recording - F9 stops it" : " - F11 full screen, F12 picture, F9 record");
}

bool set(const char* variable) {
  const char* value = SDL_getenv(variable);
  return value != nullptr && *value != '\0';
}

// The largest whole multiple of the 4:3 area that fits the desktop of the first display, `usable`;
// 0 when its size is not known.
int fitting_scale(SDL_Rect& usable) {
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 0;
  int scale = 1;
  while (area_width * (scale + 1) <= usable.w &&
         area_height * (scale + 1) + title_bar_allowance <= usable.h)
    ++scale;
  return scale;
}

// Frees what it holds unless released: the steps of opening a window undo themselves on failure.
struct Opening {
  bool watched = false;
  bool video = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_Surface* surface = nullptr;  // the window's own, when it is drawn into without a renderer
  void release() {
    watched = false;
    video = false;
    window = nullptr;
    renderer = nullptr;
    texture = nullptr;
    surface = nullptr;
  }
  ~Opening() {
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    if (video) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      release_sdl();
    }
    if (watched) unwatch_display();
  }
};

SDL_Texture* make_texture(SDL_Renderer* renderer, int width, int height) {
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STREAMING, width, height);
  if (texture != nullptr) SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  return texture;
}

SDL_Texture* make_texture(SDL_Renderer* renderer, const ModeInfo& mode) {
  return make_texture(renderer, mode.width, mode.height);
}

// Whether `area` has fewer columns or rows than the mode's frame: it is shown reduced.
bool reduced_in(const SDL_Rect& area, const ModeInfo& mode) {
  return area.w < mode.width || area.h < mode.height;
}

class SdlWindow final : public Window, private Display, private Keyboard {
 public:
  SdlWindow(Opening& opening, std::string title, const Screen& screen, EndRequest& end,
            const Scaling& scaling, DisplayLost lost)
      : end_(end),
        title_(std::move(title)),
        saving_(title_),
        scaling_(scaling),
        window_(opening.window),
        renderer_(opening.renderer),
        texture_(opening.texture),
        surface_(opening.surface),
        screen_(&screen),
        texture_mode_(&screen.mode()) {
    opening.release();
    // A lost display writes the recording under way first. The thread that learns of it is
    // the window's, inside a call to SDL: never within a step of the recording, none of which
    // calls SDL; and the recording's lock keeps it whole should it be another.
    watch_display([this, lost = std::move(lost)](const char* why) {
      saving_.stop(monotonic_ns());
      lost(why);
    });
    for (std::size_t i = 0; i < 16; ++i) {
      const Rgb& c = default_palette[i];
      palette_[i] = 0xFF000000u | static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b);
    }
    SDL_DisplayMode desktop{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    int rate = 60;
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &desktop) == 0 &&
        desktop.refresh_rate >= 24 && desktop.refresh_rate <= 360)
      rate = desktop.refresh_rate;
    frame_ns_ = 1000000000LL / rate;
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    SDL_StartTextInput();
    SDL_RaiseWindow(window_);  // so that the keys typed next go to it
    dirty_ = true;
    show();
    schedule(monotonic_ns());
  }

  ~SdlWindow() override {
    if (reduced_texture_ != nullptr) SDL_DestroyTexture(reduced_texture_);
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    unwatch_display();
    // SDL's video stays up: the window closes only as the program ends, and quitting it would
    // unload the display libraries just before the process lets go of them anyway.
  }

  Display& display() override { return *this; }
  Keyboard& keyboard() override { return *this; }

  void wait_until(const timespec& boundary) override {
    const long long at = to_ns(boundary);
    for (;;) {
      serve();
      const long long left = at - monotonic_ns();
      if (left <= 0 || end_.requested()) return;
      // SDL waits in whole milliseconds; the last fraction is slept exactly.
      if (left < 1000000) return sleep_until_ns(at);
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, static_cast<int>(left / 1000000)) != 0) handle(event);
    }
  }

 private:
  void mode_changed(const Screen& screen) override {
    screen_ = &screen;
    if (renderer_ != nullptr && (screen.mode().width != texture_mode_->width ||
                                 screen.mode().height != texture_mode_->height))
      replace_texture();
    texture_mode_ = &screen.mode();
    changed();
  }
  void frame_changed(const Screen&) override { changed(); }
  void text_written(const Screen&, int, int) override { changed(); }
  void text_run_written(const Screen&, int, int, int) override { changed(); }
  void text_scrolled(const Screen&, int, int) override { changed(); }
  // The cursor of a graphics screen is drawn into its pixels, which report their own change.
  void cursor_moved(const Screen&, int, int) override { due(); }
  void present(const Screen&) override {
    const long long now = monotonic_ns();
    serve();
    schedule(now);
  }

  Key next_key() override {
    for (;;) {
      serve();
      if (end_.requested()) return {};
      if (!keys_.empty()) {
        const Key key = keys_.front();
        keys_.pop_front();
        return key;
      }
      SDL_Event event;
      if (SDL_WaitEvent(&event) != 0) {
        handle(event);
      } else {
        SDL_Delay(10);  // SDL could not wait; try again without spinning
      }
    }
  }

  void changed() {
    dirty_ = true;
    due();
  }

  // Cheap unless a frame is due: then events are handled and a changed frame shown.
  void due() {
    if (++changes_ < changes_between_looks) return;
    changes_ = 0;
    const long long now = monotonic_ns();
    if (now < next_due_ns_) return;
    serve();
    schedule(now);
  }

  void schedule(long long now) { next_due_ns_ = now + std::max(frame_ns_, show_share * show_ns_); }

  // Handles the events that have come and shows what needs showing.
  void serve() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) handle(event);
    if (dirty_ || stale_) show();
  }

  void handle(const SDL_Event& event) {
    switch (event_keys_.translate(event, keys_)) {
      case Command::none: break;
      case Command::redraw: stale_ = true; break;
      case Command::reload:
        if (renderer_ != nullptr) replace_texture();
        reduced_known_ = false;
        dirty_ = true;
        break;
      case Command::toggle_fullscreen:
        if (SDL_SetWindowFullscreen(window_, fullscreen_ ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) == 0)
          fullscreen_ = !fullscreen_;
        stale_ = true;
        break;
      case Command::screenshot:
        if (const auto pixels = frame(); !pixels.empty())
          saving_.screenshot(pixels, screen_->mode().width, screen_->mode().height);
        break;
      case Command::toggle_recording: toggle_recording(); break;
      case Command::close: end_.end(status_closed); break;
      case Command::interrupt: end_.end(status_interrupted); break;
    }
  }

  // The recording starts with the frame as it is, shown first if it changed.
  void toggle_recording() {
    if (saving_.recording()) {
      saving_.stop(monotonic_ns());
      SDL_SetWindowTitle(window_, titled(title_, false).c_str());
      return;
    }
    if (dirty_) show();
    const auto pixels = frame();
    if (pixels.empty() ||
        !saving_.start(pixels, screen_->mode().width, screen_->mode().height, monotonic_ns()))
      return;
    SDL_SetWindowTitle(window_, titled(title_, true).c_str());
  }

  void replace_texture() {
    SDL_Texture* texture = make_texture(renderer_, screen_->mode());
    if (texture == nullptr) {
      broken_ = true;  // the old texture has the wrong size: nothing more is shown
      end_.fault(std::string("the window cannot show the screen: ") + SDL_GetError());
      return;
    }
    SDL_DestroyTexture(texture_);
    texture_ = texture;
    frame_changes_.forget();
  }

  void show() {
    if (broken_) return;
    const long long start = monotonic_ns();
    if (dirty_ && saving_.recording()) {
      if (const auto pixels = frame(); !pixels.empty())
        saving_.shown(pixels, screen_->mode().width, screen_->mode().height, start);
    }
    if (renderer_ == nullptr) paint_surface();
    else render();
    dirty_ = false;
    stale_ = false;
    show_ns_ = monotonic_ns() - start;
  }

  // The frame's pixels when it is a graphics screen's; empty for the text screen, which is not
  // shown here.
  std::span<const std::uint8_t> frame() const {
    const ModeInfo& mode = screen_->mode();
    const auto pixels = screen_->pixels();
    const auto count = static_cast<std::size_t>(mode.width) * static_cast<std::size_t>(mode.height);
    return pixels.size() < count ? std::span<const std::uint8_t>() : pixels.first(count);
  }

  // Into the window's surface: the parts that changed, or everything when the window's pixels
  // were lost, its size changed, the surface is new or the picture moved (a mode of another
  // width: its old pixels around the new picture must go).
  void paint_surface() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    const ModeInfo& mode = screen_->mode();
    const SDL_Rect area = picture_area(scaling_, mode.width, surface->w, surface->h);
    const bool whole = stale_ || repaint_ || surface != surface_ || surface->w != surface_width_ ||
                       surface->h != surface_height_ || !SDL_RectEquals(&area, &surface_area_);
    const auto pixels = frame();
    if (!whole && (!dirty_ || pixels.empty())) return;
    if (surface != surface_ || surface->format->format != surface_format_) {
      for (int i = 0; i < 16; ++i) {
        const Rgb& c = default_palette[i];
        surface_palette_[static_cast<std::size_t>(i)] = SDL_MapRGB(surface->format, c.r, c.g, c.b);
      }
      surface_format_ = surface->format->format;
    }
    surface_ = surface;
    surface_width_ = surface->w;
    surface_height_ = surface->h;
    surface_area_ = area;
    if (whole) frame_changes_.forget();
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
      repaint_ = true;
      return;
    }
    if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    shown_.clear();
    if (!pixels.empty()) {
      // Reduced, the frame's changed parts are reduced into the frame as shown, which is then
      // painted 1:1; it is whole again whenever the area or the mode changes (all new then).
      const bool reduced = reduced_in(area, mode);
      const std::uint8_t* shown = pixels.data();
      if (reduced) {
        reduction_.fit(mode.width, mode.height, area.w, area.h);
        reduced_.resize(static_cast<std::size_t>(area.w) * static_cast<std::size_t>(area.h));
        scaler_.fit(area.w, area.h, area);
        shown = reduced_.data();
      } else {
        scaler_.fit(mode.width, mode.height, area);
      }
      for (const SDL_Rect& part : frame_changes_.since_last(pixels, mode.width, mode.height)) {
        SDL_Rect piece = part;
        if (reduced) {
          const host::Area done =
              reduction_.reduce(pixels.data(), {part.x, part.y, part.w, part.h}, reduced_.data());
          piece = {done.x, done.y, done.w, done.h};
          if (SDL_RectEmpty(&piece)) continue;
        }
        const SDL_Rect painted =
            scaler_.paint(shown, piece, surface_palette_.data(), surface->pixels, surface->pitch);
        if (!SDL_RectEmpty(&painted)) shown_.push_back(painted);
      }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    int failed = 0;
    if (whole) failed = SDL_UpdateWindowSurface(window_);
    else if (!shown_.empty())
      failed =
          SDL_UpdateWindowSurfaceRects(window_, shown_.data(), static_cast<int>(shown_.size()));
    repaint_ = failed != 0;
  }

  // Through the renderer: the texture holds the frame, copied whole to the window; a reduced
  // frame has a texture of the area's size.
  void render() {
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return;
    const SDL_Rect area = picture_area(scaling_, screen_->mode().width, width, height);
    SDL_Texture* shown = reduced_in(area, screen_->mode()) ? upload_reduced(area) : nullptr;
    if (shown == nullptr) {
      if (dirty_) upload();
      shown = texture_;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, shown, nullptr, &area);
    SDL_RenderPresent(renderer_);
  }

  // The whole frame reduced to `area`, in a texture of its size; nullptr when none can be made
  // (the frame is then scaled as at any other size).
  SDL_Texture* upload_reduced(const SDL_Rect& area) {
    const ModeInfo& mode = screen_->mode();
    const auto pixels = frame();
    if (pixels.empty()) return nullptr;
    if (reduced_texture_ == nullptr || area.w != reduced_width_ || area.h != reduced_height_) {
      if (reduced_texture_ != nullptr) SDL_DestroyTexture(reduced_texture_);
      reduced_texture_ = make_texture(renderer_, area.w, area.h);
      if (reduced_texture_ == nullptr) return nullptr;
      reduced_width_ = area.w;
      reduced_height_ = area.h;
      reduced_known_ = false;
    }
    // The frame's texture no longer follows the frame: all of it is sent when it is used again.
    frame_changes_.forget();
    if (!dirty_ && reduced_known_) return reduced_texture_;
    reduction_.fit(mode.width, mode.height, area.w, area.h);
    reduced_.resize(static_cast<std::size_t>(area.w) * static_cast<std::size_t>(area.h));
    reduction_.reduce(pixels.data(), {0, 0, mode.width, mode.height}, reduced_.data());
    void* out = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(reduced_texture_, nullptr, &out, &pitch) != 0) {
      reduced_known_ = false;
      return reduced_texture_;
    }
    const std::uint8_t* in = reduced_.data();
    for (int y = 0; y < area.h; ++y, in += area.w) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<unsigned char*>(out) + y * pitch);
      for (int x = 0; x < area.w; ++x) row[x] = palette_[in[x] & 15];
    }
    SDL_UnlockTexture(reduced_texture_);
    reduced_known_ = true;
    return reduced_texture_;
  }

  // The parts of the frame that changed, into the texture.
  void upload() {
    const ModeInfo& mode = screen_->mode();
    const auto pixels = frame();
    if (pixels.empty()) return;
    for (const SDL_Rect& part : frame_changes_.since_last(pixels, mode.width, mode.height)) {
      void* out = nullptr;
      int pitch = 0;
      if (SDL_LockTexture(texture_, &part, &out, &pitch) != 0) {
        frame_changes_.forget();  // this part is not in the texture: all of it is sent next time
        continue;
      }
      const std::uint8_t* in =
          pixels.data() + static_cast<std::size_t>(part.y) * static_cast<std::size_t>(mode.width) +
          static_cast<std::size_t>(part.x);
      for (int y = 0; y < part.h; ++y, in += mode.width) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<unsigned char*>(out) + y * pitch);
        for (int x = 0; x < part.w; ++x) row[x] = palette_[in[x] & 15];
      }
      SDL_UnlockTexture(texture_);
    }
  }

  EndRequest& end_;
  const std::string title_;  // the program's name
  Saving saving_;
  const Scaling scaling_;
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;                    // with the renderer only
  SDL_Texture* reduced_texture_ = nullptr;  // with the renderer, the frame reduced
  int reduced_width_ = 0, reduced_height_ = 0;
  bool reduced_known_ = false;  // the reduced texture shows the frame as it is
  SDL_Surface* surface_;        // the window's surface last drawn into, without a renderer
  const Screen* screen_;
  const ModeInfo* texture_mode_;
  std::array<Uint32, 16> palette_{};          // in the texture's format
  std::array<Uint32, 16> surface_palette_{};  // in the window surface's
  Uint32 surface_format_ = 0;
  int surface_width_ = 0, surface_height_ = 0;
  SDL_Rect surface_area_{};  // where the picture was painted in it
  FrameChanges frame_changes_;
  Scaler scaler_;
  host::Reduction reduction_;
  std::vector<std::uint8_t> reduced_;  // the frame reduced to the area it is shown in
  std::vector<SDL_Rect> shown_;        // the window's rectangles painted in this frame
  EventKeys event_keys_;
  std::deque<Key> keys_;
  long long frame_ns_ = 0;
  long long show_ns_ = 0;  // how long showing the last frame took
  long long next_due_ns_ = 0;
  int changes_ = 0;     // since the clock was last read
  bool dirty_ = false;  // the frame changed since it was last shown
  bool stale_ = false;  // the window must be drawn again
  bool fullscreen_ = false;
  bool broken_ = false;   // a texture for the screen could not be made
  bool repaint_ = false;  // the window's surface may not show the last frame: paint it all
};

}  // namespace

namespace {

// `note` is a line to say once standard error is back.
std::unique_ptr<Window> open_quietly(const std::string& name, const Screen& screen,
                                     std::string& why_not, EndRequest& end, DisplayLost lost,
                                     std::string& note) {
  if (!window_asked_for()) {
    why_not = "DISPLAY and WAYLAND_DISPLAY are not set";
    return nullptr;
  }
  if (set("SDL_VIDEODRIVER") && shows_nothing(SDL_getenv("SDL_VIDEODRIVER"))) {
    why_not = std::string("the video driver ") + SDL_getenv("SDL_VIDEODRIVER") + " shows nothing";
    return nullptr;
  }
  prepare_sdl();
  // Crisp pixels whatever the user's environment asks of SDL.
  SDL_SetHintWithPriority(SDL_HINT_RENDER_SCALE_QUALITY, "0", SDL_HINT_OVERRIDE);
  Opening opening;
  watch_display(lost);
  opening.watched = true;
  const QuietErrors quiet;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    why_not = SDL_GetError();
    return nullptr;
  }
  opening.video = true;
  if (shows_nothing(SDL_GetCurrentVideoDriver())) {
    // SDL fell back to a driver without a screen: the display named could not be opened.
    const char* named = set("DISPLAY")           ? "DISPLAY"
                        : set("WAYLAND_DISPLAY") ? "WAYLAND_DISPLAY"
                                                 : "";
    why_not = *named != 0
                  ? "the display " + host::shown(SDL_getenv(named)) + " (" + named +
                        ") could not be opened"
                  : std::string("SDL found no display (video driver ") +
                        (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "none") + ")";
    return nullptr;
  }
  Scaling scaling;
  if (!read_scaling(SDL_getenv("SIXTEEN_SCALE"), scaling, why_not)) return nullptr;
  SDL_Rect usable{};
  const int fitting = fitting_scale(usable);
  int scale = std::max(fitting, 1);
  if (scaling.rule == Scaling::Rule::fixed) {
    // Larger than the desktop, the window would be cut off, and costs memory by the square;
    // the picture still grows to the factor asked for in a window made larger (full screen).
    if (fitting == 0 || scaling.factor <= fitting) {
      scale = scaling.factor;
    } else {
      note = "SIXTEEN_SCALE=" + std::to_string(scaling.factor) + " is larger than the desktop (" +
             std::to_string(usable.w) + "x" + std::to_string(usable.h) + "): the window opens at " +
             std::to_string(scale) + " times 640x480";
    }
  }
  // Shown only once it has its minimum size: SDL's setting of it puts back the size SDL knows,
  // undoing a resize that came first.
  opening.window = SDL_CreateWindow(titled(name, false).c_str(), SDL_WINDOWPOS_CENTERED,
                                    SDL_WINDOWPOS_CENTERED, area_width * scale, area_height * scale,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (opening.window == nullptr) {
    why_not = SDL_GetError();
    return nullptr;
  }
  // Smaller, the picture's lines could not all be shown.
  SDL_SetWindowMinimumSize(opening.window, area_width, area_height);
  SDL_ShowWindow(opening.window);
  // The window's own surface, drawn into without a renderer: only the rectangles that changed
  // are then sent to the display, where a renderer sends the whole window at every frame. It
  // must hold 32-bit pixels. A renderer named in SDL_RENDER_DRIVER still chooses.
  if (!set("SDL_RENDER_DRIVER")) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(opening.window);
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    if (surface != nullptr && surface->format->BytesPerPixel == 4) {
      opening.surface = surface;
      return std::make_unique<SdlWindow>(opening, name, screen, end, scaling, std::move(lost));
    }
  }
  // Otherwise SDL's software renderer straight into the window's framebuffer: a picture of 16
  // colours scaled without blur needs no more, and it is ready at once, where an OpenGL renderer
  // first loads the GL libraries (without a GPU, a whole compiler with them), which was most of
  // the time from start to the first frame. SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION in
  // the environment still choose; a video driver without a framebuffer of its own (Wayland,
  // KMSDRM) gets SDL's usual choice.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  opening.renderer = SDL_CreateRenderer(opening.window, -1, 0);
  SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
  SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
  if (opening.renderer == nullptr) opening.renderer = SDL_CreateRenderer(opening.window, -1, 0);
  if (opening.renderer == nullptr) {
    why_not = SDL_GetError();
    return nullptr;
  }
  opening.texture = make_texture(opening.renderer, screen.mode());
  if (opening.texture == nullptr) {
    why_not = SDL_GetError();
    return nullptr;
  }
  return std::make_unique<SdlWindow>(opening, name, screen, end, scaling, std::move(lost));
}

}  // namespace

std::unique_ptr<Window> open_window(std::string_view title, const Screen& screen,
                                    std::string& why_not, EndRequest& end, DisplayLost lost) {
  const std::string name(title);
  std::string note;
  std::unique_ptr<Window> window = open_quietly(name, screen, why_not, end, std::move(lost), note);
  // Once in the run, though the window opens again at each graphics screen.
  static bool noted = false;
  if (window && !note.empty() && !noted) {
    noted = true;
    std::fprintf(stderr, "%s: %s\n", name.c_str(), note.c_str());
    std::fflush(stderr);
  }
  return window;
}

}  // namespace sixteen::window
