# The pieces every walk script shares, sourced by tools/*_walk.sh once it runs inside its
# namespace: a work folder that goes away with the walk, the processes it started, waits
# by condition, the walk's own locales, a private Xvfb with openbox, and waits for a still
# screen. A walk sets `out` before sourcing this, and may define `walk_cleanup` for its own
# tidying (namespaces it made), which runs before the work folder goes.
#
#   . "$root/tools/walk_common.sh"
#   walk_begin quillet-pdf-walk          (makes $work, sets the EXIT trap)
#   walk_locales                         (de_DE and en_US in $work; LOCPATH)
#   walk_display 61 1600x1000            (Xvfb :61 with openbox; WALK_DISPLAY overrides it)

# Started processes, killed at the end.
pids=()
status=0
mode=${mode:-setup}

walk_begin() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX") || exit 1
  trap walk_end EXIT
}

walk_end() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  if declare -F walk_cleanup >/dev/null; then walk_cleanup; fi
  rm -rf "$work"
}

# Notes a failed check on stderr and in $out/failures.txt (some steps run in a subshell,
# so the file is what counts), and makes the exit status 1.
fail() {
  echo "walk: FAIL ($mode): $*" | tee -a "$out/failures.txt" >&2
  status=1
}

# Waits up to $1 seconds for the command $2… to succeed.
wait_for() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

# German with a decimal comma and English, made in the walk's folder.
walk_locales() {
  localedef -i de_DE -f UTF-8 "$work/de_DE.UTF-8" 2>/dev/null || true
  localedef -i en_US -f UTF-8 "$work/en_US.UTF-8" 2>/dev/null || true
  [ -f "$work/de_DE.UTF-8/LC_NUMERIC" ] || {
    echo "walk: no de_DE.UTF-8 locale" >&2
    exit 1
  }
  export LOCPATH="$work"
}

# A private Xvfb on display $1 (or $WALK_DISPLAY) of size $2, with openbox managing it.
walk_display() {
  local number=${WALK_DISPLAY:-$1}
  Xvfb ":$number" -screen 0 "${2}x24" -nolisten tcp 2>"$work/server.log" &
  pids+=($!)
  export DISPLAY=":$number" GDK_BACKEND=x11
  unset WAYLAND_DISPLAY
  wait_for 60 xdpyinfo || {
    echo "walk: Xvfb did not start" >&2
    cat "$work/server.log" >&2
    exit 1
  }
  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wait_for 30 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" || {
    echo "walk: openbox did not start" >&2
    exit 1
  }
}

# What the screen shows now, as a digest: the whole screen, or the part from the top left
# corner of size $WALK_SCREEN_PART (such as 1020x840) when the walk sets it.
screen_sum() {
  if [ -n "${WALK_SCREEN_PART:-}" ]; then
    import -window root -crop "${WALK_SCREEN_PART}+0+0" -depth 8 rgb:- 2>/dev/null | md5sum
  else
    import -window root -depth 8 rgb:- 2>/dev/null | md5sum
  fi
}

# Waits until the screen stays the same for three looks 0.3 s apart, at most $1 seconds
# (10 by default); false when it never did (something keeps moving, such as a spinner).
settle() {
  local end=$((SECONDS + ${1:-10})) last now same=0
  last=$(screen_sum)
  while [ "$SECONDS" -lt "$end" ]; do
    sleep 0.3
    now=$(screen_sum)
    if [ "$now" = "$last" ]; then
      same=$((same + 1))
      [ "$same" -ge 3 ] && return 0
    else
      same=0
      last=$now
    fi
  done
  return 1
}

# Waits until the screen differs from the digest $1 (at most $2 seconds, 60 by default),
# then until it settles; false when it never changed.
changed_from() {
  local before=$1 end=$((SECONDS + ${2:-60}))
  until [ "$(screen_sum)" != "$before" ]; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
  settle || true
}
