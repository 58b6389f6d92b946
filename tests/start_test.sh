#!/usr/bin/env bash
# Starts the program, waits until its window is on screen and painted, checks that it is
# still running and reported no problem, and closes it.
#
#   tests/start_test.sh <program> [screenshot.png]
#
# Needs an X display (the tests run under Xvfb); the settings live in a folder of their own.
set -uo pipefail
program=$1
screenshot=${2:-}
wait_seconds=${QUILLET_START_TIMEOUT:-120}

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- program's error output:"
  cat "$work/err"
  exit 1
}

export QUILLET_SETTINGS="$work/settings.json" QUILLET_REPORT_FIRST_FRAME=1
mkfifo "$work/out"
"$program" >"$work/out" 2>"$work/err" &
pid=$!
exec 3<"$work/out"

# The runner prints a line once the window's first frame is drawn; the program ending
# closes the pipe first.
painted=
while IFS= read -r -t "$wait_seconds" -u 3 line; do
  if [ "$line" = "quillet: first frame" ]; then painted=1; break; fi
done
if [ -z "$painted" ]; then
  if kill -0 "$pid" 2>/dev/null; then fail "no first frame within ${wait_seconds} s"; fi
  wait "$pid"
  fail "the program ended with status $? before its first frame"
fi

window=$(timeout "$wait_seconds" xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no visible window"
xwininfo -id "$window" | grep -q 'Map State: IsViewable' || fail "the window is not viewable"
if [ -n "$screenshot" ]; then import -window root "$screenshot"; fi

kill -0 "$pid" 2>/dev/null || fail "the program ended after its first frame"
# The program draws without OpenGL: GDK must not have loaded a GL library to probe for it
# (a large part of the time to the first frame).
if grep -m 3 -E '/lib(GL|GLX|EGL)[^/]*\.so|_dri\.so' "/proc/$pid/maps"; then
  fail "the program loaded OpenGL libraries on its way to the first frame"
fi
if grep -E 'style sheet|CRITICAL|WARNING|runtime error|Sanitizer' "$work/err"; then
  fail "the program reported problems"
fi

# Closed from outside: the end by this signal is the only accepted end.
kill -TERM "$pid"
wait "$pid"
status=$?
pid=
[ "$status" -eq 143 ] || fail "the program ended with status $status on SIGTERM"
echo "started, painted its window ${window} and closed"
