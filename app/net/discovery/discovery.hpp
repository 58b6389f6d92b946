#pragma once

// LAN discovery's shared pieces: the announcement datagrams a Wi-Fi host broadcasts on UDP
// port 47823 (built and read), the game information a host gives on request, where an
// announcer sends, and the machine's own addresses. The announcer, the game browser and
// the party watch (announcer.hpp, game_browser.hpp, party_watch.hpp) build on them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

class JsonValue;

namespace discovery {

inline constexpr int port = 47823;
// The largest datagram read; a longer one is ignored.
inline constexpr std::size_t maxDatagram = 2048;
// The current announcement form, and the older one that some programs still read.
inline constexpr int currentVersion = 2;
inline constexpr int olderVersion = 1;

// What a host announces about its party.
struct PartyStamp {
  std::string party;
  std::int64_t epoch = 0;
  std::int64_t rank = 0;
};

// Where a host stands among the hosts of its party: the party's epoch, the rank of its
// host entry and the host's announcement id.
struct HostStanding {
  std::int64_t epoch = 0;
  std::int64_t rank = 0;
  std::string id;
};

// Whether a host standing at `own` gives way to another host of its party standing at
// `other`: the older generation gives way; within one generation the host that joined the
// party later (the higher rank); and where two hosts of one generation share a rank (their
// rosters grew apart), the one with the higher announcement id. Of two hosts with different
// ids exactly one gives way to the other.
bool givesWay(const HostStanding& own, const HostStanding& other);

// The current announcement: {"app","v":2,"id","port","party","epoch","rank"}.
std::string announcement(std::string_view id, const PartyStamp& stamp, int port);
// The older form's notice that a newer program hosts this game, for older programs.
std::string updateNotice(std::string_view id, int port);

// An announcement of the current form as a party watch reads it: from another host of
// `party` than `selfId`, with an epoch above 0 and a rank of at least 0.
struct OtherHost {
  int port = 0;
  std::int64_t epoch = 0;
  std::int64_t rank = 0;
  std::string id;  // its announcement id
};
std::optional<OtherHost> readOtherHost(std::string_view datagram, std::string_view party,
                                       std::string_view selfId);

// One network interface address as the system lists it. `netmask` is the IPv4 netmask in
// dotted form (none when the system gave none).
struct InterfaceAddress {
  std::string address;
  std::optional<std::string> netmask;
};

// The machine's interface addresses from getifaddrs, in the system's order; the addresses
// found so far when listing fails.
std::vector<InterfaceAddress> systemInterfaces();

// Where an announcer sends, without repeats: 255.255.255.255, 127.0.0.1, then each
// interface's broadcast address (its address with every host bit set; a.b.c.255 when it
// has no netmask), leaving out IPv6, loopback and link-local addresses.
std::vector<std::string> broadcastTargets(const std::vector<InterfaceAddress>& interfaces);

// The addresses of `interfaces`, IPv4 and IPv6, without loopback and link-local ones.
std::vector<std::string> localAddresses(const std::vector<InterfaceAddress>& interfaces);
// The same for the machine's own interfaces.
std::vector<std::string> localAddresses();

// Whether `address` (dotted IPv4 or IPv6 text) is a loopback address.
bool isLoopback(std::string_view address);

}  // namespace discovery

// A host's answer to an information request, read with its bounds.
struct GameInfo {
  std::string host;   // cleaned, never empty
  std::string title;  // cleaned, at most 120 characters
  int players = 0;    // 0 to 16
  bool code = false;  // joining needs the join code
  int color = 0;      // 0 to 7

  // None unless "players" is an integer from 0 to 16, "host" and "title" texts and "code"
  // a bool; "color" is an integer or absent.
  static std::optional<GameInfo> parse(const JsonValue& object);
  // The answer's JSON text, as a host sends it: {"t":"info","app","title","host","color",
  // "players","code"}.
  std::string toJson() const;

  bool operator==(const GameInfo&) const = default;
};

// One game as a browser knows it.
struct GameAnnouncement {
  using Clock = std::chrono::steady_clock;

  std::string id;
  int port = 0;
  std::string address;
  std::optional<GameInfo> info;
  bool outdated = false;
  Clock::time_point seen = Clock::now();
  std::optional<Clock::time_point> asked;

  // A datagram from `address`: none when it is longer than 2048 bytes, not a JSON object,
  // not this program's, has a bad id or port, is an update notice or has another version.
  // An older-form announcement carries its game information and is outdated.
  static std::optional<GameAnnouncement> parse(std::string_view datagram, std::string address);
};

}  // namespace quillet

namespace quillet::discovery {

// A repeating main-loop timer: `tick` runs every `period` until `stop` (or destruction).
// `tick` may stop the timer.
class RepeatingTimer {
 public:
  RepeatingTimer() = default;
  ~RepeatingTimer() { stop(); }
  RepeatingTimer(const RepeatingTimer&) = delete;
  RepeatingTimer& operator=(const RepeatingTimer&) = delete;

  void start(std::chrono::milliseconds period, std::function<void()> tick);
  void stop();
  bool running() const { return source_ != 0; }

 private:
  unsigned source_ = 0;
};

}  // namespace quillet::discovery
