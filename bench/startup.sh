#!/usr/bin/env bash
# Start-up to first frame, timed from outside: starts QUILLET and a minimal GTK window N
# times each (alternating) and prints the median wall time of each from the start of
# the process to its exit right after its first painted frame.
#
#   bench/startup.sh [runs]      (default 15; builds build-bench/ first)
#
# Runs under the current display, or under a private Xvfb when there is none.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}

if [ -z "${QUILLET_STARTUP_INNER:-}" ]; then
  make --no-print-directory -s deps
  [ -f build-bench/build.ninja ] || cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUILLET_TESTS=OFF > /dev/null
  cmake --build build-bench -j "${JOBS:-3}" --target quillet-runner first_frame_window quillet_assets > /dev/null
  QUILLET_STARTUP_INNER=1 exec ./tools/with-display "$0" "$runs"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUILLET_SETTINGS="$work/settings.json"
export QUILLET_REPORT_FIRST_FRAME=exit
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory

# Prints the milliseconds one start of "$@" takes to its first frame and exit; fails when
# the program never reports a first frame.
once() {
  local start end out
  start=$(date +%s%N)
  out=$("$@" 2>/dev/null)
  end=$(date +%s%N)
  grep -q "first frame" <<<"$out" || { echo "no first frame from $1" >&2; return 1; }
  echo $(( (end - start) / 1000 ))
}

median() { sort -n | awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.1f", m / 1000 }'; }

# One warm-up each: the first start reads fonts and libraries from disk.
once build-bench/bundle/quillet > /dev/null
once build-bench/bench/first_frame_window > /dev/null
quillet=() minimal=()
for _ in $(seq "$runs"); do
  quillet+=("$(once build-bench/bundle/quillet)")
  minimal+=("$(once build-bench/bench/first_frame_window)")
done
q=$(printf '%s\n' "${quillet[@]}" | median)
m=$(printf '%s\n' "${minimal[@]}" | median)
echo "runs:                     $runs each"
echo "QUILLET first frame:      ${q} ms (median)"
echo "minimal window:           ${m} ms (median)"
awk -v q="$q" -v m="$m" 'BEGIN { printf "ratio:                    %.2f (aim: at most 1.30)\n", q / m }'
