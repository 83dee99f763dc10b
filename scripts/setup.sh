# Shared by scripts/run and scripts/test: Debian packages and the build trees.
# shellcheck shell=bash

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What the build and the tests need from Debian.
packages=(cmake make g++ pkg-config libpng-dev libgtest-dev python3 libsdl2-dev
  libx11-dev libchafa-dev xvfb xdotool x11-apps tmux python3-pyte
  libbenchmark-dev libsdl2-gfx-dev clang libclang-rt-14-dev valgrind zlib1g-dev libgif-dev)

ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing Debian packages: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

# build_preset NAME: the tree of CMakePresets.json's preset NAME (release, test, bench, fuzz) in
# build/NAME, configured once and then brought up to date.
build_preset() {
  local name=$1 dir=$root/build/$1
  mkdir -p "$root/build"
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    (cd "$root" && cmake --preset "$name") >"$dir.configure.log" 2>&1 || {
      cat "$dir.configure.log" >&2
      return 1
    }
    mv "$dir.configure.log" "$dir/configure.log"
  fi
  build_tree "$dir"
}

# build_tree DIR CMAKE_ARGS...: configures DIR once, then builds what is out of date. The build's
# output goes to DIR/build.log and is shown only when the build fails.
build_tree() {
  local dir=$1
  shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$dir" "$@" >"$dir.configure.log" 2>&1 || {
      cat "$dir.configure.log" >&2
      return 1
    }
    mv "$dir.configure.log" "$dir/configure.log"
  fi
  cmake --build "$dir" -j "$(nproc)" >"$dir/build.log" 2>&1 || {
    cat "$dir/build.log" >&2
    return 1
  }
}
