#!/usr/bin/env bash
# tests/scripts/presets_test.sh SOURCE-DIR: scripts/setup.sh's build_preset on a project of its
# own: a tree is configured again when its preset was edited, afresh, and only then.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/scripts" "$work/cmake"
cp "$source_dir/scripts/setup.sh" "$work/scripts/"
cp "$source_dir/cmake/preset_definition.cmake" "$work/cmake/"
cat >"$work/scripts/build" <<'END'
#!/usr/bin/env bash
set -euo pipefail
. "$(dirname "$0")/setup.sh"
build_preset "$1"
END
chmod +x "$work/scripts/build"
echo 'cmake_minimum_required(VERSION 3.21)
project(presets NONE)' >"$work/CMakeLists.txt"

# presets A B: a file of two presets, a and other, whose cache variables are A and B.
presets() {
  cat >"$work/CMakePresets.json" <<END
{"version": 3, "configurePresets": [
  {"name": "base", "hidden": true, "binaryDir": "\${sourceDir}/build/\${presetName}"},
  {"name": "a", "inherits": "base", "cacheVariables": {$1}},
  {"name": "other", "inherits": "base", "cacheVariables": {$2}}]}
END
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# run EXPECTED: builds the tree of a and checks what build_preset said ('' for nothing).
run() {
  local said
  said=$("$work/scripts/build" a 2>&1) || fail "build_preset failed: $said"
  [ "$said" = "$1" ] || fail "said '$said', not '$1'"
}
cache() { grep -E "^$1:" "$work/build/a/CMakeCache.txt" | cut -d= -f2- || true; }

presets '"X": "1"' '"Y": "1"'
run 'scripts/build: building build/a'
[ "$(cache X)" = 1 ] || fail "X is '$(cache X)', not 1"
run ''

# Another preset edited, or a preset's file laid out anew, leaves the tree alone.
presets '"X": "1"' '"Y": "2"'
run ''
presets '
      "X"  :  "1"' '"Y": "2"'
run ''

presets '"X": "2"' '"Y": "2"'
run 'scripts/build: configuring build/a again: its preset changed'
[ "$(cache X)" = 2 ] || fail "X is '$(cache X)', not 2 after the preset changed it"

# A variable the preset no longer sets is gone from the cache.
presets '"Z": "1"' '"Y": "2"'
run 'scripts/build: configuring build/a again: its preset changed'
[ -z "$(cache X)" ] || fail "X is still '$(cache X)' after the preset dropped it"
[ "$(cache Z)" = 1 ] || fail "Z is '$(cache Z)', not 1"

# An edit of the preset it inherits from counts too.
sed -i 's|"hidden": true,|"hidden": true, "cacheVariables": {"W": "1"},|' "$work/CMakePresets.json"
run 'scripts/build: configuring build/a again: its preset changed'
[ "$(cache W)" = 1 ] || fail "W is '$(cache W)', not 1 after the inherited preset set it"

# A configuration that failed is tried again on the next run.
presets '"Z": "1"}, "toolchainFile": "no-such-toolchain.cmake", "x": {' '"Y": "2"'
if "$work/scripts/build" a >/dev/null 2>&1; then fail "a missing toolchain was configured"; fi
presets '"Z": "1"' '"Y": "2"'
run 'scripts/build: configuring build/a again: its preset changed'
echo "ok"
