#pragma once

// A host session as the tests drive it without a network: links that record what the
// host sends them, a relay that records its envelopes, and discovery that broadcasts
// nothing.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/party/host_party.hpp"
#include "platform/json_in.hpp"

namespace quillet::testing_support {

// Discovery that records what the host asked of it.
class QuietDiscovery : public HostDiscovery {
 public:
  struct Log {
    int announced = 0, stoppedAnnouncing = 0, watched = 0, stoppedWatching = 0;
    PartyWatch::OnOther report;
    // What the host announced last: its announcement id and its party's stamp.
    std::string id;
    discovery::PartyStamp stamp;
  };
  explicit QuietDiscovery(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  std::vector<std::string> localAddresses() override { return {"192.168.1.20"}; }
  Task<void> announce(std::string id, discovery::PartyStamp stamp, int) override {
    ++log_->announced;
    log_->id = std::move(id);
    log_->stamp = std::move(stamp);
    co_return;
  }
  void stopAnnouncing() override { ++log_->stoppedAnnouncing; }
  Task<void> watch(std::string, std::string, PartyWatch::OnOther onOther) override {
    ++log_->watched;
    log_->report = std::move(onOther);
    co_return;
  }
  void stopWatching() override { ++log_->stoppedWatching; }

 private:
  std::shared_ptr<Log> log_;
};

class FakeLink : public HostSession::Link {
 public:
  explicit FakeLink(std::string from, std::optional<std::string> relayCid = {})
      : cid(std::move(relayCid)) {
    address = std::move(from);
  }
  std::vector<std::string> sent;
  int closes = 0;
  std::optional<std::string> cid;
  bool claim = false;
  bool withCode = false;

  void send(std::string_view text) override { sent.emplace_back(text); }
  void close() override { ++closes; }
  std::optional<std::string> relayId() const override { return cid; }
  bool claimed() const override { return claim; }
  bool keyedWithCode() const override { return withCode; }

  // The "t" of every message sent, and one field of the last one.
  std::vector<std::string> types() const;
  std::string last(std::string_view key) const;
  // How many messages of type `t` were sent.
  int count(std::string_view t) const;
};

struct HostSetup {
  bool ask = false;
  bool global = false;
  bool lan = true;
  bool requireCode = false;
  std::vector<std::uint8_t> puz = {};
};

struct DiscoveryLogHolder {
  std::shared_ptr<QuietDiscovery::Log> discoveryLog = std::make_shared<QuietDiscovery::Log>();
};

class TestHost : public DiscoveryLogHolder, public HostParty {
 public:
  explicit TestHost(HostSetup setup = {});

  bool relayUp = false;
  std::vector<std::string> relaySent;
  std::optional<std::string> room;

  // A joiner's link that says `hello` (a JSON text); the link, admitted or not.
  std::shared_ptr<FakeLink> join(const std::string& hello, const std::string& address = "10.0.0.9",
                                 std::optional<std::string> cid = {});
  void say(const std::shared_ptr<FakeLink>& link, const std::string& message) {
    _onLinkMessage(link, message);
  }

  using HostSession::_adoptMarkers;
  using HostSession::_onHello;
  using HostSession::asking_;
  using HostSession::letIn_;

 protected:
  bool _relayConnected() const override { return relayUp; }
  void _relaySend(std::string_view envelope) override { relaySent.emplace_back(envelope); }
  std::optional<std::string> _roomCodeKnown() const override { return room; }
};

// Options of a host that announces nothing and listens on loopback only.
inline HostSession::Options quietHostOptions(bool global, bool lan) {
  HostSession::Options o;
  o.global = global;
  o.lan = lan;
  o.discovery = std::make_unique<QuietDiscovery>(std::make_shared<QuietDiscovery::Log>());
  o.bind = LanServer::Bind::loopback;
  return o;
}

// A player's hello with the given name, and extra members (a JSON fragment) appended.
std::string helloOf(const std::string& name, const std::string& extra = "");

// A 3 × 3 puzzle with one block ("AB." "CDE" "FGH"), notes "Some notes", optionally
// marked as having no answer checking.
std::vector<std::uint8_t> gridBytes(bool unchecked = false);

// The members of a JSON text, for checks.
std::optional<JsonDocument> parsed(const std::string& text);

}  // namespace quillet::testing_support
