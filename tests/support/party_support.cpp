/*
 * Backs the party controller's tests with a scripted home page, guests joined over fake pipes, and
 * JSON texts for party states. The home answers from maps that the test fills, and holds each
 * solver screen open on a one-shot value until closeScreen gives it. Guests come from admitInto,
 * which plays the host's side of the handshake by hand; after that, party and play push further
 * messages down the same pipe. The fixture registers the home before a test, then puts back the
 * global services, succession and timing after it.
 */
#include "support/party_support.hpp"

#include "net/wire/party_timing.hpp"
#include "platform/crypto.hpp"
#include "platform/user_message.hpp"
#include "puzzle/puz_file.hpp"
#include "support/loop_support.hpp"

namespace quillet::testing_support {

// The save counter is connected last, so setting up these three values cannot count as a save.
FakeHome::FakeHome() : settingsObject(std::make_shared<Settings>()) {
  settingsObject->playerName = "Me";
  settingsObject->playerColor = 3;
  settingsObject->teamName = "Saved Team";
  saved_ = settingsObject->signal_changed().connect([this] { ++saves; });
}

// The record joins openings before the wait, so a test can inspect the bytes and session while the
// screen is open. The coroutine resumes when closeScreen gives a value, and false becomes an
// exception, as if the screen had failed to open.
Task<void> FakeHome::openShared(std::vector<std::uint8_t> bytes, std::shared_ptr<Session> session) {
  auto opening = std::make_shared<Opening>();
  opening->bytes = std::move(bytes);
  opening->session = std::move(session);
  openings.push_back(opening);
  const bool opened = co_await opening->closed;
  if (!opened) throw std::runtime_error("the solver screen could not open");
}

Task<std::optional<std::vector<std::uint8_t>>> FakeHome::bytesFor(std::string key) {
  co_await delay(std::chrono::milliseconds(0));
  // The library is searched after the wait, so a puzzle that a test adds or removes in the
  // meantime counts.
  auto found = library.find(key);
  if (found == library.end()) co_return std::nullopt;
  co_return found->second;
}

std::optional<PuzzleRef> FakeHome::refFor(const std::string& key) {
  auto found = refs.find(key);
  if (found == refs.end()) return std::nullopt;
  return found->second;
}

Task<std::vector<std::uint8_t>> FakeHome::fetchRef(PuzzleRef ref) {
  // Noted before the lookup, so that failed fetches are listed too.
  fetched.push_back(ref.item);
  co_await delay(std::chrono::milliseconds(0));
  auto found = feedBytes.find(ref.item);
  if (found == feedBytes.end()) throw UserMessage("The feed could not be reached.");
  co_return found->second;
}

std::vector<CatalogRow> FakeHome::rows(const std::string&) const {
  std::vector<CatalogRow> out;
  for (const auto& [key, bytes] : library) {
    CatalogRow row;
    row.key = key;
    row.title = "Puzzle " + key;
    out.push_back(row);
  }
  return out;
}

int FakeHome::openScreens() const {
  int open = 0;
  for (const auto& o : openings) open += !o->done;
  return open;
}

// Searches from the newest opening back and closes the first one not done. With none open it
// merely settles the loop. The done flag is set before the value is given, so code resumed by it
// already sees the lower openScreens count.
void FakeHome::closeScreen(bool opened) {
  for (auto it = openings.rbegin(); it != openings.rend(); ++it) {
    if ((*it)->done) continue;
    (*it)->done = true;
    (*it)->closed.give(opened);
    break;
  }
  settle();
}

// The state is spliced in unquoted, so it must be a complete JSON value such as stateOf returns.
void Guest::party(const std::string& state) const {
  pipe->push(R"({"t":"party","state":)" + state + "}");
  settle();
}

void Guest::play(const std::string& state, bool withFile) const {
  std::string message = R"({"t":"play","state":)" + state;
  if (withFile) message += R"(,"puz":")" + crypto::toBase64(gridBytes()) + "\"";
  pipe->push(message + "}");
  settle();
}

Guest admitGuest(const std::string& state, bool withFile, const std::string& hello) {
  Joined joined = admitInto(state, withFile, hello);
  return Guest{joined.pipe, std::move(joined.session)};
}

// The join is started first, the welcome pushed next and the task awaited last; awaiting it before
// the push would wait for a message not yet sent. The welcome's id, me01, is also the guest's id
// in its player list and in StateSpec's default roster, so change them together.
Joined admitInto(const std::string& state, bool withFile, const std::string& hello) {
  Joined guest;
  guest.pipe = std::make_shared<FakePipe>();
  Task<std::unique_ptr<ClientSession>> starting =
      ClientSession::_start(guest.pipe, hello, false, {});
  std::string welcome = R"({"t":"welcome","id":"me01",)";
  if (withFile) welcome += R"("puz":")" + crypto::toBase64(gridBytes()) + "\",";
  welcome += R"("fill":["","","","","","","","",""],"marks":[0,0,0,0,0,0,0,0,0],)"
             R"("pencil":[],"verified":[],"markers":[],"elapsed":0,)"
             R"("players":[{"id":"h","name":"Host","host":true},{"id":"me01","name":"Me"}],)"
             R"("assists":false,"autocheck":false,"rules":{},"party":)" +
             state + "}";
  guest.pipe->push(welcome);
  guest.session = awaitTask(starting);
  return guest;
}

// The roster and puzzle go in as raw JSON, while the other texts are put between quotes without
// escaping, so they must hold no quotes or backslashes. An empty puzzle leaves its field out
// altogether.
std::string stateOf(const StateSpec& spec) {
  std::string out = R"({"id":")" + spec.id_ + R"(","epoch":1,"seq":)" + std::to_string(spec.seq_) +
                    R"(,"mode":")" + spec.mode_ + R"(","phase":")" + spec.phase_ + R"(","code":")" +
                    spec.code_ + R"(","roster":)" + spec.roster_;
  if (!spec.puzzle_.empty()) out += R"(,"puzzle":)" + spec.puzzle_;
  return out + "}";
}

std::string gridKey() {
  return PuzFile::parse(gridBytes()).key();
}

std::string gridPuzzle(const std::string& feed, bool unofficial) {
  std::string out = R"({"key":")" + gridKey() + R"(","title":"Grid","author":"A")";
  if (!feed.empty()) {
    out += R"(,"ref":{"feed":")" + feed + R"(","item":"item-1","key":")" + gridKey() + "\"";
    // The unofficial mark belongs to the feed reference, so it has no effect when feed is empty.
    if (unofficial) out += R"(,"unofficial":true)";
    out += "}";
  }
  return out + "}";
}

namespace {
// The program's own services, as they were before any test replaced them.
const party::Services& programServices() {
  static const party::Services services = party::services();
  return services;
}
}  // namespace

void PartyTest::SetUp() {
  StateFolderTest::SetUp();
  // Called for its side effect: the first call copies the services, and that must happen before a
  // test body replaces any of them.
  programServices();
  home = std::make_unique<FakeHome>();
  party::registerHome(home.get());
}

// The party is left while the home is still registered, and the home is unregistered before it is
// destroyed, so the controller is not left with a dangling pointer.
void PartyTest::TearDown() {
  if (auto active = party::activeParty().value()) active->leave();
  // Screens the test left open close now, so that nothing waits for them any more.
  while (home->openScreens() > 0) home->closeScreen();
  settle();
  party::unregisterHome(home.get());
  party::succession() = {};
  party::services() = programServices();
  PartyTiming::reset();
  home.reset();
  StateFolderTest::TearDown();
}

}  // namespace quillet::testing_support
