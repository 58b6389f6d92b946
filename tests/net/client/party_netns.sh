#!/bin/sh
# Runs two headless party peers on a LAN of network namespaces made here, never on the
# machine's own interfaces. Meant to run as `unshare -rnm party_netns.sh PEER PUZFILE`: a
# host at 10.77.0.1/16 and a guest at 10.77.1.2/16 on a bridge. The guest joins and types,
# the host types, then the host is killed by its process id. Each peer's output lines are
# printed as "host: line" and "guest: line".
set -eu
peer=$1
puz=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mount -t tmpfs tmpfs /run
ip link set lo up
ip link add lan0 type bridge
ip link set lan0 up
i=0
for spec in host=10.77.0.1 guest=10.77.1.2; do
  name=${spec%%=*}
  address=${spec#*=}
  i=$((i + 1))
  ip netns add "$name"
  ip link add "h$i" type veth peer name "p$i"
  ip link set "p$i" netns "$name"
  ip link set "h$i" master lan0 up
  ip netns exec "$name" ip link set lo up
  ip netns exec "$name" ip addr add "$address/16" dev "p$i"
  ip netns exec "$name" ip link set "p$i" up
done
sleep 1

mkfifo "$work/host.in" "$work/guest.in"
ip netns exec host "$peer" <"$work/host.in" >"$work/host.out" 2>"$work/host.err" &
hostpid=$!
ip netns exec guest "$peer" <"$work/guest.in" >"$work/guest.out" 2>"$work/guest.err" &
guestpid=$!
exec 3>"$work/host.in" 4>"$work/guest.in"

# Waits up to 20 seconds for a line starting with $2 in peer $1's output.
await() {
  n=0
  while ! grep -q "^$2" "$work/$1.out" 2>/dev/null; do
    n=$((n + 1))
    [ "$n" -gt 200 ] && return 0
    sleep 0.1
  done
}

echo "host $puz lan 47900" >&3
await host hosting
echo "join 10.77.0.1 47900" >&4
await guest joined
echo "type 5 d" >&4
await host "cell 5"
echo "type 6 f" >&3
await guest "cell 6"
kill -KILL "$hostpid"
wait "$hostpid" 2>/dev/null || true
await guest lost
echo quit >&4
wait "$guestpid" || true
sed "s/^/host: /" "$work/host.out"
sed "s/^/guest: /" "$work/guest.out"
sed "s/^/guest (stderr): /" "$work/guest.err"
