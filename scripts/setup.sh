# Shared by scripts/run and scripts/test: Debian packages and the build trees.
# shellcheck shell=bash

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The script's name as its messages give it: scripts/run, tests/fuzz/run, ...
me=$(realpath --relative-to="$root" "$0")

# What the Release build and a run need from Debian (scripts/run); lowdown and groff-base's
# preconv make the manual page of docs/programming.md...
run_packages=(cmake make g++ pkg-config libpng-dev libsdl2-dev libx11-dev libchafa-dev zlib1g-dev
  libgif-dev lowdown groff-base)
# ...and what the tests, the benchmarks, the fuzzing, the memory check and the package's check
# need beside (scripts/test).
test_packages=(libgtest-dev python3 xvfb xdotool x11-apps openbox tmux python3-pyte python3-pil
  libbenchmark-dev libsdl2-gfx-dev liballegro4-dev libgd-dev clang libclang-rt-14-dev valgrind
  dpkg-dev lintian groff-base clang-format clang-tidy)
packages=("${run_packages[@]}" "${test_packages[@]}")

# What the WebAssembly build and its server (scripts/web) need: the compiler (about 800 MB, with
# its own clang, lld, binaryen and node) and GoogleTest's sources...
web_packages=(cmake make python3 emscripten googletest)
# ...and what its tests need beside: the browser the page's tests drive (scripts/web --test, which
# also builds the native tree it compares with from "packages"). scripts/run installs none of them.
web_test_packages=(chromium)

# offer_help ARG...: for -h or --help as the first argument, the script's opening comment and
# status 0.
offer_help() {
  case "${1:-}" in
    -h | --help)
      sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
      exit 0
      ;;
  esac
}

# installed_megabytes PACKAGE...: about how many MB the packages and what they bring take once
# installed, from apt's lists as they are; nothing when apt cannot tell.
installed_megabytes() {
  local names
  names=$(apt-get install -s -qq --no-install-recommends "$@" 2>/dev/null |
    awk '$1 == "Inst" { print $2 }') || return 0
  [ -n "$names" ] || return 0
  # shellcheck disable=SC2086
  apt-cache show --no-all-versions $names 2>/dev/null |
    awk '/^Installed-Size:/ { kb += $2 } END { if (kb > 0) printf "%d", (kb + 999) / 1000 }'
}

# ensure_packages PACKAGE...: installs those that are missing, saying so in one line; apt's own
# output goes to a log that is shown only when the installation fails.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local size
  size=$(installed_megabytes "${missing[@]}")
  echo "$me: installing ${#missing[@]} Debian packages${size:+ (about $size MB with what they need)}: ${missing[*]}" >&2
  local sudo=() log
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  mkdir -p "$root/build"
  log=$root/build/apt.log
  if ! { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -q --no-install-recommends "${missing[@]}"; } </dev/null >"$log" 2>&1; then
    echo "$me: the installation failed; apt's output is in $log" >&2
    return 1
  fi
}

# build_preset NAME: the tree of CMakePresets.json's preset NAME (release, test, bench, fuzz) in
# build/NAME, configured from the preset and then brought up to date.
build_preset() {
  configure_preset "$1" && build_tree "$root/build/$1"
}

# configure_preset NAME [COMMAND...]: configures build/NAME with COMMAND (cmake --preset NAME) when
# it has no tree yet or when the preset's definition in CMakePresets.json, or COMMAND, changed since
# it was last configured. An existing tree is then configured afresh, so that a variable the preset
# no longer sets, or a compiler it changed, does not linger in the cache.
configure_preset() {
  local name=$1 dir=$root/build/$1 definition
  shift
  local command=("$@")
  [ ${#command[@]} -gt 0 ] || command=(cmake --preset "$name")
  definition=$(cmake -DFILE="$root/CMakePresets.json" -DNAME="$name" \
    -P "$root/cmake/preset_definition.cmake" 2>&1) || {
    echo "$definition" >&2
    return 1
  }
  definition+=$'\n'"${command[*]}"
  if [ -f "$dir/CMakeCache.txt" ] && [ "$(cat "$dir/preset.json" 2>/dev/null)" = "$definition" ]; then
    return 0
  fi
  local fresh=()
  if [ -f "$dir/CMakeCache.txt" ]; then
    echo "$me: configuring build/$name again: its preset changed" >&2
    fresh=(--fresh)
  else
    echo "$me: building build/$name" >&2
  fi
  # Written only once the configuration has succeeded, so that a failed one is tried again.
  rm -f "$dir/preset.json"
  mkdir -p "$root/build"
  (cd "$root" && "${command[@]}" "${fresh[@]}") >"$dir.configure.log" 2>&1 || {
    cat "$dir.configure.log" >&2
    return 1
  }
  mv "$dir.configure.log" "$dir/configure.log"
  printf '%s\n' "$definition" >"$dir/preset.json"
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
  if ! cmake --build "$dir" -j "$(nproc)" 2>&1 | build_progress "$dir/build.log" \
    "$(realpath --relative-to="$root" "$dir")"; then
    cat "$dir/build.log" >&2
    return 1
  fi
}

# build_progress LOG NAME: the build's output into LOG; on a terminal, once something is built, a
# line that says NAME is being built with the build's percentage as it goes.
build_progress() {
  local log=$1 name=$2 line said=false
  : >"$log"
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    [ -t 2 ] && [[ $line =~ ^\[\ *([0-9]+)%\] ]] || continue
    printf '\r%s: building %s: %s%%' "$me" "$name" "${BASH_REMATCH[1]}" >&2
    said=true
  done
  if $said; then echo >&2; fi
}
