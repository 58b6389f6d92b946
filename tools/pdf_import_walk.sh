#!/usr/bin/env bash
# A walk through the PDF import with xdotool, the way a user goes: the add button, "From
# files" and the file chooser (the folder typed after Ctrl+L, every file selected), the
# which-puzzle question, the confirm pages (a title edited, a date cleared, an answers PDF
# of another size and then the right one), the summary; then a batch of PDFs alone with its
# problem dialogs. It checks that Added/ holds each .puz with its .pdf, and takes a picture
# of every step, light and dark, in a window of 1000 × 800 in English: the clicks are
# points of that window's layout, so other widths and languages need points of their own.
# Failed checks are reported as "walk: FAIL" and make the exit status 1.
#
# Everything runs in a network namespace of its own (unshare -rn) with only loopback up:
# a private Xvfb (display :61) with openbox, and the bundle (build-test/bundle) on a
# library folder of the walk's own. The PDFs come from build-test/tests/pdf_walk_files.
#
#   tools/pdf_import_walk.sh [out]       (default: build-test/pdf-walk)
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-test"
out=$(realpath -m "${1:-$build/pdf-walk}")

if [ -z "${PDF_WALK_INSIDE:-}" ]; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-/work} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  cmake --build "$build" -j 3 --target quillet quillet-pdf-reader pdf_walk_files || exit 1
  exec unshare -rn env PDF_WALK_INSIDE=1 "$0" "$out"
fi
ip link set lo up || { echo "walk: no loopback" >&2; exit 1; }

bundle="$build/bundle"
work=$(mktemp -d "${TMPDIR:-/tmp}/quillet-pdf-walk-XXXXXX") || exit 1
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

status=0
mode=setup
fail() { echo "walk: FAIL ($mode): $*" >&2; status=1; }

# Waits up to $1 seconds for the command $2… to succeed.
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
[ -f "$work/de_DE.UTF-8/LC_NUMERIC" ] || { echo "walk: no de_DE.UTF-8 locale" >&2; exit 1; }
export LOCPATH="$work"

Xvfb :61 -screen 0 1600x1000x24 -nolisten tcp 2>"$work/server.log" &
pids+=($!)
export DISPLAY=:61 GDK_BACKEND=x11
unset WAYLAND_DISPLAY
wait_for 60 xdpyinfo || { echo "walk: Xvfb did not start" >&2; exit 1; }
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 30 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"

# The batches: the PDFs drawn by cairo, two PDFs of 60 MiB, and a puzzle file.
files="$work/files"
ASAN_OPTIONS=detect_leaks=0 "$build/tests/pdf_walk_files" "$files" || { echo "walk: no PDFs" >&2; exit 1; }
for big in "$files/mixed/big.pdf" "$files/pdfonly/huge.pdf"; do
  printf '%%PDF-1.7\n' >"$big"
  truncate -s 60M "$big"
done
cp "$root/tests/fixtures/ipuz/written/daily.puz" "$files/mixed/own.puz"

n=0
# A picture of the screen's part that holds the window, numbered in the order taken.
picture() {
  n=$((n + 1))
  sleep 1.5
  import -window root -crop "$((width + 20))x$((height + 40))+0+0" \
    "$out/$mode/$(printf %02d "$n")-$1.png" 2>/dev/null || fail "no picture $1"
}

# Clicks at x y of the window's inside (its top left corner is 0 0).
click() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --sync "$((X + $1))" "$((Y + $2))" click 1
  sleep 1.5
}

# Types a path into the open file chooser: the location field, then Enter.
choose() {
  xdotool key ctrl+l
  sleep 0.5
  xdotool type --delay 15 "$1"
  sleep 0.5
  xdotool key Return
  sleep 1.5
}

# Picks every file of a folder in the file chooser and adds them.
choose_all() {
  choose "$1/"
  xdotool key ctrl+a
  sleep 0.5
  picture "$2"
  xdotool key Return
}

# Scrolls the page under the pointer to its end.
to_end() {
  click 950 480
  xdotool click --repeat 15 5
  sleep 1.5
}

# Waits for a window (a dialog) whose title matches $1.
wait_window() { wait_for "${2:-60}" xdotool search --onlyvisible --name "$1"; }

added() { ls "$dir/library/Added" 2>/dev/null | sort | tr '\n' ' '; }

expect_added() {
  local want=$1
  wait_for 20 sh -c "[ \"\$(ls '$dir/library/Added' 2>/dev/null | sort | tr '\n' ' ')\" = '$want' ]" ||
    fail "Added/ holds '$(added)', not '$want'"
}

for mode in light-1000-en dark-1000-en; do
  IFS=- read -r theme width lang <<<"$mode"
  height=800
  n=0
  mkdir -p "$out/$mode"
  rm -f "$out/$mode"/*.png
  dir="$work/$mode"
  mkdir -p "$dir/library" "$dir/home"
  printf '{"themeMode":"%s","libraryPath":"%s","whatsNewSeen":"9.9"}' "$theme" "$dir/library" >"$dir/settings.json"
  locale=en_US.UTF-8
  [ "$lang" = de ] && locale=de_DE.UTF-8
  LANG=$locale LC_ALL=$locale LANGUAGE=$lang HOME="$dir/home" \
    QUILLET_SETTINGS="$dir/settings.json" QUILLET_HOME="$dir/app" GSETTINGS_BACKEND=memory \
    NO_AT_BRIDGE=1 ASAN_OPTIONS=detect_leaks=0 \
    dbus-run-session -- "$bundle/quillet" </dev/null >"$dir/app.log" 2>&1 &
  app=$!
  pids+=("$app")
  window=$(timeout 240 xdotool search --sync --onlyvisible --name '^QUILLET$' | head -n 1)
  if [ -z "$window" ]; then fail "no window"; kill "$app"; continue; fi
  xdotool windowsize --sync "$window" "$width" "$height" windowmove --sync "$window" 0 0 2>/dev/null
  sleep 2
  sleep 6
  xdotool key Return     # the splash page's Play
  sleep 8
  picture home

  # The mixed batch (PDFs and a .puz: not strict) through the add button.
  click 678 39                # Add puzzles, in the header
  picture add-page
  click 400 468               # From files
  choose_all "$files/mixed" chooser-mixed
  wait_window '^Which puzzle' 120 || fail "no which-puzzle question"
  picture which-puzzle
  click 500 476               # Herb Garden · Sunday, March 17, 2024
  # Garden Party, with its answers: the title edited.
  picture confirm-garden
  click 500 679
  xdotool key ctrl+a
  xdotool type --delay 15 "Garden Party Deluxe"
  to_end
  picture confirm-garden-edited
  click 802 680               # Add puzzle
  # Herb Garden of March 10, without answers: the date cleared.
  to_end
  click 840 286
  picture confirm-herbs-no-date
  click 802 680
  # Herb Garden of March 17, with the answers chosen above.
  to_end
  picture confirm-herbs-answers
  click 802 680
  # Lone Pine: an answers PDF of another size, then its own.
  picture confirm-lone
  click 290 242               # Import solution PDF
  choose "$files/mixed/garden-answers.pdf"
  sleep 4
  picture confirm-lone-wrong-size
  click 290 242
  choose "$files/later/lone-answers.pdf"
  sleep 4
  picture confirm-lone-answers
  to_end
  click 802 680
  sleep 4
  picture mixed-done
  expect_added "2024-03-03 - Garden Party Deluxe.pdf 2024-03-03 - Garden Party Deluxe.puz \
2024-03-17 - Herb Garden.pdf 2024-03-17 - Herb Garden.puz 2024-03-18 - Lone Pine.pdf \
2024-03-18 - Lone Pine.puz damaged.pdf herbs-10.pdf herbs-10.puz own.puz "

  # PDFs alone (strict): the puzzle, then a problem dialog for each unusable PDF, then the
  # summary with the answers that found no puzzle.
  click 400 468
  choose_all "$files/pdfonly" chooser-pdfonly
  sleep 8
  to_end
  picture confirm-pine
  click 802 680
  for problem in broken huge; do
    wait_window "$problem.pdf" 60 || fail "no problem dialog for $problem.pdf"
    picture "problem-$problem"
    click 670 496             # Close
  done
  picture summary
  wait_for 20 test -f "$dir/library/Added/2024-03-19 - Pine Cone.puz" || fail "Pine Cone not added"
  for puz in "$dir"/library/Added/*.puz; do
    case "$(basename "$puz")" in own.puz) continue ;; esac
    [ -f "${puz%.puz}.pdf" ] || fail "$(basename "$puz") has no PDF beside it"
  done

  kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null
  cp "$dir/app.log" "$out/$mode/app.log"
done
echo "walk: pictures in $out"
exit "$status"
