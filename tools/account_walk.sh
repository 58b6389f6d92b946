#!/usr/bin/env bash
# The stage for walks through the accounts bundle (build-test/bundle-accounts) with
# xdotool, light and dark, in English and German: it starts the program against the tests'
# fake account server, which holds one puzzle's progress from another device, and takes a
# picture of the first window. The steps after it (the Sync row, the account page, the
# sign-in) are still to be added; `click_at` is there for them.
#
# Everything runs in a network namespace of its own (unshare -rn) with only loopback up:
# a private Xvfb (display :81) with openbox, the fake server (build-test/tests/fake_account)
# on 127.0.0.1 with QUILLET_RELAY pointed at it, and a test browser: a .desktop handler
# for http and https in the walk's own XDG folders that runs a python3 script which
# follows the address it is given.
#
#   tools/account_walk.sh [out]       (default: build-test/account-walk)
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-test"
out=$(realpath -m "${1:-$build/account-walk}")

if [ -z "${ACCOUNT_WALK_INSIDE:-}" ]; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-/work} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  cmake --build "$build" -j 3 --target quillet_accounts_bundle fake_account || exit 1
  exec unshare -rn env ACCOUNT_WALK_INSIDE=1 "$0" "$out"
fi
ip link set lo up || { echo "walk: no loopback" >&2; exit 1; }

bundle="$build/bundle-accounts"
work=$(mktemp -d "${TMPDIR:-/tmp}/quillet-walk-XXXXXX") || exit 1
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "walk: FAIL ($mode): $*" >&2; status=1; }

# Waits up to $2 seconds for the command $3… to succeed.
wait_for() {
  local seconds=$1; shift
  local end=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

localedef -i de_DE -f UTF-8 "$work/de_DE.UTF-8" 2>/dev/null || true
localedef -i en_US -f UTF-8 "$work/en_US.UTF-8" 2>/dev/null || true
export LOCPATH="$work"

Xvfb :81 -screen 0 1600x1000x24 -nolisten tcp 2>"$work/server.log" &
pids+=($!)
export DISPLAY=:81 GDK_BACKEND=x11
unset WAYLAND_DISPLAY
wait_for 60 xdpyinfo || { echo "walk: Xvfb did not start" >&2; exit 1; }
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 30 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"

# The test browser: it asks for the address and follows every redirect, as a browser
# whose user signs in at once would.
cat >"$work/browser.py" <<'PY'
import sys, urllib.request
with open(sys.argv[0] + ".log", "a") as log:
    log.write(sys.argv[1] + "\n")
    try:
        with urllib.request.urlopen(sys.argv[1], timeout=20) as answer:
            log.write("-> %s %d\n" % (answer.geturl(), answer.status))
    except Exception as error:
        log.write("failed: %s\n" % error)
PY

picture() {
  local name=$1
  import -window root "$out/$mode/$name.png" 2>/dev/null || fail "no picture $name"
}

# Clicks at a point of the program's window, given as fractions of its size.
click_at() {
  local fx=$1 fy=$2
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --sync "$((X + WIDTH * fx / 100))" "$((Y + HEIGHT * fy / 100))" click 1
  sleep 1
}

status=0
for theme in light dark; do
  for lang in en de; do
    mode="$theme-$lang"
    mkdir -p "$out/$mode"
    rm -f "$out/$mode"/*.png
    dir="$work/$mode"
    mkdir -p "$dir/data/applications" "$dir/config" "$dir/home"
    cat >"$dir/data/applications/walk-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Walk browser
Exec=python3 $work/browser.py %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
NoDisplay=true
DESKTOP
    printf '[Default Applications]\nx-scheme-handler/http=walk-browser.desktop\nx-scheme-handler/https=walk-browser.desktop\n' \
      >"$dir/config/mimeapps.list"
    printf '{"themeMode":"%s"}' "$theme" >"$dir/settings.json"

    "$build/tests/fake_account" --progress 00000000000000ab 'QUILL.ET' \
      >"$dir/server.out" 2>"$dir/server.log" &
    server=$!
    pids+=("$server")
    wait_for 60 grep -q '^listening ' "$dir/server.out" || { fail "no fake server"; continue; }
    origin=$(sed -n 's/^listening //p' "$dir/server.out")

    locale=en_US.UTF-8
    [ "$lang" = de ] && locale=de_DE.UTF-8
    LANG=$locale LC_ALL=$locale LANGUAGE=$lang HOME="$dir/home" XDG_DATA_HOME="$dir/data" \
      XDG_CONFIG_HOME="$dir/config" QUILLET_SETTINGS="$dir/settings.json" \
      QUILLET_HOME="$dir/app" QUILLET_RELAY="ws://${origin#http://}" GSETTINGS_BACKEND=memory \
      NO_AT_BRIDGE=1 ASAN_OPTIONS=detect_leaks=0 \
      dbus-run-session -- "$bundle/quillet" >"$dir/app.log" 2>&1 &
    app=$!
    pids+=("$app")
    window=$(timeout 240 xdotool search --sync --onlyvisible --name '^QUILLET$' | head -n 1)
    if [ -z "$window" ]; then fail "no window"; kill "$app" "$server"; continue; fi
    xdotool windowsize --sync "$window" 1000 800 windowmove --sync "$window" 0 0 2>/dev/null
    sleep 3
    picture 01-start

    kill "$app" "$server" 2>/dev/null
    wait "$app" "$server" 2>/dev/null
    cp "$dir/server.log" "$out/$mode/server.log"
  done
done
echo "walk: pictures in $out"
exit "$status"
