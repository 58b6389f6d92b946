#!/bin/sh
# Runs discovery peers on a LAN of network namespaces made here, never on the machine's own
# interfaces. Meant to run as `unshare -rnm lan_netns.sh ...` (a user, network and mount
# namespace of its own, no root needed): it makes a bridge in that namespace and, for each
# peer, a namespace of its own joined to the bridge by a veth pair.
#
#   lan_netns.sh PREFIXLEN SECONDS NAME=ADDRESS:COMMAND... 
#
# Each peer NAME gets ADDRESS/PREFIXLEN and runs COMMAND (split on spaces) there; the
# peers start in the order given, one second apart, and are stopped after SECONDS.
# Each output line of a peer is printed as "NAME: line".
set -eu
prefix=$1
seconds=$2
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/lan_bridge.sh"
lan_begin

for peer in "$@"; do
  rest=${peer#*=}
  lan_add "${peer%%=*}" "${rest%%:*}" "$prefix"
done

# Bridges take a moment to forward on new ports.
sleep 1
pids=""
for peer in "$@"; do
  name=${peer%%=*}
  rest=${peer#*=}
  command=${rest#*:}
  # shellcheck disable=SC2086
  ip netns exec "$name" $command >"$work/$name.out" 2>"$work/$name.err" &
  pids="$pids $!"
  sleep 1
done

sleep "$seconds"
for pid in $pids; do kill -INT "$pid" 2>/dev/null || true; done
for pid in $pids; do wait "$pid" || true; done
for peer in "$@"; do
  name=${peer%%=*}
  sed "s/^/$name: /" "$work/$name.out"
  sed "s/^/$name (stderr): /" "$work/$name.err"
done
