#!/usr/bin/env bash
# Start-up to first frame, timed from outside: starts a minimal GTK window, QUILLET on
# fresh settings and QUILLET on the settings of a long history (50,000 finished puzzles
# and 50,000 ratings, about 3.5 MB) N times each, in turn, and prints the median wall
# time of each from the start of the process to its exit right after its first painted
# frame, with two ratios: the fresh start against the bare window, and the long history
# against the fresh start.
#
#   bench/startup.sh [runs]      (default 15; builds build-bench/ first)
#
# Exits with status 1 when either wall-time ratio is over its aim of 1.30.
# QUILLET_STARTUP_BUNDLE=<folder> times the program of another bundle (another build of
# the program) against the same minimal window. QUILLET_BENCH_BREAK=startup starts the
# program 100 ms late, which must make the benchmark fail.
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

bundle=${QUILLET_STARTUP_BUNDLE:-build-bench/bundle}
program=("$bundle/quillet")
if [ "${QUILLET_BENCH_BREAK:-}" = startup ]; then
  # shellcheck disable=SC2016
  program=(sh -c 'sleep 0.1; exec "$0" "$@"' "$bundle/quillet")
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUILLET_REPORT_FIRST_FRAME=exit
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory

# The settings of a long-time player: what the program writes, with 50,000 entries in
# each of the finished puzzles (entry name → day) and the ratings (entry name → stars),
# keys in order as the program writes its maps.
mkdir -p "$work/long"
python3 - "$work/long/settings.json" <<'PY'
import datetime, json, sys
names = sorted(f"F{feed:02d}/{datetime.date(2000, 1, 1) + datetime.timedelta(days=day)}.puz"
               for feed in range(20) for day in range(2500))
settings = {"version": 2, "libraryPath": None, "suggestion": None, "hideCompleted": False,
            "librarySort": "feed", "feedView": True, "collapsedFeeds": [], "datedListFeeds": [],
            "solvedHere": [], "playerName": "Ada", "playerColor": 3, "teamName": "Quick Owls",
            "completed": {n: "2026-12-14" for n in names},
            "ratings": {n: 1 + i % 5 for i, n in enumerate(names)}, "puzzleLanguages": {}}
with open(sys.argv[1], "w") as out:
    json.dump(settings, out, indent=2, ensure_ascii=False)
PY
long_bytes=$(stat -c %s "$work/long/settings.json")

# Prints the wall time and the processor time (user and system) in microseconds that one
# start of "$@" takes to its first frame and exit; fails when the program never reports a
# first frame. On a busy machine the processor time is the steadier figure.
once() {
  python3 - "$@" <<'PY'
import resource, subprocess, sys, time
start = time.perf_counter()
out = subprocess.run(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
wall = time.perf_counter() - start
used = resource.getrusage(resource.RUSAGE_CHILDREN)
if b"first frame" not in out:
    sys.exit(f"no first frame from {sys.argv[1]}")
print(round(wall * 1e6), round((used.ru_utime + used.ru_stime) * 1e6))
PY
}

# QUILLET on no settings file at all (a new folder each time), and on the long history
# (a copy each time, in case a start writes to it).
fresh() {
  rm -rf "$work/fresh"
  QUILLET_SETTINGS="$work/fresh/settings.json" once "${program[@]}"
}
long() {
  cp "$work/long/settings.json" "$work/long/run.json"
  QUILLET_SETTINGS="$work/long/run.json" once "${program[@]}"
}

# The median of column $1 of the lines read, microseconds shown as milliseconds.
median() { awk -v c="$1" '{ print $c }' | sort -n | awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "%.1f", m / 1000 }'; }

# One warm-up each: the first start reads fonts and libraries from disk.
once build-bench/bench/first_frame_window > /dev/null
fresh > /dev/null
long > /dev/null
minimal=() quillet=() history=()
for _ in $(seq "$runs"); do
  minimal+=("$(once build-bench/bench/first_frame_window)")
  quillet+=("$(fresh)")
  history+=("$(long)")
done
report() {
  local column=$1 what=$2 m q h
  m=$(printf '%s\n' "${minimal[@]}" | median "$column")
  q=$(printf '%s\n' "${quillet[@]}" | median "$column")
  h=$(printf '%s\n' "${history[@]}" | median "$column")
  echo "$what (medians of $runs runs each)"
  echo "  minimal window:         ${m} ms"
  echo "  QUILLET, fresh:         ${q} ms"
  echo "  QUILLET, long history:  ${h} ms (settings of ${long_bytes} bytes)"
  awk -v q="$q" -v m="$m" 'BEGIN { printf "  ratio fresh/bare:       %.2f (aim: at most 1.30)\n", q / m }'
  awk -v h="$h" -v q="$q" 'BEGIN { printf "  ratio long/fresh:       %.2f (aim: at most 1.30)\n", h / q }'
  if [ "$column" = 1 ]; then
    # The aims are on wall time; a ratio over 1.30 fails the run.
    if awk -v q="$q" -v m="$m" 'BEGIN { exit !(q / m > 1.30) }'; then
      failed+=("fresh/bare")
    fi
    if awk -v h="$h" -v q="$q" 'BEGIN { exit !(h / q > 1.30) }'; then
      failed+=("long/fresh")
    fi
  fi
}
failed=()
report 1 "Wall time to the first frame"
report 2 "Processor time (user and system) to the first frame"
if [ "${#failed[@]}" -gt 0 ]; then
  echo "FAILED: wall ratio over 1.30: ${failed[*]}"
  exit 1
fi
