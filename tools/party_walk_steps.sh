# The steps of tools/party_walk.sh, read by it: what Ada and Bob do in each kind of party.
# Places on a copy's main window are measured from its content's top left corner, one table
# per layout (language and width); the dialogs' own places are taken from their windows,
# and their rows are reached with the keyboard where it can.
# shellcheck shell=bash

# The places of the layout of $lang and $size.
places() {
  case "$lang-$size" in
    en-wide)
      party_button_x=379 app_bar_y=38         # the app bar's "Party"
      allow_x=695 allow_y=42                  # "Allow" on the ask-to-join card
      play_party_x=855 play_party_y=276       # the suggestion card's "Play for the party"
      players_from_right=133                  # the solver header's players button
      players_y=32
      create_online_x=254 create_online_y=415 # the create dialog's "Online" row
      join_game_x=254 join_game_y=310         # the join dialog's first network game
      leave_x=115                             # the people dialog's "Leave party"
      ;;
    *)
      fail "no places measured for $lang-$size"
      return 1
      ;;
  esac
}

# The join code the host's settings hold once the party runs.
code_of() {
  python3 - "$work/$kind-$look/$1/settings.json" <<'PY' 2>/dev/null
import json, sys
party = json.load(open(sys.argv[1])).get("party") or {}
print(party.get("code") or "")
PY
}

# The newest visible window of a copy other than its main window and its full-size
# overlays: a dialog, titled or not.
any_dialog() {
  local who=$1 id best=""
  for id in $(xdotool search --all --onlyvisible --pid "${app_pid[$who]}" 2>/dev/null); do
    [ "$id" = "${app_window[$who]}" ] && continue
    local x y w h
    geometry "$id"
    [ "$w" -ge "$width" ] && continue
    best=$id
  done
  [ -n "$best" ] && echo "$best"
}

# Starts a copy's puzzle intro (a window as large as its main one) with the intro's button,
# which has the keyboard.
start_intro() {
  local who=$1 id found="" end=$((SECONDS + 30)) x y w h
  until [ -n "$found" ]; do
    for id in $(xdotool search --all --onlyvisible --pid "${app_pid[$who]}" 2>/dev/null); do
      [ "$id" = "${app_window[$who]}" ] && continue
      geometry "$id"
      [ "$w" -ge "$width" ] && found=$id
    done
    [ -n "$found" ] && break
    if [ "$SECONDS" -ge "$end" ]; then
      fail "no intro for $who"
      return 1
    fi
    sleep 0.2
  done
  xdotool windowfocus --sync "$found" 2>/dev/null
  sleep 0.3
  xdotool key Return
  sleep 1
}

# Waits for any dialog of a copy (titled or not) and prints its id.
untitled_dialog() {
  local who=$1 what=$2 found end=$((SECONDS + 60))
  until found=$(any_dialog "$who") && [ -n "$found" ]; do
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

# Ada's or Bob's start dialog, then "Create a party" (the first row, which has the
# keyboard) or "Join a party" (the next one).
start_choice() {
  local who=$1 row=$2
  xdotool windowactivate --sync "${app_window[$who]}" 2>/dev/null
  click_at "$who" "$party_button_x" "$app_bar_y"
  dialog "$who" "start" >/dev/null || return 1
  picture "$who" "02-start"
  [ "$row" = join ] && xdotool key Tab
  xdotool key Return
  sleep 1.5
}

# Letters typed on a copy's grid, at its selected square.
type_letters() {
  local who=$1 letters=$2
  xdotool windowactivate --sync "${app_window[$who]}" 2>/dev/null
  sleep 0.3
  xdotool type --delay 200 "$letters"
  sleep 1.5
}

host_and_join() {
  local online=$1 asked code
  to_library ada
  to_library bob
  picture ada 01-library
  picture bob 01-library

  # Ada creates the party: online, or on this Wi-Fi with its code.
  start_choice ada create || return 1
  asked=$(dialog ada "create") || return 1
  picture ada 03-create
  if [ "$online" = 1 ]; then
    click_in "$asked" "$create_online_x" "$create_online_y"
    picture ada 04-create-online
  fi
  confirm_in "$asked"
  dialog ada "party started" >/dev/null || return 1
  picture ada 05-party-started
  wait_for 60 sh -c "[ -n \"\$(python3 -c 'import json,sys; print((json.load(open(sys.argv[1])).get(\"party\") or {}).get(\"code\") or \"\")' '$work/$kind-$look/ada/settings.json')\" ]"
  code=$(code_of ada)
  [ -n "$code" ] || { fail "no code in Ada's settings"; return 1; }
  xdotool key Escape
  sleep 1
  picture ada 06-bar

  # Bob joins: by the code, or from the network list and its 4-digit prompt.
  start_choice bob join || return 1
  asked=$(dialog bob "join") || return 1
  if [ "$online" = 1 ]; then
    picture bob 07-join
    xdotool type --delay 80 "$code"
    picture bob 08-join-typed
    xdotool key Return
  else
    sleep 6
    picture bob 07-join-list
    click_in "$asked" "$join_game_x" "$join_game_y"
    dialog bob "code prompt" >/dev/null || return 1
    picture bob 08-code-prompt
    xdotool type --delay 80 "$code"
    xdotool key Return
  fi
  sleep 4
  picture bob 09-waiting
  if [ "$online" = 1 ]; then
    # Online parties ask the host: the card over Ada's window, then Allow.
    picture ada 10-ask-to-join
    click_at ada "$allow_x" "$allow_y"
  fi
  sleep 4
  picture ada 11-joined
  picture bob 11-joined
}

play_and_type() {
  # Ada plays the library's puzzle for the party: both open it; Bob joins in past its intro.
  click_at ada "$play_party_x" "$play_party_y"
  sleep 6
  picture ada 12-intro
  picture bob 12-intro
  start_intro ada
  start_intro bob
  sleep 2
  picture ada 12-playing
  type_letters ada "ab"
  type_letters bob "cd"
  sleep 2
  picture ada 13-letters
  picture bob 13-letters
}

leave_and_hand_over() {
  local asked h
  xdotool windowactivate --sync "${app_window[ada]}" 2>/dev/null
  click_at ada "$((width - players_from_right))" "$players_y"
  asked=$(untitled_dialog ada "people") || return 1
  picture ada 14-people
  h=$(xwininfo -id "$asked" | sed -n 's/.*Height: *//p')
  click_in "$asked" "$leave_x" "$((h - 47))"
  asked=$(dialog ada "host leave") || return 1
  picture ada 15-host-leave
  confirm_in "$asked"
  sleep 1.5
  picture bob 16-hosting-now
  sleep 3
  picture ada 17-left
  picture bob 17-hosting
}

walk_online() {
  host_and_join 1 || return
  play_and_type
  leave_and_hand_over
}

walk_wifi() {
  host_and_join 0 || return
  play_and_type
  leave_and_hand_over
}
