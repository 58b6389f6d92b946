#!/usr/bin/env bash
# Runs one test command on an X display of its own, so that display tests running side by
# side never share the keyboard focus, the pointer or a window search: a private Xvfb
# (1920x1200, 24 bits) on a display number the server picks itself (-displayfd), and a
# D-Bus session bus of its own. No window manager: the tests give the focus to their
# windows themselves (xdotool windowfocus), as the X server's own focus.
# The server and the bus go however the command ends; its exit status is this script's.
#
#   tests/support/own_display.sh <command> [arguments…]
set -uo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/quillet-display-XXXXXX") || exit 1
server=
child=
cleanup() {
  if [ -n "$child" ]; then
    kill -TERM -- "-$child" 2>/dev/null
    wait "$child" 2>/dev/null
  fi
  if [ -n "$server" ]; then
    kill -TERM "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The server writes its display number to the pipe once it takes connections; a server
# that cannot start closes the pipe without a word.
mkfifo "$work/ready"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/ready" 2>"$work/server.log" &
server=$!
display=
read -r -t 120 display <"$work/ready"
if ! [[ "$display" =~ ^[0-9]+$ ]]; then
  echo "own_display: Xvfb did not start" >&2
  cat "$work/server.log" >&2
  exit 1
fi

export DISPLAY=":$display" GDK_BACKEND=x11
unset WAYLAND_DISPLAY
# In the background, so that a signal to this script ends the command at once, and in a
# process group of its own, which goes whole: the command, its children and the bus.
setsid dbus-run-session -- "$@" &
child=$!
wait "$child"
status=$?
child=
exit "$status"
