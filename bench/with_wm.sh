#!/usr/bin/env bash
# Runs one command on a private Xvfb (1920x1200, 24 bits) managed by openbox, with a D-Bus
# session bus of its own: the probes and the screen benchmarks measure frames as they come
# on a desktop, where the window manager, not the X server, answers the frame's end.
# The server and the window manager go however the command ends; its exit status is this
# script's.
#
#   bench/with_wm.sh <command> [arguments…]
set -uo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/quillet-wm-XXXXXX") || exit 1
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkfifo "$work/ready"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/ready" 2>"$work/server.log" &
pids+=($!)
display=
read -r -t 120 display <"$work/ready"
if ! [[ "$display" =~ ^[0-9]+$ ]]; then
  echo "with_wm: Xvfb did not start" >&2
  cat "$work/server.log" >&2
  exit 1
fi
export DISPLAY=":$display" GDK_BACKEND=x11
unset WAYLAND_DISPLAY

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  echo "with_wm: openbox did not start" >&2
  cat "$work/openbox.log" >&2
  exit 1
fi

dbus-run-session -- "$@"
