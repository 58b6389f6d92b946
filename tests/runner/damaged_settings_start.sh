#!/usr/bin/env bash
# Starts the real program on damaged settings files: each time a window must appear,
# and after a save (Play on the splash page) the damaged file must still exist whole,
# kept aside beside the new settings file.
# Usage: damaged_settings_start.sh <program>   (under an X display)
# Every wait is for a condition with a long time-out: a loaded two-core machine running
# the sanitized build can take a minute to show the window or to answer a key.
set -euo pipefail
program=$1
work=$(mktemp -d /tmp/quillet-damaged-start-XXXXXX)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL ($1): $2" >&2; [ -f "$work/$1.log" ] && cat "$work/$1.log" >&2; exit 1; }

# Waits up to $2 seconds for the command $3… to succeed.
wait_for() {
  local what=$1 seconds=$2; shift 2
  local end=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$end" ] || fail "$case" "no $what within $seconds s"
    sleep 0.2
  done
}

kept_aside() { compgen -G "$dir/settings.json.damaged-*" >/dev/null; }

run_case() {
  case=$1
  dir="$work/$case"
  mkdir -p "$dir"
  local settings="$dir/settings.json"
  case "$case" in
    broken) printf '{"playerName":"Ada","themeMode":dark' >"$settings" ;;
    deep) { printf '{"playerName":"Ada","party":{"x":'; head -c 60000 /dev/zero | tr '\0' '['
            head -c 60000 /dev/zero | tr '\0' ']'; printf '}}'; } >"$settings" ;;
    fifo) mkfifo "$settings" ;;
  esac
  local original=""
  [ -f "$settings" ] && original=$(sha256sum <"$settings")

  QUILLET_SETTINGS="$settings" XDG_DATA_HOME="$dir/data" QUILLET_HOME="$dir/app" \
    "$program" >"$work/$case.log" 2>&1 &
  pid=$!
  local window
  window=$(timeout 240 xdotool search --sync --onlyvisible --name '^QUILLET$' | head -n 1) ||
    fail "$case" "no window within 240 s"
  [ -n "$window" ] || fail "$case" "no window"
  kept_aside && fail "$case" "the file was kept aside before any save"

  # Play on the splash page saves the settings (the Play button has the focus).
  timeout 120 xdotool windowfocus --sync "$window" || fail "$case" "no focus within 120 s"
  xdotool key --clearmodifiers Return
  wait_for "copy kept aside after Play" 180 kept_aside
  local aside
  aside=$(compgen -G "$dir/settings.json.damaged-*")
  if [ "$case" = fifo ]; then
    [ -p "$aside" ] || fail "$case" "the kept file is not the FIFO"
  else
    [ "$(sha256sum <"$aside")" = "$original" ] || fail "$case" "the kept copy differs"
  fi
  wait_for "new settings file" 120 test -f "$settings"
  # The copy is a hard link made before the line is written: the old file is still in
  # place then, so the line is waited for too.
  wait_for "line on stderr" 120 grep -q "kept it as $aside" "$work/$case.log"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
  echo "ok: $case"
}

for c in broken deep fifo; do run_case "$c"; done
