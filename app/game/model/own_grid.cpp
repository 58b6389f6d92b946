/*
 * Carries a player's solo board through a party by means of one stored record per puzzle key.
 * beforeAttach writes the record before the session's board replaces the game's, and while its
 * partyId is set the party counts as not yet left. leftParty drops the partyId and may ask which
 * board to go on with; actions offers similar choices later. The keeper has no record among its
 * members, so beforeAttach, leftParty and actions load it from the store.
 */
#include "game/model/own_grid.hpp"

#include <algorithm>

#include "game/model/game.hpp"
#include "l10n/l10n.hpp"

namespace quillet {

std::string ownGridCombinedLine(int added, int kept) {
  const AppLocalizations& m = L10n::current();
  std::string line = m.ownGridCombinedAdded(added);
  if (kept != 0) line += " " + m.ownGridCombinedKept(kept);
  return line;
}

OwnGridKeeper::OwnGridKeeper(Game& game, std::function<bool()> partyOnThis)
    : game_(game), partyOnThis_(std::move(partyOnThis)) {}

std::string OwnGridKeeper::key() const {
  return game_.puz().key();
}

std::optional<OwnGridRecord> OwnGridKeeper::load() const {
  return OwnGrids::load(key(), game_.cellCount());
}

std::optional<Board> OwnGridKeeper::welcomeBoard(const PartySessionView& session) const {
  const auto cells = static_cast<std::size_t>(game_.cellCount());
  if (session.initialFill.size() != cells || session.initialMarks.size() != cells)
    return std::nullopt;
  Board b;
  b.fill = session.initialFill;
  // Black squares are emptied before the index lists are read, because take drops an index whose
  // square has no letter.
  for (std::size_t i = 0; i < cells; ++i) {
    if (game_.isBlack(static_cast<int>(i))) b.fill[i].clear();
  }
  b.marks.reserve(cells);
  for (int m : session.initialMarks) b.marks.push_back(std::clamp(m, 0, 2));
  auto take = [&](const std::vector<int>& list, std::set<int>& into) {
    for (int i : list) {
      if (i >= 0 && static_cast<std::size_t>(i) < cells &&
          !b.fill[static_cast<std::size_t>(i)].empty())
        into.insert(i);
    }
  };
  take(session.initialPencil, b.pencil);
  take(session.initialVerified, b.verified);
  return b;
}

// Must run while the game still holds the player's own board: mine is read from the game here and
// cannot be had from it once the party's letters are in.
void OwnGridKeeper::beforeAttach(const PartySessionView& session, bool merging) {
  const auto record = load();
  if (session.kind == PartySessionView::Kind::host) {
    if (!session.online && !session.localNetwork) return;  // a session for a TV only
    if (record && record->partyId == session.partyId) return;
    // The host's board is the party's: nothing is kept aside, an older kept board goes.
    OwnGridRecord fresh(session.partyId);
    OwnGrids::save(key(), fresh);
    return;
  }
  if (session.kind != PartySessionView::Kind::guest) return;
  auto welcome = welcomeBoard(session);
  if (!welcome && session.boardToCome && !merging) {
    // Nothing of the host's board is known yet: any letter of the player's own is kept
    // aside before the party's board replaces it.
    const auto cells = static_cast<std::size_t>(game_.cellCount());
    welcome = Board{};
    welcome->fill.assign(cells, std::string());
    welcome->marks.assign(cells, 0);
  }
  if (!welcome) return;
  const std::string& id = session.partyId;
  // Joining the same party again keeps the first record. The game may hold party letters by then,
  // and a new record would put them in place of the player's own.
  if (!merging && !id.empty() && record && record->partyId == id) return;
  Board mine = Board::of(game_);
  // An empty board, or one with the same letters as the welcome, leaves a record with just the
  // partyId, which leftParty later deletes.
  const bool pending = mine.hasLetters() && !mine.sameLetters(*welcome);
  OwnGridRecord fresh(id);
  if (pending) fresh.own = std::move(mine);
  fresh.pending = pending;
  OwnGrids::save(key(), fresh);
}

Task<void> OwnGridKeeper::leftParty(OwnGridAsk ask, OwnGridToast toast) {
  // Taken before the first suspension, since the keeper may be gone when the dialog answers; it is
  // checked before useOwn touches game_.
  auto alive = lifetime_.token();
  auto record = load();
  if (!record || !record->partyId) co_return;
  record->partyId.reset();
  if (!record->own) {
    OwnGrids::clear(key());
    co_return;
  }
  const Board board = Board::of(game_);
  const bool ask_ = record->pending && !game_.solved() && !record->own->sameLetters(board);
  record->pending = false;
  // Saved before anything is shown: a second call meanwhile finds nothing to do.
  OwnGrids::save(key(), *record);
  if (!ask_ || !ask) co_return;
  // Negative when the player's own board has more letters: 12 on the game's board against 20 kept
  // aside gives -8.
  const int more = board.filled() - record->own->filled();
  std::optional<OwnGridChoice> choice = co_await ask(more);
  if (!alive || !choice || *choice == OwnGridChoice::keepParty) co_return;
  if (auto line = useOwn(*record, *choice == OwnGridChoice::combine); line && toast) toast(*line);
}

Task<void> OwnGridKeeper::openedAlone(OwnGridAsk ask, OwnGridToast toast) {
  if (partyOnThis_ && partyOnThis_()) co_return;
  co_await leftParty(std::move(ask), std::move(toast));
}

void OwnGridKeeper::solved() {
  OwnGrids::clear(key());
}

std::optional<std::string> OwnGridKeeper::useOwn(OwnGridRecord& record, bool combine) {
  if (!record.own) return std::nullopt;
  const Board party = Board::of(game_);
  // The party's board goes into the record before the game changes, so actions can offer its
  // letters later. If saving throws, the game keeps the board it had.
  record.party = party;
  record.onOwn = true;
  OwnGrids::save(key(), record);
  if (combine) {
    const CombinedBoards c = combineBoards(*record.own, party);
    c.board.applyTo(game_);
    return ownGridCombinedLine(c.added, c.kept);
  }
  record.own->applyTo(game_);
  return L10n::current().ownGridBackToast();
}

OwnGridActions OwnGridKeeper::actions(OwnGridToast toast, bool inParty) {
  OwnGridActions none;
  auto record = load();
  if (!record || !record->own || inParty || record->partyId || game_.solved()) return none;
  const Board board = Board::of(game_);
  auto tell = [toast](const std::optional<std::string>& line) {
    if (line && toast) toast(*line);
  };
  OwnGridActions out;
  if (!record->onOwn) {
    // Both actions share one copy of the record, which outlives this call inside them. They also
    // hold this, so they must not run once the keeper is gone.
    auto shared = std::make_shared<OwnGridRecord>(std::move(*record));
    if (!shared->own->sameLetters(board)) {
      out.goBack = [this, shared, tell] { tell(useOwn(*shared, false)); };
    }
    // Offered only if merging would change the letters now on the board: own A and blank against a
    // board of A and C merges to A and C, so there is nothing to combine.
    if (!combineBoards(*shared->own, board).board.sameLetters(board)) {
      out.combine = [this, shared, tell] { tell(useOwn(*shared, true)); };
    }
    return out;
  }
  // The player is back on their own board, so only party letters for squares still blank are worth
  // offering.
  if (record->party && combineBoards(board, *record->party).added > 0) {
    const Board party = *record->party;
    out.combine = [this, party, tell] {
      // The board is read when the action runs, so letters typed since the offer count as the
      // player's.
      const CombinedBoards c = combineBoards(Board::of(game_), party);
      c.board.applyTo(game_);
      tell(ownGridCombinedLine(c.added, c.kept));
    };
  }
  return out;
}

}  // namespace quillet
