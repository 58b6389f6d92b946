#!/usr/bin/env bash
# A walk through the cast dialog with xdotool, in a window 400 pixels wide, light and dark,
# in English and in German (under the comma-decimal de_DE locale), against TVs on a LAN of
# network namespaces made here. Each step leaves a picture: a puzzle opened; the header's TV
# button and the dialog with the devices found; a Chromecast tapped, which joins the party
# with a relay ticket ("A TV is showing this puzzle.", Done for Cancel); another TV by a code
# of nine characters (the error) and by "k7pm2-xqrht" (shown as "K7PM2 XQRHT", claimed as
# K7PM2XQRHT at the relay); a Fire TV without the app, which opens the Get dialog; the wide
# header reading "On Den TV"; and, with streamer mode on, the code field masking the code.
# GTK's warnings and sanitizer reports in the program's output fail the walk, as does any
# step that does not happen. WALK_MODES (for example "light-de") picks modes; WALK_HOLD
# stops each mode once the puzzle is open.
#
# The LAN (unshare -rnm, a private /run for `ip netns`): a bridge, and one namespace per
# machine joined to it by a veth pair: the program's at 192.168.77.2, a Chromecast that also
# answers DIAL as a Fire TV with the app at .20 (cast_peer tv), and a receiver without the app
# whose Fire TV side lacks it too at .21. The program's namespace holds everything else: the
# test relay on its loopback (with a TV screen showing K7PM2XQRHT and its frames logged),
# a private Xvfb (display :91, or WALK_DISPLAY) with openbox, and dbus-run-session around the
# program. The LAN is made by tests/net/discovery/lan_bridge.sh, the set-up the walks share
# by tools/walk_common.sh.
#
#   tools/cast_walk.sh [out]       (default: build-test/cast-walk)
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-test"
out=$(realpath -m "${1:-$build/cast-walk}")

case "${CAST_WALK_STAGE:-}" in
"")
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-/work} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  cmake --build "$build" -j 3 --target quillet cast_peer test_relay || exit 1
  mkdir -p "$out"
  exec unshare -rnm env CAST_WALK_STAGE=lan "$0" "$out"
  ;;
lan)
  # The LAN, and the TVs on it; the walk runs in the program's namespace.
  . "$root/tools/walk_common.sh"
  . "$root/tests/net/discovery/lan_bridge.sh"
  walk_begin quillet-cast-walk
  lan_begin || { echo "walk: no LAN (namespaces refused?)" >&2; exit 1; }
  for machine in app=192.168.77.2 den=192.168.77.20 hall=192.168.77.21; do
    lan_add "${machine%%=*}" "${machine#*=}" 24 || { echo "walk: no namespace" >&2; exit 1; }
  done
  peer="$build/tests/cast_peer"
  ip netns exec den "$peer" tv 192.168.77.20 >"$work/den.out" 2>"$work/den.err" &
  pids+=($!)
  ip netns exec hall "$peer" tv 192.168.77.21 hall01 Hall_TV missing \
    >"$work/hall.out" 2>"$work/hall.err" &
  pids+=($!)
  for tv in den hall; do
    wait_for 30 grep -q '^ready' "$work/$tv.out" ||
      { echo "walk: the $tv TV did not start" >&2; exit 1; }
  done
  ip netns exec app env CAST_WALK_STAGE=app CAST_WALK_TVS="$work" "$0" "$out"
  status=$?
  # The TVs end on SIGINT, as the tests end them.
  for pid in "${pids[@]}"; do kill -INT "$pid" 2>/dev/null; done
  wait
  pids=()
  for tv in den hall; do
    cp "$work/$tv.out" "$out/$tv.out"
    if [ -s "$work/$tv.err" ]; then
      echo "walk: FAIL: the $tv TV complained, see $out/$tv.err" | tee -a "$out/failures.txt" >&2
      cp "$work/$tv.err" "$out/$tv.err"
      status=1
    fi
  done
  exit "$status"
  ;;
app) ;;
*) echo "walk: unknown stage" >&2; exit 2 ;;
esac

# ---- The program's namespace

tvs=$CAST_WALK_TVS
bundle="$build/bundle"
. "$root/tools/walk_common.sh"
walk_begin quillet-cast-walk-app

# How many lines of the file $1 match the pattern $2.
lines() { grep -c -- "$2" "$1" 2>/dev/null || true; }

# Waits until the file $1 holds at least $3 lines matching $2 (the step $4 failed if not).
saw() {
  local file=$1 pattern=$2 count=$3 step=$4
  wait_for 60 sh -c "[ \$(grep -c -- '$pattern' '$file') -ge $count ]" ||
    fail "$step: $(basename "$file") never showed $pattern ($count)"
}

# Waits until the screen stops changing.
settled() { settle 30 || fail "the screen never settled at $1"; }

walk_locales
walk_display 91 1100x900

# A picture of the screen's part that holds the window and the dialogs over it.
picture() {
  local name=$1 width=${2:-560}
  [ "${3:-}" = moving ] || settled "$name"
  import -window root -crop "${width}x840+0+0" "$out/$mode/$name.png" 2>/dev/null ||
    fail "no picture $name"
}

# Clicks at a point of the screen.
click() {
  # The pointer rests a moment first: a row that was just built takes a click only after
  # the pointer has entered it.
  xdotool mousemove --sync "$1" "$2"
  sleep 0.4
  xdotool click 1
}

# The visible windows other than the program's own, newest last. Tooltips (untitled, so
# named after the program's id, and low) do not count; a dialog without a title (the Fire
# TV one) does, so windows are found by their class, which every one of them has.
others() {
  local id
  for id in $(xdotool search --onlyvisible --class . 2>/dev/null); do
    [ "$id" = "$window" ] && continue
    if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = app.quillet.Quillet ] &&
      [ "$(xwininfo -id "$id" | sed -n 's/.*Height: *//p')" -lt 100 ]; then
      continue
    fi
    echo "$id"
  done
}

# Waits for a new window other than those in $2 (ids, space-separated) and prints its id.
dialog() {
  local step=$1 known=" ${2:-} " end=$((SECONDS + 60)) id
  while [ "$SECONDS" -lt "$end" ]; do
    for id in $(others); do
      case "$known" in *" $id "*) ;; *)
        echo "$id"
        return 0
        ;;
      esac
    done
    sleep 0.2
  done
  fail "no dialog at $step"
  return 1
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

# Clicks at a point of a window, from its top left corner.
click_in() {
  local x y w h
  geometry "$1"
  click "$((x + $2))" "$((y + $3))"
}

# Starts the relay and the program with streamer mode $1 ("true" or "false"); sets window.
launch() {
  local streamer=$1
  rm -rf "$dir"
  mkdir -p "$dir/home" "$dir/puzzles"
  cp "$root/tests/fixtures/ipuz/written/daily.puz" "$dir/puzzles/daily.puz"
  # A library folder and this version's news seen, so that no first-run dialog stands in
  # the way.
  # No clock in the header and no blinking cursor: the screen settles between steps.
  printf '{"themeMode":"%s","libraryPath":"%s","whatsNewSeen":"999.0.0","streamerMode":%s,"showTimer":false}' \
    "$theme" "$dir/puzzles" "$streamer" >"$dir/settings.json"
  mkdir -p "$dir/config/gtk-3.0"
  printf '[Settings]\ngtk-cursor-blink=false\n' >"$dir/config/gtk-3.0/settings.ini"
  "$build/tests/test_relay" --screen K7PM2XQRHT --log >"$dir/relay.out" 2>"$dir/relay.err" &
  relay=$!
  pids+=("$relay")
  wait_for 60 grep -q '^listening ' "$dir/relay.out" || { fail "no relay"; return 1; }
  local url
  url=$(sed -n 's/^listening //p' "$dir/relay.out")
  local locale=en_US.UTF-8
  [ "$lang" = de ] && locale=de_DE.UTF-8
  LANG=$locale LC_ALL=$locale LANGUAGE=$lang HOME="$dir/home" \
    XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" \
    QUILLET_SETTINGS="$dir/settings.json" QUILLET_HOME="$dir/app" QUILLET_RELAY="$url" \
    GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 ASAN_OPTIONS=detect_leaks=0 \
    dbus-run-session -- "$bundle/quillet" >>"$dir/app.log" 2>&1 &
  app=$!
  pids+=("$app")
  window=$(timeout 240 xdotool search --sync --onlyvisible --name '^QUILLET$' | head -n 1)
  [ -n "$window" ] || { fail "no window"; return 1; }
  # The program may size its window once more as it starts: the size is set until it holds.
  local tries
  for tries in 1 2 3 4 5; do
    xdotool windowsize --sync "$window" 400 800 windowmove --sync "$window" 0 0 2>/dev/null
    sleep 1
    [ "$(xwininfo -id "$window" | sed -n 's/.*Width: *//p')" = 400 ] && break
  done
}

# Ends the program and the relay, keeping their output.
finish() {
  # The program itself, by its id: ended, dbus-run-session ends its bus and goes too, while
  # ending dbus-run-session first would leave both behind.
  local program
  program=$(pgrep -P "$app" -x quillet)
  kill ${program:-"$app"} "$relay" 2>/dev/null
  wait "$app" "$relay" 2>/dev/null
  # The next launch must not find this program's window.
  wait_for 60 sh -c '! xdotool search --onlyvisible --name "^QUILLET\$"' ||
    fail "the program's window stayed"
  cat "$dir/relay.out" >>"$out/$mode/relay.log"
  cat "$dir/app.log" >>"$out/$mode/app.log"
}

# From the splash page to the library's puzzle, past its intro card.
open_puzzle() {
  click 200 563
  settled "the home page"
  picture "$1-home"
  click 170 287
  settled "the intro card"
  xdotool key Return
  settled "the puzzle"
}

# The dialog's content scrolled all the way down (its device card then ends just above the
# buttons, whatever the texts above it take) or up.
scroll_dialog() {
  local x y w h button=4
  [ "$2" = down ] && button=5
  geometry "$1"
  xdotool mousemove --sync "$((x + w / 2))" "$((y + h / 2))"
  for _ in $(seq 12); do xdotool click "$button"; done
  xdotool mousemove 390 850
  settled "scrolling"
}

# Taps the device row `$2` rows above the card's last one, with the dialog scrolled down.
tap_device() {
  local x y w h
  scroll_dialog "$1" down
  geometry "$1"
  click "$((x + 180))" "$((y + h - 112 - 73 * $2))"
  xdotool mousemove 390 850
}

# The TVs' lines of `pattern`, for waits that start counting now.
tv_lines() { cat "$tvs/den.out" "$tvs/hall.out" | grep -c -- "$1"; }

walk() {
  open_puzzle 01
  picture 02-solver

  # The header's TV button opens the dialog; the search lists both Chromecasts by mDNS
  # and both Fire TVs, the one without the app as such.
  local asked before
  before=$(tv_lines 'dial get /apps/Quillet')
  click 232 48
  asked=$(dialog "the TV button") || return
  xdotool mousemove 390 850
  wait_for 60 sh -c "[ \$(cat '$tvs/den.out' '$tvs/hall.out' | grep -c 'dial get /apps/Quillet') -ge $((before + 2)) ]" ||
    fail "the Fire TVs were never asked for the app"
  picture 03-dialog
  scroll_dialog "$asked" down
  picture 04-devices

  # The Chromecast joins the party with the ticket the relay issued.
  local joins
  joins=$(lines "$tvs/den.out" '^join ')
  tap_device "$asked" 3
  saw "$tvs/den.out" '^join ' "$((joins + 1))" "the Chromecast"
  saw "$dir/relay.out" '"t": *"tvticket"' 1 "the ticket"
  scroll_dialog "$asked" up
  picture 05-chromecast-showing

  # Another TV by its code: nine characters are refused, "k7pm2-xqrht" is shown in two
  # groups and claimed whole.
  click_in "$asked" "$add_another_x" "$add_another_y"
  settled "add another TV"
  picture 06-add-another
  xdotool type --delay 80 "k7pm2xqrh"
  xdotool key Return
  settled "nine characters"
  picture 07-nine-characters
  xdotool key ctrl+a
  xdotool type --delay 80 "k7pm2-xqrht"
  picture 08-code-typed
  xdotool key Return
  saw "$dir/relay.out" '-> relay: .*"t": *"claim".*K7PM2XQRHT' 1 "the typed code"
  picture 09-code-claimed
  if grep -- '-> relay: .*"t": *"claim"' "$dir/relay.out" | grep -qv 'K7PM2XQRHT'; then
    fail "another code than K7PM2XQRHT was claimed"
  fi

  # A Fire TV without the app opens the Get dialog, and nothing is launched.
  local launches
  launches=$(tv_lines '^dial launch')
  tap_device "$asked" 0
  local get
  get=$(dialog "the Fire TV without the app" "$asked") || return
  picture 10-firetv-get
  xdotool key Escape
  settled "the Get dialog closed"
  [ "$(tv_lines '^dial launch')" = "$launches" ] || fail "a Fire TV launch happened"

  # Done closes the dialog; the wide header names the TV.
  local x y w h
  geometry "$asked"
  click "$((x + w - 110))" "$((y + h - 47))"
  settled "the dialog closed"
  picture 11-solver-on-tv
  xdotool windowsize --sync "$window" 1000 800
  settled "the wide window"
  picture 12-header-on-tv 1010
  xdotool windowsize --sync "$window" 400 800
  settled "the narrow window"
}

# With streamer mode on, the code field masks what is typed.
walk_streamer() {
  open_puzzle 13
  click 232 48
  local asked
  asked=$(dialog "the TV button in streamer mode") || return
  xdotool mousemove 390 850
  settled "the dialog in streamer mode"
  xdotool key Tab
  xdotool type --delay 80 "k7pm2xqrht"
  picture 14-streamer-masked
}

rm -f "$out/failures.txt"
for theme in light dark; do
  for lang in en de; do
    mode="$theme-$lang"
    case " ${WALK_MODES:-$mode} " in *" $mode "*) ;; *) continue ;; esac
    mkdir -p "$out/$mode"
    rm -f "$out/$mode"/*.png "$out/$mode"/*.log
    dir="$work/$mode"
    # "Add another TV" from the dialog's top left corner, scrolled up.
    add_another_x=120 add_another_y=192
    launch false || continue
    if [ -n "${WALK_HOLD:-}" ]; then
      open_puzzle 01
      echo "walk: holding $mode on $DISPLAY (window $window); touch $out/release" >&2
      until [ -e "$out/release" ]; do sleep 1; done
      rm -f "$out/release"
      finish
      continue
    fi
    walk
    finish
    launch true && walk_streamer
    finish
    # GTK's and GLib's complaints on the way.
    if grep -E -- '-(WARNING|CRITICAL)|ERROR: AddressSanitizer' "$out/$mode/app.log" \
      >"$out/$mode/warnings.txt"; then
      fail "warnings or errors, see $out/$mode/warnings.txt"
    fi
  done
done
echo "walk: pictures in $out"
[ ! -s "$out/failures.txt" ]
