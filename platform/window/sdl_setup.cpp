#include "sdl_setup.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace sixteen::window {

void prepare_sdl() {
  SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // A window on the desktop like any other: the desktop keeps compositing while it is open.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
}

void release_sdl() {
  if (SDL_WasInit(0) == 0) SDL_Quit();
}

namespace {

// The standard error that a QuietErrors put aside, while one lives.
std::atomic<int> put_aside{-1};

}  // namespace

QuietErrors::QuietErrors() : saved_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_ < 0 || null < 0 || dup2(null, STDERR_FILENO) < 0) restore();
  if (null >= 0) close(null);
  if (saved_ >= 0) put_aside = saved_;
}

void QuietErrors::restore() {
  if (saved_ < 0) return;
  put_aside = -1;
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  saved_ = -1;
}

void QuietErrors::end_all() {
  const int saved = put_aside.exchange(-1);
  if (saved >= 0) dup2(saved, STDERR_FILENO);
}

}  // namespace sixteen::window
