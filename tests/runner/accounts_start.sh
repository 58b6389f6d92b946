#!/usr/bin/env bash
# Starts a bundle built with accounts on against the tests' fake account server: the window
# must appear, and the Sync row in Settings must open the account page, which asks the
# server for its sign-in ways. The program must report no problem on the way and end on
# SIGTERM.
#
#   tests/runner/accounts_start.sh <program> <fake_account program>
#
# Needs an X display without a window manager (tests/support/own_display.sh). Every wait is
# for a condition with a long time-out: the sanitized build on a loaded machine is slow.
set -uo pipefail
program=$1
fake_account=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/quillet-accounts-start-XXXXXX") || exit 1
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  local picture="${TMPDIR:-/tmp}/quillet-accounts-start-$$.png"
  import -window root "$picture" 2>/dev/null && echo "the screen at the failure: $picture"
  echo "--- program's output:"
  cat "$work/app.log"
  echo "--- server's requests:"
  cat "$work/server.log"
  exit 1
}

# Waits up to $1 seconds for the command $2… to succeed.
wait_for() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

# Sets x and y to a window's place on the screen.
place() {
  local info
  info=$(xwininfo -id "$1") || return 1
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
}

# Clicks a window at a point given from its top left corner.
click_in() {
  local x y
  place "$1" || return 1
  xdotool mousemove --sync "$((x + $2))" "$((y + $3))"
  # A row that was just built takes a click only after the pointer has entered it.
  sleep 0.4
  xdotool click 1
}

"$fake_account" --providers google,microsoft,apple,steam,key \
  >"$work/server.out" 2>"$work/server.log" &
pids+=($!)
wait_for 60 grep -q '^listening ' "$work/server.out" || fail "the fake server did not start"
origin=$(sed -n 's/^listening //p' "$work/server.out")
[[ "$origin" == http://127.0.0.1:* ]] || fail "the fake server is not on loopback: $origin"

# A library folder and this version's news seen: no first-run dialog stands in the way.
mkdir -p "$work/home" "$work/data" "$work/config" "$work/puzzles"
printf '{"libraryPath":"%s","whatsNewSeen":"999.0.0"}' "$work/puzzles" >"$work/settings.json"
HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
  QUILLET_SETTINGS="$work/settings.json" QUILLET_HOME="$work/app" \
  QUILLET_RELAY="ws://${origin#http://}" LANGUAGE=en \
  QUILLET_FAKE_STEAM_PERSONA=Starter QUILLET_FAKE_STEAM_TICKET=5157494c4c4554 \
  "$program" >"$work/app.log" 2>&1 &
app=$!
pids+=("$app")

window=$(timeout 240 xdotool search --sync --onlyvisible --name '^QUILLET$' | head -n 1)
[ -n "$window" ] || fail "no window within 240 s"
# No window manager: the window is placed and sized as asked.
xdotool windowmove "$window" 0 0 windowsize "$window" 1000 800
wait_for 60 sh -c "xwininfo -id $window | grep -q 'Width: 1000'" || fail "the window kept its size"

# Play on the splash page (it has the focus), then the settings button in the home page's
# header. The first keys and clicks of a window that has just come up can be lost: both are
# tried again until the settings dialog is there.
for _ in 1 2 3 4 5 6; do
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key --clearmodifiers Return
  sleep 2
  click_in "$window" 943 36
  wait_for 10 sh -c "xdotool search --onlyvisible --name '^Settings$' | grep -q ." && break
done
settings=$(xdotool search --onlyvisible --name '^Settings$' | head -n 1)
[ -n "$settings" ] || fail "the settings dialog did not open"
sleep 2

# The "You" group, then its Sync row: the dialog gives way to the account page, which asks
# the server for the ways to sign in.
for _ in 1 2 3; do
  if xdotool search --onlyvisible --name '^Settings$' | grep -q .; then
    click_in "$settings" 159 230
    sleep 2
    click_in "$settings" 509 358
  fi
  wait_for 20 grep -q 'GET /auth/providers' "$work/server.log" && break
done
grep -q 'GET /auth/providers' "$work/server.log" || fail "the Sync row did not open the account page"
wait_for 30 sh -c "! xdotool search --onlyvisible --name '^Settings$' | grep -q ." ||
  fail "the settings dialog stayed open over the account page"

kill -0 "$app" 2>/dev/null || fail "the program ended"
if grep -E 'style sheet|CRITICAL|WARNING|runtime error|Sanitizer' "$work/app.log"; then
  fail "the program reported problems"
fi
kill -TERM "$app"
wait "$app"
status=$?
[ "$status" -eq 143 ] || fail "the program ended with status $status on SIGTERM"
echo "started, opened the account page from the Sync row and closed"
