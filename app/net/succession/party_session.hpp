#pragma once

// How the host role moves and the party stays one: Wi-Fi succession among the guests when
// the host is lost, a guest's takeover of the relay room when the relay promotes it, and a
// Wi-Fi host giving way to another host of the same party on the local network.

#include <functional>
#include <memory>

#include "net/host/host_session.hpp"
#include "platform/async.hpp"

namespace quillet {

class ClientSession;
class JsonValue;
class Session;

// How a host made here is set up (its discovery and where it binds); the default announces
// and listens on the local network. Tests keep it on loopback.
using NewHostOptions = std::function<HostSession::Options()>;

// A guest whose Wi-Fi host was lost looks for the party's next host, or becomes it: the
// session that continues the party (a ClientSession joined to the new host, or the
// HostSession this guest became), or none when nobody hosts within the succession time.
Task<std::unique_ptr<Session>> wifiHandover(ClientSession& guest, NewHostOptions options = {});

// The guest starts hosting the party on the local network, on `port` when it can.
Task<std::unique_ptr<HostSession>> _lanTakeOver(ClientSession& guest, int port,
                                                NewHostOptions options = {});

// The guest becomes the online host over its own relay connection, as "promote" says; the
// guest's game goes with it.
std::unique_ptr<HostSession> _takeOver(ClientSession& guest, const JsonValue& promote,
                                       NewHostOptions options = {});

// A Wi-Fi host gives way to `otherHost`: it joins it, and only when the other host proves
// to host the same party ahead of this host (`HostSession::givesWayTo`) with a player of
// this party as its host, it sends its guests there, hands over its grid and
// retires. The session joined to the other host, or none (the host then goes on serving
// when it did not retire).
Task<std::unique_ptr<ClientSession>> mergeInto(HostSession& host);

}  // namespace quillet
