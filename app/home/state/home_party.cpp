/*
 * Answers the party's requests on behalf of the home page, mostly by passing them to HomePageState
 * or to the hooks. The longer path is openShared, which parses the received bytes, finds or stores
 * the puzzle in the library, and then waits for the solver screen. The state is held by reference,
 * so code that resumes after a wait checks its lifetime token first. The free functions at the end
 * read the party controller and accept a null one.
 */
#include "home/state/home_party.hpp"

#include "home/state/home_state.hpp"
#include "l10n/l10n.hpp"
#include "library/library_entry.hpp"
#include "net/client/client_session.hpp"
#include "party/controller/party.hpp"
#include "sources/state/feed_ref.hpp"

namespace quillet {

namespace {

// Entries without a puzzle file are passed over even if the key matches. The pointer leads into
// the given vector and dies when a rescan replaces its contents, so openShared copies the entry.
const Entry* entryWithKey(const std::vector<Entry>& entries, const std::string& key) {
  for (const Entry& entry : entries) {
    if (entry.key == key && entry.puzPath) return &entry;
  }
  return nullptr;
}

}  // namespace

HomeParty::HomeParty(HomePageState& state, Hooks hooks) : state_(state), hooks_(std::move(hooks)) {}

Settings& HomeParty::settings() {
  return state_.settings();
}

Lifetime::Token HomeParty::homeAlive() const {
  return state_.token();
}

void HomeParty::say(const std::string& text) {
  state_.say(text);
}

void HomeParty::showLibrary() {
  if (hooks_.showLibrary) hooks_.showLibrary();
}

Task<void> HomeParty::openShared(std::vector<std::uint8_t> bytes,
                                 std::shared_ptr<Session> session) {
  const Lifetime::Token alive = state_.token();
  std::optional<PuzFile> puzzle;
  try {
    puzzle.emplace(PuzFile::parse(bytes));
  } catch (const std::exception&) {
    // Unreadable bytes end the opening with a message to the user; no exception reaches the party
    // from here.
    state_.toast(L10n::current().homeHostPuzzleUnreadable());
    co_return;
  }
  const std::string key = puzzle->key();
  std::optional<Entry> entry;
  if (const Entry* found = entryWithKey(state_.entries, key)) entry = *found;
  if (!entry) {
    // Kept in the library's shared folder, so that it can be played again later. A write
    // that fails fails the opening: the party hears of it.
    Task<std::string> saving = state_.saveShared(bytes, puzzle->title());
    const std::string path = co_await saving;
    if (!alive) co_return;
    if (state_.libraryPath()) {
      // A quiet scan, so the library shows no spinner. The lookup is then repeated by key, as the
      // saved file's name need not be known to find it.
      Task<void> scanning = state_.rescan(true);
      co_await scanning;
      if (!alive) co_return;
      if (const Entry* found = entryWithKey(state_.entries, key)) entry = *found;
    }
    if (!entry) {
      // Outside the library (no folder is set, or the scan did not take it): an entry of
      // its own, named after the file it was written to, so that finishing it is kept.
      std::string name = path.substr(path.find_last_of("/\\") + 1);
      if (name.ends_with(".puz")) name.resize(name.size() - 4);
      entry = Entry{};
      entry->name = std::move(name);
      entry->puzPath = path;
      entry->puzBytes = bytes;
      entry->title = puzzle->title();
      entry->author = puzzle->author();
      entry->key = key;
    }
  }
  if (!hooks_.openSolver) co_return;
  Task<void> solving = hooks_.openSolver(std::move(*entry), std::move(*puzzle), std::move(session));
  co_await solving;
  // What was solved there shows in the library's progress.
  if (alive) state_.reloadSummaries();
}

Task<std::optional<std::vector<std::uint8_t>>> HomeParty::bytesFor(std::string key) {
  co_return state_.bytesFor(key);
}

std::optional<PuzzleRef> HomeParty::refFor(const std::string& key) {
  return state_.refFor(key);
}

Task<std::vector<std::uint8_t>> HomeParty::fetchRef(PuzzleRef ref) {
  // Bytes the library already holds are used before anything is fetched. The quillet:: below is
  // needed because this method's name hides the free function.
  if (std::optional<std::vector<std::uint8_t>> held = state_.bytesFor(ref.key)) co_return *held;
  Task<std::vector<std::uint8_t>> fetching = quillet::fetchRef(state_.sourcesPtr(), ref);
  std::vector<std::uint8_t> bytes = co_await fetching;
  co_return bytes;
}

bool HomeParty::refWithdrawn(const PuzzleRef& ref) {
  return state_.refWithdrawn(ref);
}

bool HomeParty::puzzleWithdrawn(const std::string& key) {
  return state_.puzzleWithdrawn(key);
}

std::vector<CatalogRow> HomeParty::rows(const std::string& query) const {
  return state_.rows(query);
}

namespace home_party {

bool isGuest(const PartyController* controller) {
  return controller && !controller->isHost();
}

bool tvShowing(const PartyController* controller) {
  const PartyState* state = controller ? controller->state() : nullptr;
  return state && !state->tv.screens.empty();
}

std::set<std::string> suggestedKeys(const PartyController* controller) {
  std::set<std::string> keys;
  const PartyState* state = controller ? controller->state() : nullptr;
  if (!state) return keys;
  // The set folds several suggestions of the same puzzle into one key.
  for (const Suggestion& suggestion : state->suggestions) keys.insert(suggestion.key);
  return keys;
}

int hostRows(const PartyController* controller) {
  const ClientSession* client = controller ? controller->client() : nullptr;
  return client ? static_cast<int>(client->catalog.size()) : 0;
}

}  // namespace home_party

}  // namespace quillet
