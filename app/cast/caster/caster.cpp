/*
 * Finds Cast devices, holds one connection to a TV and ties that TV to a party. search() fills
 * devices_ from discovery or, when that has found nothing, from a delayed scan, and show() turns
 * them into the sorted targets_. connect() looks its target up in devices_, so the device must
 * have been found first. joinParty() tries a ticket, falls back to a screen code, and on success
 * leaves onReport() listening for a new code on the TV. Coroutines hold a lifetime token and check
 * it after a wait before they touch members, while generation_ lets outdated search results be
 * dropped.
 */
#include "cast/caster/caster.hpp"

#include <algorithm>
#include <set>

#include "cast/caster/cast_keys.hpp"
#include "cast/caster/screen_code.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "l10n/message_codes.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "platform/text.hpp"
#include "platform/user_message.hpp"

namespace quillet {

using text::toLower;

namespace {

std::string textOf(const JsonValue& map, std::string_view key) {
  JsonValue v = map[key];
  return v.isString() ? std::string(v.str()) : std::string();
}

}  // namespace

Caster::Caster(Services services) : services_(std::move(services)) {}

Caster::~Caster() {
  // Ended first, so that coroutines and callbacks holding a token find it dead and leave this
  // object alone.
  lifetime_.end();
  reportSubscription_.disconnect();
  if (discovery_) discovery_->stop();
  if (connection_) {
    connection_->onEnded = nullptr;
    connection_->onMessage = nullptr;
  }
}

Caster& Caster::shared() {
  // Released from its unique_ptr, the shared instance is never destroyed, so no destructor runs at
  // program exit.
  static Caster* caster = create().release();
  return *caster;
}

std::unique_ptr<Caster> Caster::create(Services services) {
  return std::unique_ptr<Caster>(new Caster(std::move(services)));
}

Task<void> Caster::search() {
  if (searching_) co_return;
  auto alive = lifetime_.token();
  searching_ = true;
  notify();
  // stopSearching() raises the same counter, so a result that carries an older number is
  // recognised as stale.
  const int g = ++generation_;
  if (!discovery_) {
    devices_.clear();
    targets_.clear();
    auto onDevices = [this, alive, g](DeviceList list) {
      if (alive) show(std::move(list), g);
    };
    std::shared_ptr<CastSearch> started;
    if (services_.discover) started = co_await services_.discover(onDevices);
    if (!alive) {
      if (started) started->stop();
      co_return;
    }
    // stopSearching() ran during the wait, when discovery_ was still null and could not be stopped
    // there; the late search is stopped here instead.
    if (generation_ != g) {
      if (started) started->stop();
      co_return;
    }
    discovery_ = std::move(started);
  } else {
    discovery_->askAgain();
  }
  scanTimer_.start(services_.scanAfter, [this, g] { runScan(g).detach(); });
}

Task<void> Caster::runScan(int g) {
  auto alive = lifetime_.token();
  if (devices_.empty() && services_.scan) {
    DeviceList found = co_await services_.scan();
    if (!alive) co_return;
    // Discovery may have answered while the scan ran, so emptiness is tested again and its devices
    // win over the scan's.
    if (generation_ == g && devices_.empty()) show(std::move(found), g);
  }
  if (generation_ == g) {
    searching_ = false;
    notify();
  }
}

void Caster::show(DeviceList list, int g) {
  if (generation_ != g) return;
  // Devices are merged by id: a repeated answer replaces its entry, and devices missing from this
  // list stay.
  for (CastDevice& d : list) devices_[d.id] = std::move(d);
  // A device found only by the scan (its id is its address) gives way to an mDNS answer
  // from the same address.
  std::set<std::string> named;
  for (const auto& [id, d] : devices_)
    if (id != d.address) named.insert(d.address);
  // An entry is dropped only if its id equals its address and another entry with a real id has
  // that address; a scan result without such a rival stays.
  std::erase_if(devices_, [&](const auto& entry) {
    return entry.first == entry.second.address && named.contains(entry.second.address);
  });
  std::vector<const CastDevice*> order;
  for (const auto& [id, d] : devices_) order.push_back(&d);
  // The sort ignores case, and equal names keep the id order of the map, so the list does not jump
  // between updates.
  std::stable_sort(order.begin(), order.end(), [](const CastDevice* a, const CastDevice* b) {
    return toLower(a->name()) < toLower(b->name());
  });
  targets_.clear();
  for (const CastDevice* d : order)
    targets_.push_back({d->id, d->name(), d->model.empty() ? d->address : d->model});
  notify();
}

void Caster::stopSearching() {
  ++generation_;
  scanTimer_.cancel();
  // The member is emptied before stop() runs, so the next search() starts a new discovery.
  if (discovery_) std::exchange(discovery_, nullptr)->stop();
  searching_ = false;
}

Task<void> Caster::connect(CastTarget wanted) {
  auto it = devices_.find(wanted.id);
  if (it == devices_.end()) throw UserMessage(msg::castDeviceGone());
  // Copied, because devices_ can change while the connection is being opened.
  const CastDevice device = it->second;
  auto alive = lifetime_.token();
  forgetClaim();
  if (connection_) {
    // With its callbacks cleared, the old channel cannot report its end or deliver messages while
    // the new one opens.
    connection_->onEnded = nullptr;
    connection_->onMessage = nullptr;
    connection_->close(true);
  }
  std::shared_ptr<CastChannel> opened = co_await services_.open(device);
  if (!alive) {
    opened->close(true);
    co_return;
  }
  // A bare pointer serves for comparison only: a shared one inside the channel's own callbacks
  // would keep the channel alive for good. Comparing it with connection_ silences a channel that
  // has been replaced.
  CastChannel* raw = opened.get();
  opened->onEnded = [this, alive, raw] {
    if (!alive || connection_.get() != raw) return;
    connection_.reset();
    lostConnection();
  };
  opened->onMessage = [this, alive, raw](const JsonValue& map) {
    if (alive && connection_.get() == raw) receivedFromTv(map);
  };
  // Without a key store every receiver counts as trusted; with one, the presented certificate is
  // checked against the device's record.
  trusted_ = !services_.keys || services_.keys->check(device.id, opened->peerCertificate());
  connection_ = std::move(opened);
  target_ = wanted;
  notify();
}

void Caster::receivedFromTv(const JsonValue& map) {
  messages_.emit(map);
}

void Caster::lostConnection() {
  forgetClaim();
  if (target_) {
    target_.reset();
    notify();
  }
}

void Caster::forgetClaim() {
  // claimTag_ is left as it is, since claimedBy() calls this and onReport() still needs the tag of
  // the claim just made.
  reportSubscription_.disconnect();
  code_.reset();
  onReclaim_ = nullptr;
}

void Caster::send(const Json& map) {
  if (connection_) connection_->send(map);
}

Task<std::string> Caster::screenCode() {
  forgetClaim();
  claimTag_ = newCastTag();
  const std::string tag = claimTag_;
  Later<std::optional<std::string>> got;
  // Listening starts before the claim is sent, so a quick answer is not missed. Only a well-formed
  // code under this request's own tag counts; the tag is a copy because a later call replaces
  // claimTag_.
  sigc::connection listening = messages_.connect([got, tag](const JsonValue& m) mutable {
    const std::string code = textOf(m, "code");
    if (textOf(m, "t") == "screen" && textOf(m, "id") == tag && isScreenCode(code)) got.give(code);
  });
  CastTimer timer;
  timer.start(services_.codeWait, [got]() mutable { got.give(std::nullopt); });
  send(Json{{"t", "claim"}, {"id", tag}});
  std::optional<std::string> code = co_await got;
  listening.disconnect();
  if (!code) throw CastNoCode();
  co_return *code;
}

Task<std::optional<std::string>> Caster::joinParty(Claim claim, Ticket ticket) {
  auto alive = lifetime_.token();
  // A receiver that shows another key than the one remembered for its device gets neither
  // a ticket nor a claim: the user types the code that the TV itself shows.
  if (target_ && !trusted_) co_return L10n::current().castFireTvNoCode(target_->name);
  // A ticket that throws leads on to the screen code below, whereas one that returns nothing means
  // the user gave up and ends the attempt.
  if (ticket) {
    bool failed = false;
    std::optional<TvTicket> pair;
    try {
      pair = co_await ticket();
    } catch (...) {
      failed = true;
    }
    if (!alive) co_return std::string();
    if (!failed) {
      if (!pair) co_return std::string();
      // The target and its trust are checked again because the connection may have ended or
      // changed during the wait.
      if (!target_) co_return L10n::current().castFireTvNoCode("Chromecast");
      if (!trusted_) co_return L10n::current().castFireTvNoCode(target_->name);
      // Success is returned once the join message is handed over, without waiting for the TV to
      // confirm it.
      joinWithTicket(pair->room, pair->ticket);
      co_return std::nullopt;
    }
  }
  std::optional<std::string> code;
  try {
    code = co_await screenCode();
  } catch (const CastNoCode&) {
    code.reset();
  }
  if (!alive) co_return std::string();
  if (!code) co_return L10n::current().castFireTvNoCode(target_ ? target_->name : "Chromecast");
  if (target_ && !trusted_) co_return L10n::current().castFireTvNoCode(target_->name);
  std::optional<std::string> result = co_await claim(*code);
  if (!alive) co_return result;
  // Only a claim without a message succeeded; just then is the code kept and the TV watched.
  if (!result) claimedBy(*code);
  co_return result;
}

void Caster::claimedBy(const std::string& code) {
  forgetClaim();
  if (!target_) return;
  code_ = code;
  reportSubscription_ = messages_.connect([this](const JsonValue& m) { onReport(m); });
  notify();
}

void Caster::joinWithTicket(const std::string& room, const std::string& ticket) {
  forgetClaim();
  if (!target_) return;
  claimTag_ = newCastTag();
  send(Json{{"t", "join"}, {"room", room}, {"ticket", ticket}, {"id", claimTag_}});
  // Giving code_ a value makes claimed() true, although no screen code was exchanged on this path.
  code_ = std::string();
  reportSubscription_ = messages_.connect([this](const JsonValue& m) { onReport(m); });
  notify();
}

void Caster::onReport(const JsonValue& map) {
  const std::string code = textOf(map, "code");
  // A TV shows a code while it waits to join, so a new one means it is no longer in the party. A
  // repeat of the current code is ignored.
  if (textOf(map, "t") != "screen" || !isScreenCode(code) || (code_ && code == *code_)) return;
  if (textOf(map, "id") == claimTag_) {
    if (onReclaim_) {
      // The callback is taken out before use, so each reclaimNext() covers one new code. Storing
      // the code at once keeps its repeats from being handled again while the claim runs.
      Claim callback = std::exchange(onReclaim_, nullptr);
      code_ = code;
      runReclaim(std::move(callback), code, connection_).detach();
      return;
    }
    closeConnection(true);
  } else {
    // Another sender now uses the TV: its app keeps running.
    closeConnection(false);
  }
  lostConnection();
}

Task<void> Caster::runReclaim(Claim callback, std::string code,
                              std::shared_ptr<CastChannel> connection) {
  auto alive = lifetime_.token();
  bool failed = false;
  std::optional<std::string> result;
  try {
    result = co_await callback(code);
  } catch (...) {
    failed = true;
  }
  // A claim that ended without a message or an exception succeeded, and the TV stays connected.
  if (!alive || (!failed && !result)) co_return;
  // The re-claim failed: the TV is let go, unless it has been replaced meanwhile.
  if (connection_ != connection) co_return;
  closeConnection(true);
  lostConnection();
}

void Caster::reclaimNext(Claim callback) {
  // Ignored unless a TV is claimed; the stored callback is also lost when forgetClaim() runs.
  if (claimed()) onReclaim_ = std::move(callback);
}

void Caster::closeConnection(bool stopApp) {
  // The channel leaves connection_ and loses its callbacks before it is closed, so closing cannot
  // lead back into lostConnection().
  std::shared_ptr<CastChannel> c = std::move(connection_);
  connection_.reset();
  if (!c) return;
  c->onEnded = nullptr;
  c->onMessage = nullptr;
  c->close(stopApp);
}

void Caster::disconnect(bool stopApp) {
  closeConnection(stopApp);
  lostConnection();
}

}  // namespace quillet
