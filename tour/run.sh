#!/usr/bin/env bash
# The screenshot tour in every mode: light and dark, 1400 and 400 pixels wide, English and
# German, text at 1x and 2x, all under a comma-decimal system locale (de_DE.UTF-8). Builds
# the tour in build-test/ (configured as the README says), starts a private Xvfb with
# openbox as window manager, and writes <out>/<mode>/<NN-screen>.png with the run's stderr
# in <out>/<mode>/stderr.txt.
#
#   tour/run.sh [out]            (default: build-test/tour-pictures)
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-test"
out=$(realpath -m "${1:-$build/tour-pictures}")
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-/work} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
cmake --build "$build" -j 3 --target quillet_tour || exit 1

work=$(mktemp -d "${TMPDIR:-/tmp}/quillet-tour-run-XXXXXX") || exit 1
server=
wm=
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The comma-decimal locale, made from the C library's sources.
localedef -i de_DE -f UTF-8 "$work/de_DE.UTF-8" 2>/dev/null || true
[ -f "$work/de_DE.UTF-8/LC_NUMERIC" ] || { echo "tour: no de_DE.UTF-8 locale" >&2; exit 1; }

mkfifo "$work/ready"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/ready" 2>"$work/server.log" &
server=$!
display=
read -r -t 120 display <"$work/ready"
[[ "$display" =~ ^[0-9]+$ ]] || { echo "tour: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display" GDK_BACKEND=x11
unset WAYLAND_DISPLAY
openbox >"$work/openbox.log" 2>&1 &
wm=$!
# The window manager is there once it has set its check window on the root window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

export LOCPATH="$work"
export LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8
export QUILLET_ASSETS="$root/assets" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
# The site keeps its own host name, which the tour resolves to loopback.
unset QUILLET_SITE
export ASAN_OPTIONS=detect_leaks=0

status=0
for theme in light dark; do
  for width in 1400 400; do
    for lang in en de; do
      for scale in 1 2; do
        mode="$theme-$width-$lang-${scale}x"
        height=900
        [ "$width" = 400 ] && height=800
        mkdir -p "$out/$mode"
        rm -f "$out/$mode"/*.png
        echo "tour: $mode"
        LANGUAGE=$lang dbus-run-session -- "$build/tour/quillet_tour" --out "$out/$mode" \
          --theme "$theme" --width "$width" --height "$height" --lang "$lang" --scale "$scale" \
          2>"$out/$mode/stderr.txt" || { status=1; tail -n 5 "$out/$mode/stderr.txt"; }
      done
    done
  done
done
echo "tour: pictures in $out"
exit "$status"
