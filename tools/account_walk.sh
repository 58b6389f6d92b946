#!/usr/bin/env bash
# A walk through the accounts bundle (build-test/bundle-accounts) with xdotool, light and
# dark, in English and German, against the tests' fake account server, which holds one
# puzzle's progress from another device. Each phase leaves a picture: the Sync row and the
# page; a browser sign-in and the first sync; a way added and one removed after confirming
# it's you; the download (0600); signing out everywhere; a new recovery-key sync (proof of
# work, Copy, the key file, a wrong and a right end of key, the human check); signing out
# and back in with the key; a sealed sync reached by Apple alone, which needs the key; the
# deletion; the Steam row, which signs in without the browser. GTK's warnings and sanitizer
# reports in the program's output fail the walk, as does any step that does not happen.
# WALK_MODES (for example "light-de") picks modes; WALK_HOLD stops at the splash page.
# Before it clicks, the walk waits for the window or dialog to have the focus and for the
# screen to stop changing; the signed-out and the signed-in page are also pictured with
# the window narrowed to 400 pixels.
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
  cmake --build "$build" -j 3 --target quillet-runner-accounts fake_account || exit 1
  exec unshare -rn env ACCOUNT_WALK_INSIDE=1 "$0" "$out"
fi
ip link set lo up || { echo "walk: no loopback" >&2; exit 1; }

bundle="$build/bundle-accounts"
# shellcheck source=tools/walk_common.sh
. "$root/tools/walk_common.sh"
walk_begin quillet-walk

# The window's size.
width=1000 height=800

walk_locales
walk_display 81 1100x900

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

# Brings a window to the front with the keyboard focus and waits until it has both.
activate() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1
  wait_for 10 sh -c "[ \"\$(xdotool getactivewindow)\" = $1 ]" ||
    echo "walk: $1 did not take the focus ($mode)" >&2
}

# A picture of the program's window and the dialogs over it (the window stands at 0,0).
picture() {
  local name=$1
  settle 5
  import -window root -crop "$((width + 10))x$((height + 40))+0+0" "$out/$mode/$name.png" \
    2>/dev/null || fail "no picture $name"
}

# A picture of the window narrowed to 400 pixels, then the window as it was.
narrow_picture() {
  xdotool windowsize --sync "$window" 400 "$height"
  picture "$1"
  xdotool windowsize --sync "$window" "$width" "$height"
  settle 5
}

# Clicks at a point of the screen.
click() {
  # The pointer rests a moment first: a row that was just built takes a click only after
  # the pointer has entered it.
  xdotool mousemove --sync "$1" "$2"
  sleep 0.4
  xdotool click 1
  sleep 1
}

# The page scrolled all the way up or down.
scroll() {
  local button=4
  [ "$1" = down ] && button=5
  xdotool mousemove --sync 500 500
  for _ in $(seq 15); do xdotool click "$button"; done
  sleep 1
}

# The visible windows other than the program's own.
# (Dialogs have titles; tooltips and menus have none.)
others() { xdotool search --onlyvisible --name . 2>/dev/null | grep -vx "$window"; }

# Waits for a dialog over the window and prints its id.
dialog() {
  local end=$((SECONDS + 60)) found
  until found=$(others | tail -n 1) && [ -n "$found" ]; do
    if [ "$SECONDS" -ge "$end" ]; then
      fail "no dialog at $1"
      picture "no-dialog-$1"
      xdotool search --name . 2>&1 | while read -r id; do
        echo "$id $(xdotool getwindowname "$id" 2>&1) $(xwininfo -id "$id" | grep -o 'Map State: .*')"
      done >>"$out/failures.txt"
      return 1
    fi
    sleep 0.2
  done
  # Mapped is not yet ready: the dialog takes clicks once it has the focus and is drawn.
  activate "$found"
  settle 5
  echo "$found"
}

# Waits until no dialog is left.
no_dialog() {
  wait_for 60 sh -c "! xdotool search --onlyvisible --name . 2>/dev/null | grep -vxq $window" ||
    fail "a dialog stayed open at $1"
  activate "$window"
  settle 5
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

# Clicks the filled button of a confirmation dialog: the last one in its bottom row.
confirm_in() {
  local x y w h
  geometry "$1"
  click "$((x + w - 60))" "$((y + h - 47))"
}

# Types a path into a save dialog's name field and saves.
save_as() {
  xdotool key ctrl+a
  xdotool type --delay 5 "$1"
  xdotool key Return
  wait_for 30 test -s "$1" || fail "nothing saved at $1"
  sleep 1
}

# Waits for the fake server to have seen `count` requests matching `pattern`.
server_saw() {
  local pattern=$1 count=${2:-1}
  wait_for 60 sh -c "[ \$(grep -c -- '$pattern' '$dir/server.log') -ge $count ]" ||
    fail "the server never saw $pattern ($count)"
  sleep 1.5
}

# Checks that a file is private to its owner.
private_file() {
  [ "$(stat -c %a "$1")" = 600 ] || fail "$1 is not 0600 ($(stat -c %a "$1"))"
}

# The rows of the account page, by language where the texts wrap differently: the signed-out
# view scrolled to the top, the signed-in one scrolled to the bottom.
row_google=258 row_microsoft=331 row_apple=404 row_steam=477 row_make_key=700 row_have_key=778
row_add_way=325 row_remove_first=253
# Rows of the dialogs, from their tops.
add_row_microsoft=231 add_row_apple=304 confirm_row_google=186
row_download=657 row_delete=730 row_sign_out=467 row_everywhere=540

walk() {
  local asked
  picture 01-splash
  # The first clicks of a window that has just come up can be lost: Play and the settings
  # button are tried again until the settings dialog is there.
  local tries
  for tries in 1 2 3 4; do
    activate "$window"
    click 500 614
    sleep 2
    [ "$tries" = 1 ] && picture 02-home
    click 943 60
    wait_for 10 sh -c "xdotool search --onlyvisible --name . 2>/dev/null | grep -vxq $window" &&
      break
  done
  dialog settings >/dev/null || return
  click 250 300
  picture 03-settings-sync-row
  click 600 420
  no_dialog "the Sync row"
  sleep 2
  picture 04-signed-out
  narrow_picture 04-signed-out-400

  # Browser sign-in: the test browser follows the provider page back at once.
  click 500 "$row_google"
  picture 05-browser
  server_saw 'GET /account'
  picture 06-signed-in-synced
  narrow_picture 06-signed-in-400

  # A second way in, then the first one removed after confirming it's me.
  click 500 "$row_add_way"
  asked=$(dialog "add a way") || return
  picture 07-add-way
  click_in "$asked" 250 "$add_row_microsoft"
  server_saw 'POST /auth/finish' 2
  picture 08-way-added
  click 802 "$row_remove_first"
  asked=$(dialog "remove") || return
  picture 09-remove-confirm
  confirm_in "$asked"
  asked=$(dialog "confirm it's you") || return
  picture 10-confirm-its-you
  click_in "$asked" 250 "$confirm_row_google"
  server_saw 'POST /account/methods/remove' 2
  no_dialog "the removal"
  picture 11-way-removed

  # The download, saved 0600.
  scroll down
  picture 12-signed-in-end
  click 500 "$row_download"
  dialog "download" >/dev/null || return
  picture 13-download-save
  save_as "$dir/home/sync-data.json"
  private_file "$dir/home/sync-data.json"
  picture 14-downloaded

  # Signed out everywhere.
  click 500 "$row_everywhere"
  asked=$(dialog "sign out everywhere") || return
  picture 15-everywhere-confirm
  confirm_in "$asked"
  server_saw 'POST /account/signout-all'
  scroll up
  picture 16-signed-out-everywhere

  # A new recovery-key sync: proof of work while the key is shown, Copy, the key file,
  # the end-of-key check (wrong first), the human check in the browser.
  click 500 "$row_make_key"
  asked=$(dialog "make a key") || return
  picture 17-key-shown
  local x y w h
  geometry "$asked"
  click "$((x + 138))" "$((y + h - key_buttons))"
  picture 18-key-copied
  click "$((x + 372))" "$((y + h - key_buttons))"
  dialog "the key file" >/dev/null || return
  save_as "$dir/home/key.txt"
  private_file "$dir/home/key.txt"
  key=$(sed -n 3p "$dir/home/key.txt")
  [[ "$key" =~ ^QL1(-[0-9A-Z]{4}){6}-[0-9A-Z]{2}$ ]] || fail "no key in the key file: $key"
  sleep 3
  picture 19-key-ready
  click "$((x + w - 98))" "$((y + h - 46))"
  picture 20-key-check
  xdotool type --delay 50 "zz"
  xdotool key Return
  picture 21-key-mismatch
  xdotool key ctrl+a
  xdotool type --delay 50 "${key: -2}"
  xdotool key Return
  server_saw 'POST /auth/key/finish'
  no_dialog "the key check"
  sleep 2
  picture 22-key-sync-on

  # Signed out here, then back in with the key.
  scroll down
  click 500 "$row_sign_out"
  asked=$(dialog "sign out") || return
  picture 23-sign-out-confirm
  confirm_in "$asked"
  server_saw 'POST /account/signout'
  scroll up
  click 500 "$row_have_key"
  dialog "enter the key" >/dev/null || return
  xdotool type --delay 20 "${key,,}"
  picture 24-key-entered
  xdotool key Return
  server_saw 'POST /auth/key/finish' 2
  no_dialog "the key sign-in"
  sleep 2
  picture 25-key-signed-in

  # Apple added to the sealed sync; signed in with Apple alone it needs the key.
  click 500 "$row_add_way"
  asked=$(dialog "add a way to the key sync") || return
  picture 26-add-way-sealed
  click_in "$asked" 250 "$add_row_apple"
  server_saw 'POST /auth/finish' 4
  scroll down
  click 500 "$row_sign_out"
  asked=$(dialog "sign out") || return
  confirm_in "$asked"
  server_saw 'POST /account/signout' 2
  scroll up
  click 500 "$row_apple"
  server_saw 'POST /auth/finish' 5
  sleep 2
  picture 27-needs-key
  click 250 "$needs_key_button"
  dialog "give the key" >/dev/null || return
  xdotool type --delay 20 "$key"
  xdotool key Return
  no_dialog "giving the key"
  server_saw 'POST /sync'
  sleep 2
  picture 28-key-given

  # Deleted.
  scroll down
  click 500 "$row_delete"
  asked=$(dialog "delete") || return
  picture 29-delete-confirm
  confirm_in "$asked"
  server_saw 'POST /account/delete'
  picture 30-deleted

  # The Steam row signs in with the store ticket, without the browser.
  scroll up
  local opened
  opened=$(wc -l <"$work/browser.py.log")
  click 500 "$row_steam"
  server_saw 'POST /auth/steam/ticket'
  sleep 2
  picture 31-steam-signed-in
  [ "$(wc -l <"$work/browser.py.log")" = "$opened" ] || fail "the Steam row opened the browser"
}

mkdir -p "$out"
rm -f "$out/failures.txt"
for theme in light dark; do
  for lang in en de; do
    mode="$theme-$lang"
    case " ${WALK_MODES:-$mode} " in *" $mode "*) ;; *) continue ;; esac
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
    # No blinking caret: the walk waits for a still screen.
    mkdir -p "$dir/config/gtk-3.0"
    printf '[Settings]\ngtk-cursor-blink=false\n' >"$dir/config/gtk-3.0/settings.ini"
    printf '[Default Applications]\nx-scheme-handler/http=walk-browser.desktop\nx-scheme-handler/https=walk-browser.desktop\n' \
      >"$dir/config/mimeapps.list"
    # A library folder and this version's news seen, so that no first-run dialog
    # stands in the way.
    mkdir -p "$dir/puzzles"
    printf '{"themeMode":"%s","libraryPath":"%s","whatsNewSeen":"999.0.0"}' "$theme" \
      "$dir/puzzles" >"$dir/settings.json"

    "$build/tests/fake_account" --progress 00000000000000ab 'QUILL.ET' \
      --providers google,microsoft,apple,steam,passkey,key --pow 18 --human \
      --steam-ticket 5157494c4c4554 --reauth /account/methods/remove \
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
      NO_AT_BRIDGE=1 ASAN_OPTIONS=detect_leaks=0 QUILLET_FAKE_STEAM_PERSONA=Walker \
      QUILLET_FAKE_STEAM_TICKET=5157494c4c4554 \
      dbus-run-session -- "$bundle/quillet" >"$dir/app.log" 2>&1 &
    app=$!
    pids+=("$app")
    window=$(timeout 240 xdotool search --sync --onlyvisible --name '^QUILLET$' | head -n 1)
    if [ -z "$window" ]; then fail "no window"; kill "$app" "$server"; continue; fi
    xdotool windowsize --sync "$window" "$width" "$height" windowmove --sync "$window" 0 0 \
      2>/dev/null
    # The first clicks of a new window are lost until it has the focus and has drawn its
    # first page at its size.
    activate "$window"
    settle 30 || echo "walk: the window kept changing ($mode)" >&2
    cd "$dir/home" || exit 1
    # The Copy and Save buttons above the key dialog's bottom, the needs-key button.
    key_buttons=200 needs_key_button=205
    [ "$lang" = de ] && needs_key_button=220
    if [ -n "${WALK_HOLD:-}" ]; then
      picture 01-splash
      echo "walk: holding $mode on $DISPLAY (window $window); touch $out/release" >&2
      until [ -e "$out/release" ]; do sleep 1; done
      rm -f "$out/release"
    else
      walk
    fi
    # GTK's and GLib's complaints on the way.
    if grep -E -- '-(WARNING|CRITICAL)|ERROR: AddressSanitizer' "$dir/app.log" >"$out/$mode/warnings.txt"; then
      fail "warnings or errors, see $out/$mode/warnings.txt"
    fi
    kill "$app" "$server" 2>/dev/null
    wait "$app" "$server" 2>/dev/null
    cp "$dir/server.log" "$out/$mode/server.log"
    cp "$dir/app.log" "$out/$mode/app.log"
  done
done
echo "walk: pictures in $out"
[ ! -s "$out/failures.txt" ]
