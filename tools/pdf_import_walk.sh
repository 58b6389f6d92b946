#!/usr/bin/env bash
# A walk through the PDF import with xdotool, the way a user goes: the add button, "From
# files" and the file chooser (the folder typed after Ctrl+L, every file selected), the
# which-puzzle question, the confirm pages (a title edited, a date cleared, an answers PDF
# of another size and then the right one), the summaries; then a batch of PDFs alone with
# its problem dialogs. It checks that Added/ holds each .puz with its .pdf, and takes a
# picture of every step. Two runs: light, 1000 × 800, English; dark, 400 × 800, German
# under a de_DE locale (decimal comma) made with localedef in the walk's own folder.
# Failed checks are reported as "walk: FAIL" (also in out/failures.txt, with a picture of
# the screen) and make the exit status 1.
#
# Nothing waits for a fixed time alone: dialogs are waited for by their window names, and
# after every click or key the walk waits until the screen has changed (where a change is
# due) and then until it stays still. The points clicked on the main window are a table
# per run (its layout at that width and in that language); points in dialogs are taken
# from the dialog's own place.
#
# Everything runs in a network namespace of its own (unshare -rn) with only loopback up:
# a private Xvfb (display :61, or $WALK_DISPLAY) with openbox, and the bundle
# (build-test/bundle) on a library folder of the walk's own. The PDFs come from
# build-test/tests/pdf_walk_files. The set-up and the waits are tools/walk_common.sh.
#
#   tools/pdf_import_walk.sh [out]       (default: build-test/pdf-walk)
#   WALK_MODES="dark-400-de" tools/pdf_import_walk.sh     (one run only)
#   WALK_DISPLAY=71 tools/pdf_import_walk.sh              (another display)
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
. "$root/tools/walk_common.sh"
walk_begin quillet-pdf-walk
walk_locales
walk_display 61 1600x1000
mkdir -p "$out"
rm -f "$out/failures.txt"

# A failed check also leaves a picture of the screen as it was.
eval "common_fail() $(declare -f fail | tail -n +2)"
fail() {
  common_fail "$@"
  [ -d "$out/$mode" ] && picture "fail"
}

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
  settle
  import -window root -crop "$WALK_SCREEN_PART+0+0" \
    "$out/$mode/$(printf %02d "$n")-$1.png" 2>/dev/null || echo "walk: no picture $1" >&2
}

# Pictures taken at once, $2 of them a second apart: a message bar shows for a few
# seconds only, and waiting for the screen to settle would miss it.
snaps() {
  local i
  for i in $(seq "$2"); do
    n=$((n + 1))
    import -window root -crop "$WALK_SCREEN_PART+0+0" \
      "$out/$mode/$(printf %02d "$n")-$1-$i.png" 2>/dev/null || echo "walk: no picture $1" >&2
    sleep 1
  done
}

# The visible named windows other than the program's own (dialogs, the file chooser).
others() { xdotool search --onlyvisible --name . 2>/dev/null | grep -vx "$window"; }
# Waits for a dialog over the window whose name matches $1 and prints its id.
dialog() {
  local id=""
  wait_for "${2:-60}" sh -c "xdotool search --onlyvisible --name '$1' | grep -vx $window" &&
    id=$(xdotool search --onlyvisible --name "$1" | grep -vx "$window" | tail -n 1)
  [ -n "$id" ] || return 1
  settle
  echo "$id"
}
# Waits until no dialog lies over the window.
no_dialog() {
  wait_for "${1:-60}" sh -c "! xdotool search --onlyvisible --name . | grep -vxq $window"
}

# Clicks at x y of the window $3 (the main window by default; its top left corner is 0 0)
# and waits until the screen changes (unless $4 is "still") and then stays still.
click() {
  local target=${3:-$window} before
  eval "$(xdotool getwindowgeometry --shell "$target")"
  # The pointer rests a moment first: a widget built a moment ago takes a click only
  # once the pointer has entered it.
  xdotool mousemove --sync "$((X + $1))" "$((Y + $2))"
  sleep 0.3
  before=$(screen_sum)
  xdotool click 1
  if [ "${4:-}" = still ]; then settle; else changed_from "$before" 60 || fail "no change after a click at $1 $2"; fi
}

# The main window's point named $1 in this run's table.
at() { echo "${points[$1]}"; }
click_at() { # shellcheck disable=SC2046
  click $(at "$1") "$window" "${2:-}"
}

# Keys, then the screen changes and settles.
keys() {
  local before
  before=$(screen_sum)
  xdotool key "$@"
  changed_from "$before" 60 || fail "no change after $*"
}

# Types a path into the open file chooser ($1: its window): the location field, then Enter.
choose() {
  xdotool windowactivate --sync "$1" 2>/dev/null
  xdotool key --window "$1" ctrl+l
  settle
  xdotool type --delay 15 "$2"
  settle
  xdotool key Return
  settle
}

# Waits for the file chooser, picks every file of folder $1 in it and adds them.
choose_all() {
  local chooser
  chooser=$(dialog . 60) || { fail "no file chooser"; return 1; }
  choose "$chooser" "$1/"
  xdotool key ctrl+a
  settle
  picture "$2"
  xdotool key Return
  wait_for 60 sh -c "! xdotool search --onlyvisible --name . | grep -qx $chooser" ||
    fail "the file chooser stayed"
}

# Picks one file in the file chooser that a click opened.
choose_one() {
  local chooser
  chooser=$(dialog . 60) || { fail "no file chooser"; return 1; }
  choose "$chooser" "$1"
  wait_for 60 sh -c "! xdotool search --onlyvisible --name . | grep -qx $chooser" ||
    fail "the file chooser stayed"
}

# Scrolls the page under the pointer to its end.
to_end() {
  # shellcheck disable=SC2046
  xdotool mousemove --sync $(at scroll)
  xdotool click --repeat 30 --delay 20 5
  settle
}

added() { ls "$dir/library/Added" 2>/dev/null | sort | tr '\n' ' '; }

expect_added() {
  local want=$1
  wait_for 30 sh -c "[ \"\$(ls '$dir/library/Added' 2>/dev/null | sort | tr '\n' ' ')\" = '$want' ]" ||
    fail "Added/ holds '$(added)', not '$want'"
}

declare -A points
for mode in ${WALK_MODES:-light-1000-en dark-400-de}; do
  IFS=- read -r theme width lang <<<"$mode"
  height=800
  # The screen's part that holds the window and what lies over it.
  WALK_SCREEN_PART="$((width + 20))x$((height + 40))"
  n=0
  mkdir -p "$out/$mode"
  rm -f "$out/$mode"/*.png
  dir="$work/$mode"
  mkdir -p "$dir/library" "$dir/home"
  printf '{"themeMode":"%s","libraryPath":"%s","whatsNewSeen":"9.9"}' "$theme" "$dir/library" >"$dir/settings.json"
  # The points of the main window (x y) that the walk clicks, at this width and language:
  # the header's add button, "From files" on the add page, a place to scroll the confirm
  # page from, and on the confirm page scrolled to its end, the title field, the date's
  # clear button and "Add puzzle"; unscrolled, "Import solution PDF".
  case "$width-$lang" in
    1000-en)
      points=([add]="678 39" [files]="400 468" [scroll]="950 480" [title]="498 135"
        [clear]="836 265" [addpuzzle]="800 660" [import]="288 220")
      ;;
    400-de)
      points=([add]="298 11" [files]="198 475" [scroll]="388 440" [title]="198 103"
        [clear]="362 216" [addpuzzle]="300 646" [import]="183 273")
      ;;
    *) echo "walk: no points for $width-$lang" >&2; exit 1 ;;
  esac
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
  settle 60
  picture splash
  xdotool windowactivate --sync "$window" 2>/dev/null
  keys Return            # the splash page's Play
  picture home

  # The mixed batch (PDFs and a .puz: not strict) through the add button.
  click_at add
  picture add-page
  click_at files
  choose_all "$files/mixed" chooser-mixed
  which=$(dialog 'herbs-answers\.pdf' 120) || fail "no which-puzzle question"
  picture which-puzzle
  if [ -n "$which" ]; then
    # The second candidate: Herb Garden · Sunday, March 17, 2024 (the buttons follow the
    # title; the dialog's layout is the same at every width).
    eval "$(xdotool getwindowgeometry --shell "$which")"
    click $((WIDTH / 2)) $((HEIGHT - 122)) "$which"
  fi
  no_dialog || fail "the question stayed"
  settle
  # Garden Party, with its answers: the title edited.
  picture confirm-garden
  to_end
  click_at title still
  xdotool key ctrl+a
  xdotool type --delay 15 "Garden Party Deluxe"
  settle
  picture confirm-garden-edited
  click_at addpuzzle
  # Herb Garden of March 10, without answers: the date cleared.
  to_end
  click_at clear
  picture confirm-herbs-no-date
  click_at addpuzzle
  # Herb Garden of March 17, with the answers chosen above.
  to_end
  picture confirm-herbs-answers
  click_at addpuzzle
  # Lone Pine: an answers PDF of another size, then its own.
  picture confirm-lone
  click_at import
  choose_one "$files/mixed/garden-answers.pdf"
  picture confirm-lone-wrong-size
  click_at import
  choose_one "$files/later/lone-answers.pdf"
  picture confirm-lone-answers
  to_end
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # shellcheck disable=SC2046
  xdotool mousemove --sync $(($(at addpuzzle | cut -d' ' -f1) + X)) $(($(at addpuzzle | cut -d' ' -f2) + Y))
  sleep 0.3
  xdotool click 1
  # The summaries: the PDFs' first, then the ordinary import's.
  snaps mixed-summary 10
  expect_added "2024-03-03 - Garden Party Deluxe.pdf 2024-03-03 - Garden Party Deluxe.puz \
2024-03-17 - Herb Garden.pdf 2024-03-17 - Herb Garden.puz 2024-03-18 - Lone Pine.pdf \
2024-03-18 - Lone Pine.puz damaged.pdf herbs-10.pdf herbs-10.puz own.puz "

  # PDFs alone (strict): the puzzle, then a problem dialog for each unusable PDF, then the
  # summary with the answers that found no puzzle.
  click_at files
  choose_all "$files/pdfonly" chooser-pdfonly
  no_dialog 120 || fail "reading did not end"
  settle
  to_end
  picture confirm-pine
  click_at addpuzzle still
  for problem in broken huge; do
    if problem_id=$(dialog "$problem\\.pdf" 60); then
      picture "problem-$problem"
      xdotool windowactivate --sync "$problem_id" 2>/dev/null
      xdotool key Return   # Enter closes it
      wait_for 30 sh -c "! xdotool search --onlyvisible --name . | grep -qx $problem_id" ||
        fail "Enter did not close the problem dialog for $problem.pdf"
    else
      fail "no problem dialog for $problem.pdf"
    fi
  done
  snaps summary 4
  no_dialog || fail "a problem dialog stayed"
  wait_for 20 test -f "$dir/library/Added/2024-03-19 - Pine Cone.puz" || fail "Pine Cone not added"
  for puz in "$dir"/library/Added/*.puz; do
    case "$(basename "$puz")" in own.puz) continue ;; esac
    [ -f "${puz%.puz}.pdf" ] || fail "$(basename "$puz") has no PDF beside it"
  done

  # The program runs under dbus-run-session: it is ended first, then the session.
  for child in $(ps --ppid "$app" -o pid=); do kill "$child" 2>/dev/null; done
  kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null
  wait_for 30 sh -c "! xdotool search --onlyvisible --name '^QUILLET\$'" || fail "the window stayed"
  cp "$dir/app.log" "$out/$mode/app.log"
  grep -E 'Gtk-WARNING|Gtk-CRITICAL|GLib-CRITICAL|ERROR: AddressSanitizer|runtime error' "$dir/app.log" &&
    fail "warnings in the program's output"
done
echo "walk: pictures in $out"
[ -s "$out/failures.txt" ] && status=1
exit "$status"
