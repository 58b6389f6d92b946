#!/usr/bin/env bash
# Two copies of the bundle (build-test/bundle) in one party, driven with xdotool, in each
# mode light and dark, English and German (under a de_DE locale with a decimal comma, made
# in the walk's folder), 400 px and wide. Each copy has its own HOME, XDG folders,
# settings and library.
#
#   online: both run in one network namespace with only loopback up, against the tests'
#           relay program (build-test/tests/test_relay) on 127.0.0.1. Ada creates an online
#           party, Bob joins with the room code; letters go both ways; Ada leaves and the
#           party is handed over to Bob.
#   wifi:   each copy runs in a network namespace of its own on a bridge made here (Ada at
#           10.78.0.1/16, Bob at 10.78.1.2/16), both drawn by one Xvfb (display :130, or
#           WALK_DISPLAY) through its socket file. Ada hosts on the Wi-Fi with a code, Bob
#           joins from the network list with the code; letters go both ways; Ada leaves.
#
# The set-up every walk shares (work folder, waits, locales, Xvfb with openbox) comes from
# tools/walk_common.sh; the namespaces are this walk's own. Places on the main windows are
# a table per layout in tools/party_walk_steps.sh, measured from the window's content.
#
# Pictures go to out/<kind>/<mode>/ ("ada-…" and "bob-…" for each step); failures to
# out/failures.txt. GTK's warnings and sanitizer reports in a program's output fail the
# walk. WALK_MODES (for example "dark-de-narrow") picks modes, by default the two whose
# places are measured in English (light-en-wide and dark-en-wide); WALK_KINDS ("online"
# or "wifi") picks the kinds; WALK_NO_BUILD skips building the two programs first;
# WALK_HOLD leaves both copies open after the first picture until out/release exists.
#
#   tools/party_walk.sh [out]       (default: build-test/party-walk)
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-test"
out=$(realpath -m "${1:-$build/party-walk}")

if [ -z "${PARTY_WALK_INSIDE:-}" ]; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-/work} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  [ -n "${WALK_NO_BUILD:-}" ] || cmake --build "$build" -j 3 --target quillet test_relay || exit 1
  # -m: the Wi-Fi kind mounts its own /run for `ip netns`.
  exec unshare -rnm env PARTY_WALK_INSIDE=1 "$0" "$out"
fi
ip link set lo up || { echo "walk: no loopback" >&2; exit 1; }
mount -t tmpfs tmpfs /run || { echo "walk: no /run of its own" >&2; exit 1; }

bundle="$build/bundle"
# shellcheck source=tools/walk_common.sh
. "$root/tools/walk_common.sh"
walk_begin quillet-party-walk
# The namespaces of the Wi-Fi kind go with the walk.
walk_cleanup() {
  for ns in ada bob; do ip netns del "$ns" 2>/dev/null; done
}
walk_locales
# One X server for both copies, reached through its socket file from any namespace.
walk_display 130 2200x1000

# The Wi-Fi: a bridge and one namespace per copy.
make_lan() {
  ip link add lan0 type bridge && ip link set lan0 up || return 1
  local i=0 spec name address
  for spec in ada=10.78.0.1 bob=10.78.1.2; do
    name=${spec%%=*}
    address=${spec#*=}
    i=$((i + 1))
    ip netns add "$name" || return 1
    ip link add "w$i" type veth peer name "q$i"
    ip link set "q$i" netns "$name"
    ip link set "w$i" master lan0 up
    ip netns exec "$name" ip link set lo up
    ip netns exec "$name" ip addr add "$address/16" dev "q$i"
    ip netns exec "$name" ip link set "q$i" up
  done
}

# A picture of one copy's window and the dialogs over it.
picture() {
  local who=$1 name=$2 x
  sleep 0.7
  x=0
  [ "$who" = bob ] && x=$bob_x
  import -window root -crop "$((width + 10))x$((height + 40))+$x+0" \
    "$out/$kind/$look/$who-$name.png" 2>/dev/null || fail "no picture $who-$name"
}

# Clicks at a point of the screen.
click() {
  xdotool mousemove --sync "$1" "$2"
  sleep 0.4
  xdotool click 1
  sleep 1
}

# Clicks at a point of a copy's window, from its content's top left corner (below the
# window manager's title bar).
click_at() {
  local who=$1 x y w h
  geometry "${app_window[$who]}"
  click "$((x + $2))" "$((y + $3))"
}

# The visible titled windows of a copy's process other than its main window.
dialogs_of() {
  local pid=$1 main=$2
  xdotool search --all --onlyvisible --pid "$pid" --name . 2>/dev/null | grep -vx "$main"
}

# Waits for a dialog of a copy and prints its id.
dialog() {
  local who=$1 what=$2 pid main end found
  pid=${app_pid[$who]} main=${app_window[$who]}
  end=$((SECONDS + 60))
  until found=$(dialogs_of "$pid" "$main" | tail -n 1) && [ -n "$found" ]; do
    if [ "$SECONDS" -ge "$end" ]; then
      fail "no dialog for $who at $what"
      picture "$who" "no-dialog-$what"
      return 1
    fi
    sleep 0.2
  done
  sleep 0.8
  echo "$found"
}

# Sets x, y, w and h to a window's place and size on the screen.
geometry() {
  local info
  info=$(xwininfo -id "$1")
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/.*Width: *//p' <<<"$info")
  h=$(sed -n 's/.*Height: *//p' <<<"$info")
}

# Clicks at a point of a dialog, from its top left corner.
click_in() {
  local x y w h
  geometry "$1"
  click "$((x + $2))" "$((y + $3))"
}

# Presses the last button of a dialog's bottom row (its filled, main action).
confirm_in() {
  local x y w h
  geometry "$1"
  click "$((x + w - 70))" "$((y + h - 47))"
}

# Gives a window the keyboard and types into it.
type_into() {
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
  sleep 0.3
  xdotool type --delay 60 "$2"
  sleep 0.5
}

declare -A app_pid app_window

# Starts a copy: $1 ada or bob, $2 the namespace to run in ("" for the current one).
start_copy() {
  local who=$1 ns=$2 dir="$work/$kind-$look/$1" locale=en_US.UTF-8 name=Ada x=0
  [ "$lang" = de ] && locale=de_DE.UTF-8
  [ "$who" = bob ] && name=Bob x=$bob_x
  mkdir -p "$dir/home" "$dir/config" "$dir/data" "$dir/cache" "$dir/puzzles"
  cp "$root/tests/fixtures/ipuz/written/daily.puz" "$dir/puzzles/Daily puzzle.puz"
  printf '{"themeMode":"%s","libraryPath":"%s","whatsNewSeen":"999.0.0","playerName":"%s"}' \
    "$theme" "$dir/puzzles" "$name" >"$dir/settings.json"
  local run=()
  [ -n "$ns" ] && run=(ip netns exec "$ns")
  "${run[@]}" env LANG=$locale LC_ALL=$locale LANGUAGE=$lang HOME="$dir/home" \
    XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache" \
    QUILLET_SETTINGS="$dir/settings.json" QUILLET_HOME="$dir/app" QUILLET_RELAY="$relay" \
    GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 ASAN_OPTIONS=detect_leaks=0 \
    dbus-run-session -- "$bundle/quillet" >"$dir/app.log" 2>&1 &
  app_pid[$who]=$!
  pids+=($!)
  local window="" end=$((SECONDS + 240)) pid
  # The window belongs to the program, a child of dbus-run-session.
  until [ -n "$window" ] || [ "$SECONDS" -ge "$end" ]; do
    for pid in $(pgrep -P "${app_pid[$who]}" 2>/dev/null) ${app_pid[$who]}; do
      window=$(xdotool search --all --onlyvisible --pid "$pid" --name '^QUILLET$' 2>/dev/null | head -n 1)
      if [ -n "$window" ]; then app_pid[$who]=$pid; break; fi
    done
    sleep 0.5
  done
  [ -n "$window" ] || { fail "no window for $who"; return 1; }
  app_window[$who]=$window
  xdotool windowsize --sync "$window" "$width" "$height" windowmove --sync "$window" "$x" 0 \
    2>/dev/null
  sleep 3
}

# The warnings a copy wrote, and the copy ended.
stop_copy() {
  local who=$1 dir="$work/$kind-$look/$1"
  kill "${app_pid[$who]}" 2>/dev/null
  sleep 1
  cp "$dir/app.log" "$out/$kind/$look/$who.log" 2>/dev/null
  if grep -E -- '-(WARNING|CRITICAL)|ERROR: AddressSanitizer' "$dir/app.log" \
    >"$out/$kind/$look/$who-warnings.txt"; then
    fail "warnings or errors of $who, see $out/$kind/$look/$who-warnings.txt"
  else
    rm -f "$out/$kind/$look/$who-warnings.txt"
  fi
}

# Past the splash page to the library: Play has the keyboard.
to_library() {
  local who=$1
  xdotool windowactivate --sync "${app_window[$who]}" 2>/dev/null
  sleep 0.5
  xdotool key Return
  sleep 3
}

# shellcheck source=tools/party_walk_steps.sh
. "$root/tools/party_walk_steps.sh"

mkdir -p "$out"
rm -f "$out/failures.txt"
for kind in online wifi; do
  case " ${WALK_KINDS:-$kind} " in *" $kind "*) ;; *) continue ;; esac
  relay=""
  if [ "$kind" = online ]; then
    "$build/tests/test_relay" >"$work/relay.out" 2>"$work/relay.log" &
    pids+=($!)
    relay_pid=$!
    wait_for 30 grep -q '^listening ' "$work/relay.out" || { echo "walk: no relay" >&2; exit 1; }
    relay=$(sed -n 's/^listening //p' "$work/relay.out")
  else
    make_lan || { echo "walk: no bridge" >&2; exit 1; }
    relay="ws://127.0.0.1:9"
  fi
  for theme in light dark; do
    for lang in en de; do
      for size in narrow wide; do
        look="$theme-$lang-$size"
        case " ${WALK_MODES:-light-en-wide dark-en-wide} " in *" $look "*) ;; *) continue ;; esac
        mode="$kind $look"
        width=1000 height=900
        [ "$size" = narrow ] && width=400
        bob_x=$((width + 40))
        places
        mkdir -p "$out/$kind/$look"
        rm -f "$out/$kind/$look"/*.png
        ada_ns="" bob_ns=""
        [ "$kind" = wifi ] && ada_ns=ada bob_ns=bob
        start_copy ada "$ada_ns" && start_copy bob "$bob_ns" || continue
        if [ -n "${WALK_HOLD:-}" ]; then
          picture ada 00-start
          echo "walk: holding $mode on $DISPLAY; touch $out/release" >&2
          until [ -e "$out/release" ]; do sleep 1; done
          rm -f "$out/release"
        else
          "walk_$kind"
        fi
        stop_copy ada
        stop_copy bob
      done
    done
  done
  [ "$kind" = online ] && kill "$relay_pid" 2>/dev/null
done
[ -s "$out/failures.txt" ] && exit 1
exit 0
