/*
 * Turns UDP announcements into a list of games that have answered a request for their details. A
 * datagram goes from the socket to receive, which refreshes or adds a record and passes it to
 * request; that starts a detached ask, whose answer is stored in the record found again by its id.
 * The records and the two sets of running requests are shared by these steps, and both the set
 * limits and a repeating sweep keep them small. Listeners hear of changes through one signal and
 * then read the games again.
 */
#include "net/discovery/game_browser.hpp"

#include <algorithm>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/discovery/ask_game_info.hpp"
#include "net/wire/party_timing.hpp"
#include "platform/text.hpp"
#include "platform/udp.hpp"

namespace quillet {

namespace {

using Clock = GameAnnouncement::Clock;

// The hook through which a platform would let the program see multicast and broadcast
// traffic; the desktop needs none.
Task<void> multicastLock() {
  co_return;
}

}  // namespace

GameBrowser::GameBrowser() : GameBrowser(Options{}) {}

GameBrowser::GameBrowser(Options options) : options_(std::move(options)) {
  if (!options_.ask)
    options_.ask = [](std::string address, int port) {
      return askGameInfo(std::move(address), port);
    };
}

GameBrowser::~GameBrowser() {
  dispose();
}

int GameBrowser::port() const {
  return socket_ ? socket_->port() : 0;
}

Task<void> GameBrowser::start() {
  if (started_ || disposed_) co_return;
  started_ = true;
  const Lifetime::Token alive = lifetime_.token();
  Task<void> locking = multicastLock();
  co_await locking;
  // The token is tested first: if the browser was destroyed during the wait, reading disposed_
  // would already touch freed memory.
  if (!alive || disposed_) co_return;
  try {
    socket_ = std::make_unique<UdpSocket>(options_.bindAddress, options_.port, false);
  } catch (const UdpError& e) {
    error_ = L10n::current().netCouldNotListen(e.what());
    changed_.emit();
    co_return;
  }
  socket_->listen([this](std::string_view bytes, const std::string& from) { receive(bytes, from); },
                  discovery::maxDatagram);
  sweeper_.start(PartyTiming::current().announce, [this] { sweep(); });
}

void GameBrowser::dispose() {
  // The destructor calls this too, so a second call has to do nothing.
  if (disposed_) return;
  disposed_ = true;
  sweeper_.stop();
  if (socket_) socket_->close();
  multicastLock().detach();
  changed_.clear();
}

GameAnnouncement* GameBrowser::find(const std::string& id) {
  auto it = std::find_if(records_.begin(), records_.end(),
                         [&](const GameAnnouncement& r) { return r.id == id; });
  // The pointer goes into the vector and holds only until a record is added or erased.
  return it == records_.end() ? nullptr : &*it;
}

void GameBrowser::receive(std::string_view datagram, const std::string& from) {
  if (disposed_) return;
  std::optional<GameAnnouncement> read = GameAnnouncement::parse(datagram, from);
  if (!read) return;
  GameAnnouncement* held = find(read->id);
  if (held && !discovery::isLoopback(held->address) && discovery::isLoopback(read->address)) {
    // The same machine's host heard through loopback as well: the network address stays.
    held->seen = Clock::now();
    request(*held);
    return;
  }
  if (held) {
    // The new announcement replaces the whole record, so the answer and the time of the last
    // request are carried over. Without the time, a repeated datagram could start a request at
    // once.
    if (!read->outdated) {
      read->info = held->info;
      read->asked = held->asked;
    }
    *held = std::move(*read);
  } else {
    if (!makeRoom(read->address)) return;
    records_.push_back(std::move(*read));
    held = &records_.back();
  }
  request(*held);
  changed_.emit();
}

std::vector<GameAnnouncement>::iterator GameBrowser::stalest(const std::string* address) {
  // A host that answered stays while it announces.
  auto victim = records_.end();
  for (auto it = records_.begin(); it != records_.end(); ++it) {
    // A record being asked is kept as well, so that its answer still finds it.
    if (it->info || running_.contains(it->id)) continue;
    if (address && it->address != *address) continue;
    if (victim == records_.end() || it->seen < victim->seen) victim = it;
  }
  return victim;
}

bool GameBrowser::makeRoom(const std::string& address) {
  const auto fromThere = static_cast<std::size_t>(
      std::count_if(records_.begin(), records_.end(),
                    [&](const GameAnnouncement& r) { return r.address == address; }));
  auto victim = records_.end();
  // The sender's own limit comes first: with perAddress at 4, a fifth game from one address can
  // displace only another from that address, even while the list has space.
  if (fromThere >= options_.perAddress) {
    victim = stalest(&address);
  } else if (records_.size() >= options_.maxRecords) {
    victim = stalest(nullptr);
  } else {
    return true;
  }
  if (victim == records_.end()) return false;
  records_.erase(victim);
  return true;
}

void GameBrowser::request(GameAnnouncement& record) {
  if (record.outdated || running_.contains(record.id)) return;
  const Clock::time_point now = Clock::now();
  if (record.asked && now - *record.asked < PartyTiming::current().info) return;
  // Beyond the limit the record waits for its next datagram.
  if (running_.size() >= options_.maxRequests || asking_.contains(record.address)) return;
  record.asked = now;
  // Both entries go in before ask is called, because ask takes them out again and its erase needs
  // the address to be present.
  running_.insert(record.id);
  asking_.insert(record.address);
  ask(record.id, record.address, record.port).detach();
}

// The strings are held by value, since the record can move or disappear while the answer is
// awaited.
Task<void> GameBrowser::ask(std::string id, std::string address, int port) {
  const Lifetime::Token alive = lifetime_.token();
  std::optional<GameInfo> info;
  try {
    Task<GameInfo> asking = options_.ask(address, port);
    info = co_await asking;
  } catch (...) {
    // A failed request is ignored; the record is asked again later.
  }
  if (!alive || disposed_) co_return;
  running_.erase(id);
  // Erasing through the iterator removes one entry; erasing by value would remove every equal
  // address from the multiset.
  asking_.erase(asking_.find(address));
  if (!info) co_return;
  if (GameAnnouncement* record = find(id)) {
    record->info = std::move(*info);
    changed_.emit();
  }
}

void GameBrowser::sweep() {
  const Clock::time_point cutoff = Clock::now() - PartyTiming::current().forget;
  const std::size_t before = records_.size();
  std::erase_if(records_, [&](const GameAnnouncement& r) { return r.seen < cutoff; });
  if (records_.size() != before) changed_.emit();
}

std::vector<GameAnnouncement> GameBrowser::games() const {
  std::vector<GameAnnouncement> out;
  for (const GameAnnouncement& r : records_)
    if (r.info) out.push_back(r);
  std::stable_sort(out.begin(), out.end(),
                   [](const GameAnnouncement& a, const GameAnnouncement& b) {
                     // UTF-16 order differs from byte order: U+1F600 starts with the unit D83D and
                     // sorts before U+FF21, though its UTF-8 bytes sort after.
                     return text::toUtf16(a.info->host) < text::toUtf16(b.info->host);
                   });
  return out;
}

}  // namespace quillet
