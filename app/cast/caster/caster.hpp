#pragma once

// The one way to a Chromecast: the search for Cast devices, the connection to the
// program's receiver app on one of them, and bringing that TV into the party, either with
// a relay ticket that the TV presents by itself or by a screen code the host claims.

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cast/caster/cast_timer.hpp"
#include "cast/caster/tv_party.hpp"
#include "cast/channel/cast_channel.hpp"
#include "cast/discovery/cast_device.hpp"
#include "platform/async.hpp"
#include "platform/json_fwd.hpp"

namespace quillet {

class JsonValue;
class CastKeys;

struct CastTarget {
  std::string id;
  std::string name;
  std::string subtitle;
  bool operator==(const CastTarget&) const = default;
};

// The TV app sent no screen code in time.
class CastNoCode : public std::exception {
 public:
  const char* what() const noexcept override { return "CastNoCode"; }
};

// A running mDNS search as the caster drives it.
class CastSearch {
 public:
  virtual ~CastSearch() = default;
  virtual void askAgain() = 0;
  virtual void stop() = 0;
};

class Caster {
 public:
  using DeviceList = std::vector<CastDevice>;
  // Claims a screen code: none when the TV was added, the empty text when the user gave
  // up, otherwise a message to show.
  using Claim = std::function<Task<std::optional<std::string>>(std::string code)>;
  // Gets a room and ticket: none when the user gave up; throws when none can be had.
  using Ticket = std::function<Task<std::optional<TvTicket>>()>;

  // What the caster uses of the network; tests put their own in.
  struct Services {
    std::function<Task<std::shared_ptr<CastChannel>>(CastDevice)> open;
    std::function<Task<std::shared_ptr<CastSearch>>(std::function<void(DeviceList)>)> discover;
    std::function<Task<DeviceList>()> scan;
    std::chrono::milliseconds scanAfter{6000};
    std::chrono::milliseconds codeWait{30000};
    // Where receivers' keys are remembered; none keeps no record.
    std::shared_ptr<CastKeys> keys;
  };
  // The real network: mDNS discovery, the subnet scan and Cast connections.
  static Services desktopServices();

  static Caster& shared();
  static std::unique_ptr<Caster> create(Services services = desktopServices());
  ~Caster();
  Caster(const Caster&) = delete;
  Caster& operator=(const Caster&) = delete;

  Task<void> search();
  void stopSearching();
  // Throws a UserMessage.
  Task<void> connect(CastTarget target);
  Task<std::optional<std::string>> joinParty(Claim claim, Ticket ticket = nullptr);
  // Throws CastNoCode.
  Task<std::string> screenCode();
  void claimedBy(const std::string& code);
  void joinWithTicket(const std::string& room, const std::string& ticket);
  void reclaimNext(Claim callback);
  void send(const Json& map);
  void disconnect(bool stopApp = true);

  const std::vector<CastTarget>& targets() const { return targets_; }
  bool searching() const { return searching_; }
  const std::optional<CastTarget>& target() const { return target_; }
  const std::optional<std::string>& code() const { return code_; }
  const std::string& claimTag() const { return claimTag_; }
  bool claimed() const { return target_.has_value() && code_.has_value(); }
  // False when the connected receiver presented a key other than the one remembered for
  // its device: no ticket and no code claim go to it.
  bool trusted() const { return trusted_; }

  sigc::signal<void()>& signal_changed() { return changed_; }
  // The TV app's messages; a listener hears those that arrive while it listens.
  sigc::signal<void(const JsonValue&)>& messages() { return messages_; }

  void receivedFromTv(const JsonValue& map);
  void lostConnection();

 private:
  explicit Caster(Services services);
  void show(DeviceList list, int generation);
  void forgetClaim();
  void onReport(const JsonValue& map);
  void closeConnection(bool stopApp);
  void notify() { changed_.emit(); }
  Task<void> runScan(int generation);
  Task<void> runReclaim(Claim callback, std::string code, std::shared_ptr<CastChannel> connection);

  Services services_;
  std::vector<CastTarget> targets_;
  bool searching_ = false;
  std::optional<CastTarget> target_;
  std::string claimTag_;
  std::optional<std::string> code_;
  sigc::connection reportSubscription_;
  Claim onReclaim_;
  bool trusted_ = true;

  std::map<std::string, CastDevice> devices_;
  std::shared_ptr<CastChannel> connection_;
  std::shared_ptr<CastSearch> discovery_;
  CastTimer scanTimer_;
  int generation_ = 0;

  sigc::signal<void()> changed_;
  sigc::signal<void(const JsonValue&)> messages_;
  Lifetime lifetime_;
};

}  // namespace quillet
