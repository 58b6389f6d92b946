# A LAN of network namespaces on a bridge, sourced by the scripts that need one (sh or
# bash). Run inside `unshare -rnm` (a user, network and mount namespace of its own, no
# root needed), so that nothing reaches the machine's own interfaces.
#
#   lan_begin                      a private /run for `ip netns`, loopback up, bridge lan0
#   lan_add NAME ADDRESS PREFIX    a namespace NAME joined to the bridge by a veth pair,
#                                  with ADDRESS/PREFIX and its loopback up
#
# Both return non-zero when a step is refused.

lan_begin() {
  lan_ports=0
  # ip netns keeps its names under /run/netns.
  mount -t tmpfs tmpfs /run || return 1
  ip link set lo up || return 1
  ip link add lan0 type bridge || return 1
  ip link set lan0 up
}

lan_add() {
  lan_ports=$((lan_ports + 1))
  ip netns add "$1" || return 1
  ip link add "h$lan_ports" type veth peer name "p$lan_ports" || return 1
  ip link set "p$lan_ports" netns "$1" || return 1
  ip link set "h$lan_ports" master lan0 up || return 1
  ip netns exec "$1" ip link set lo up || return 1
  ip netns exec "$1" ip addr add "$2/$3" dev "p$lan_ports" || return 1
  ip netns exec "$1" ip link set "p$lan_ports" up
}
