// A host session fed messages from joiners: whatever they say, the host keeps its limits
// (16 players, 4 screens, 16 waiting joiners), every admitted link carries the id it is
// kept under, and nothing it holds outlives what it points at.
//
// Input: lines. A line's first byte picks a link (its low 3 bits: links 0 to 3 are direct,
// 4 to 5 come through the relay, 6 to 7 are new direct links) and what happens (bits 3 to
// 5): 0 to 3 the rest of the line is a message from that link, 4 the link ends, 5 the
// host answers its first waiting joiner (yes when bit 6 is set), 6 the host removes the
// link's player, 7 the host closes. A line whose first byte has bits 6 and 7 set is an
// envelope from the relay server instead; with bits 0 to 2 at 7, the host plays the
// puzzle, goes back to the lobby, finishes or releases its TVs (bits 3 and 4).
// The host runs the party layer, so party messages are handled too.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "game/model/game.hpp"
#include "net/host/host_session.hpp"
#include "net/party/host_party.hpp"
#include "platform/json_in.hpp"
#include "puzzle/puz_file.hpp"
#include "puzzle/puz_writer.hpp"

namespace {

using quillet::HostSession;

class Silent : public quillet::HostDiscovery {
 public:
  std::vector<std::string> localAddresses() override { return {}; }
  quillet::Task<void> announce(std::string, quillet::discovery::PartyStamp, int) override {
    co_return;
  }
  void stopAnnouncing() override {}
  quillet::Task<void> watch(std::string, std::string, quillet::PartyWatch::OnOther) override {
    co_return;
  }
  void stopWatching() override {}
};

class Link : public HostSession::Link {
 public:
  Link(std::string from, std::optional<std::string> relayCid) : cid(std::move(relayCid)) {
    address = std::move(from);
  }
  std::optional<std::string> cid;
  std::size_t sent = 0;
  void send(std::string_view) override { ++sent; }
  void close() override {}
  std::optional<std::string> relayId() const override { return cid; }
  bool claimed() const override { return cid && address.back() == '5'; }
  bool keyedWithCode() const override { return true; }
};

class Host : public quillet::HostParty {
 public:
  Host(std::vector<std::uint8_t> puz, bool ask)
      : HostParty("Host", 1, std::move(puz), "T", true, options(ask)) {}
  using HostSession::asking_;
  // One envelope from the relay on a connection that goes nowhere.
  void fromRelay(std::string_view text) {
    std::optional<quillet::JsonDocument> doc = quillet::JsonDocument::parse(text, 1 << 20);
    if (!doc) return;
    static const quillet::Wire wire(
        std::make_shared<quillet::MessageStream>(), [](const quillet::WireMessage&) {},
        []() -> quillet::Task<void> { co_return; });
    _onRelayFrame(wire, doc->root(), nullptr, nullptr);
  }

 protected:
  bool _relayConnected() const override { return true; }
  void _relaySend(std::string_view) override {}
  std::optional<std::string> _roomCodeKnown() const override { return std::string("ABCDEF"); }

 private:
  static Options options(bool ask) {
    Options o;
    o.askToJoin = ask;
    o.global = true;
    o.discovery = std::make_unique<Silent>();
    return o;
  }
};

std::vector<std::uint8_t> puzzle() {
  quillet::PuzContent c{.width = 3, .height = 3};
  for (char ch : std::string("AB.CDEFGH")) {
    c.cells.push_back(ch == '.' ? std::nullopt : std::optional<std::string>(std::string(1, ch)));
  }
  c.circles.assign(c.cells.size(), false);
  c.clues = {"a1", "d1", "d2", "a3", "d4", "a5"};
  return quillet::ipuz::writePuz(c);
}

void check(const Host& host) {
  if (host.players().size() > HostSession::maxPlayers) std::abort();
  if (host.spectatorCount() > HostSession::maxScreens) std::abort();
  if (host.joinRequests().size() > HostSession::maxWaiting) std::abort();
  for (const auto& [id, link] : host.links()) {
    if (link->playerId != id) std::abort();
  }
  if (host.party.suggestions.size() > quillet::PartyState::maxSuggestions) std::abort();
  if (host.party.history.size() > quillet::PartyState::maxHistory) std::abort();
  for (const auto& [cid, link] : host.relayLinks()) {
    if (!HostSession::isConnectionId(cid) || link->cid != cid) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::uint8_t> bytes = puzzle();
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const bool ask = size > 0 && (data[0] & 0x80) != 0;
  auto host = std::make_unique<Host>(bytes, ask);
  quillet::Game game(quillet::PuzFile::parse(bytes));
  host->attach(game);
  std::vector<std::shared_ptr<Link>> links;
  for (int n = 0; n < 8; ++n) {
    const bool relay = n == 4 || n == 5;
    links.push_back(
        std::make_shared<Link>("10.0.0." + std::to_string(n),
                               relay ? std::optional("c" + std::to_string(n)) : std::nullopt));
  }
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty()) continue;
    const auto op = static_cast<unsigned char>(line[0]);
    const std::size_t which = op & 7u;
    if ((op & 0xC0u) == 0xC0u) {
      if (which != 7) {
        host->fromRelay(line.substr(1));
      } else if (((op >> 3) & 3u) == 0) {
        host->play(bytes, quillet::PuzFile::parse(bytes), std::nullopt);
        host->attach(game);
      } else if (((op >> 3) & 3u) == 1) {
        host->backToLobby();
      } else if (((op >> 3) & 3u) == 2) {
        host->finishPuzzle(60);
      } else {
        host->releaseClaimedTvs();
      }
      check(*host);
      continue;
    }
    if (which >= 6) {
      // A new connection in place of the old one.
      links[which] = std::make_shared<Link>("10.0.1." + std::to_string(which), std::nullopt);
    }
    const std::shared_ptr<Link> link = links[which];
    switch ((op >> 3) & 7u) {
      case 4:
        host->_onLinkClosed(link);
        break;
      case 5:
        if (!host->asking_.empty()) host->answer(host->asking_.front(), (op & 0x40) != 0);
        break;
      case 6:
        if (link->playerId) host->removePlayer(*link->playerId);
        break;
      case 7:
        host->close();
        break;
      default:
        host->_onLinkMessage(link, line.substr(1));
    }
    check(*host);
  }
  host->detach();
  host.reset();
  return 0;
}
