#!/usr/bin/env bash
# Idle memory of the program with a large library: makes a library folder of N puzzle
# files (default 10,000), starts QUILLET on settings that name it, presses Play, waits
# until the home page has listed the library and the process's memory has settled, and
# prints its resident size (VmRSS) and peak (VmHWM) from /proc.
#
#   bench/home_memory.sh [entries]      (builds build-bench/ first)
#   QUILLET_PROGRAM=build-test/bundle/quillet bench/home_memory.sh   (another build)
#
# Runs under the current display, or under a private Xvfb when there is none; needs
# xdotool.
set -euo pipefail
cd "$(dirname "$0")/.."
entries=${1:-10000}

if [ -z "${QUILLET_MEMORY_INNER:-}" ]; then
  if [ -z "${QUILLET_PROGRAM:-}" ]; then
    make --no-print-directory -s deps
    [ -f build-bench/build.ninja ] || cmake -S . -B build-bench -G Ninja \
      -DCMAKE_BUILD_TYPE=Release -DQUILLET_TESTS=OFF > /dev/null
    cmake --build build-bench -j "${JOBS:-3}" --target quillet-runner quillet_assets > /dev/null
    export QUILLET_PROGRAM=build-bench/bundle/quillet
  fi
  QUILLET_MEMORY_INNER=1 exec ./tools/with-display "$0" "$entries"
fi

work=$(mktemp -d)
program=$QUILLET_PROGRAM
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The library: copies of the fixture puzzles, in folders of 500 like feeds' folders.
python3 - "$work/library" "$entries" tests/fixtures/ipuz/written/*.puz <<'PY'
import os, sys
root, count, fixtures = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
data = [open(f, "rb").read() for f in fixtures]
for i in range(count):
    folder = os.path.join(root, f"Set {i // 500}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"puzzle {i}.puz"), "wb") as out:
        out.write(data[i % len(data)])
PY
# The release notes of this release count as seen (the program compares the release,
# major.minor, of whatsNewSeen with its own): the What's new dialog stays closed.
release=$(sed -n 's/.*kAppVersion = "\([0-9]*\.[0-9]*\).*/\1/p' app/shell/version.hpp)
[ -n "$release" ] || { echo "home_memory: no release number in app/shell/version.hpp" >&2; exit 1; }
mkdir -p "$work/state"
cat > "$work/state/settings.json" <<JSON
{"libraryPath": "$work/library", "playerName": "Ada", "whatsNewSeen": "$release"}
JSON

export QUILLET_SETTINGS="$work/state/settings.json" NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
export QUILLET_SITE=http://127.0.0.2:9 QUILLET_ASSETS="$PWD/assets" ASAN_OPTIONS=detect_leaks=0
"$program" > "$work/stderr.txt" 2>&1 &
pid=$!

window=
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "home_memory: no window" >&2; exit 1; }
xdotool windowsize "$window" 1400 900
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key Return

# The home page has listed the library once it has picked a suggestion and saved it.
listed=
for _ in $(seq 600); do
  grep -q '"suggestion": "' "$work/state/settings.json" && listed=1 && break
  sleep 0.2
done
[ -n "$listed" ] || { echo "home_memory: the library was never listed" >&2; exit 1; }

# Settled: the resident size changes by less than 1 % over three readings a second apart.
rss() { awk '/^VmRSS/ {print $2}' "/proc/$pid/status"; }
last=$(rss) steady=0
for _ in $(seq 120); do
  sleep 1
  now=$(rss)
  if [ $(( (now > last ? now - last : last - now) * 100 )) -lt "$last" ]; then
    steady=$((steady + 1))
  else
    steady=0
  fi
  last=$now
  [ "$steady" -ge 3 ] && break
done
# Only the main window is open: no dialog (What's new among them) was measured with it.
windows=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)
[ "$windows" -eq 1 ] || { echo "home_memory: $windows windows open, not only the main one" >&2; exit 1; }
awk -v n="$entries" '/^VmRSS|^VmHWM/ {printf "%s %.1f MB\n", $1, $2 / 1024} END {print n " entries"}' \
  "/proc/$pid/status"
