#!/bin/bash
# A Wi-Fi party of headless peers on a LAN of network namespaces made here (never the
# machine's own interfaces), whose host is killed with SIGKILL while everybody types.
# Meant to run as `unshare -rnm succession_netns.sh PEER PUZFILE GUESTS SEED MODE`:
#   disjoint  the host and GUESTS guests type into cells of their own
#   shared    two guests type into each cell
#   split     the first guest of the line cannot take the old port, so two guests host
#             and one of them must merge into the other
# The host is 10.78.0.1/24 and guest k is 10.78.0.(k+1). Each peer's output lines are
# printed as "pK: line" (p0 is the host).
set -eu
peer=$1
puz=$2
guests=$3
seed=$4
mode=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mount -t tmpfs tmpfs /run
ip link set lo up
ip link add lan0 type bridge
ip link set lan0 up
export QUILLET_PARTY_SCALE=2

k=0
while [ "$k" -le "$guests" ]; do
  ip netns add "p$k"
  ip link add "h$k" type veth peer name "v$k"
  ip link set "v$k" netns "p$k"
  ip link set "h$k" master lan0 up
  ip netns exec "p$k" ip link set lo up
  ip netns exec "p$k" ip addr add "10.78.0.$((k + 1))/24" dev "v$k"
  ip netns exec "p$k" ip link set "v$k" up
  mkfifo "$work/p$k.in"
  ip netns exec "p$k" "$peer" <"$work/p$k.in" >"$work/p$k.out" 2>"$work/p$k.err" &
  echo $! >"$work/p$k.pid"
  k=$((k + 1))
done
# Each peer's input stays open on a descriptor of its own.
k=0
while [ "$k" -le "$guests" ]; do
  eval "exec $((k + 3))>\"$work/p$k.in\""
  k=$((k + 1))
done
tell() { echo "$2" >&"$(($1 + 3))"; }
count() { grep -c "^$2" "$work/p$1.out" 2>/dev/null || true; }
# Waits up to $3 tenths of a second until peer $1 printed $4 lines starting with $2.
await() {
  n=0
  while [ "$(count "$1" "$2")" -lt "${4:-1}" ]; do
    n=$((n + 1))
    [ "$n" -gt "$3" ] && return 0
    sleep 0.1
  done
}
sleep 1

tell 0 "host $puz lan 47900"
await 0 hosting 100
k=1
while [ "$k" -le "$guests" ]; do
  tell "$k" "join 10.78.0.1 47900"
  await "$k" joined 100
  k=$((k + 1))
done
[ "$mode" = split ] && tell 1 "block 47900" && await 1 blocked 50

# Everybody types; the host is killed a little later, the seed says when.
letters=ABCDEFGHIJKLMNOPQRST
tell 0 "typeloop 60 $letters 0"
k=1
while [ "$k" -le "$guests" ]; do
  period=$((50 + (seed * 7 + k * 13) % 40))
  case $mode in
    shared)
      if [ $((k % 2)) -eq 1 ]; then set -- ABCDEFGHIJKLM; else set -- NOPQRSTUVWXYZ; fi
      tell "$k" "typeloop $period $1 $(((k + 1) / 2))"
      ;;
    *) tell "$k" "typeloop $period $letters $k" ;;
  esac
  k=$((k + 1))
done
sleep "0.$((3 + seed % 5))"
kill -KILL "$(cat "$work/p0.pid")"

# Everybody is back: with a host, or with one.
settled() {
  k=1
  while [ "$k" -le "$guests" ]; do
    if [ "$mode" = split ] && [ "$k" -le 3 ]; then
      case $k in
        1) [ "$(count 1 'took over')" -ge 1 ] || return 1 ;;
        2) [ "$(count 2 merged)" -ge 1 ] || return 1 ;;
        3) [ "$(count 3 rejoined)" -ge 2 ] || [ "$(count 3 merged)" -ge 1 ] || return 1 ;;
      esac
    elif [ "$(count "$k" 'took over')" -eq 0 ] && [ "$(count "$k" rejoined)" -eq 0 ]; then
      return 1
    fi
    k=$((k + 1))
  done
}
n=0
until settled; do
  n=$((n + 1))
  [ "$n" -gt 600 ] && break
  sleep 0.1
done
k=1
while [ "$k" -le "$guests" ]; do
  await "$k" "done typing" 300
  k=$((k + 1))
done
sleep 2
k=1
while [ "$k" -le "$guests" ]; do
  tell "$k" board
  k=$((k + 1))
done
k=1
while [ "$k" -le "$guests" ]; do
  await "$k" board 50
  k=$((k + 1))
done
k=1
while [ "$k" -le "$guests" ]; do
  tell "$k" quit
  k=$((k + 1))
done
k=1
while [ "$k" -le "$guests" ]; do
  wait "$(cat "$work/p$k.pid")" 2>/dev/null || true
  k=$((k + 1))
done
k=0
while [ "$k" -le "$guests" ]; do
  sed "s/^/p$k: /" "$work/p$k.out"
  sed "s/^/p$k (stderr): /" "$work/p$k.err"
  k=$((k + 1))
done
