/*
 * Turns boards and own-grid records into JSON files, one for each puzzle key, and back. Board::of
 * copies a game's state and applyTo puts it back as one batch, while combineBoards merges two
 * boards without touching a game. OwnGrids::save stamps a record, writes it and then calls the
 * shared onChange hook; load takes the path back through readText, parseJson and the fromJson
 * functions. Reading is lenient within a board, where a bad square becomes blank and a bad mark 0,
 * whereas a file that yields no record at all is put aside.
 */
#include "game/model/own_grid_store.hpp"

#include <algorithm>
#include <system_error>

#include "game/model/game.hpp"
#include "platform/files.hpp"
#include "platform/json.hpp"
#include "platform/json_parse.hpp"
#include "platform/text.hpp"
#include "puzzle/answer_check.hpp"
#include "settings/settings.hpp"

namespace quillet {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxElapsed = 31'536'000;  // one year of seconds
constexpr std::size_t kMaxFileBytes = 16u << 20;

// Unsigned values are tested first because is_number_integer accepts them too, and large ones
// would not fit a long long. Anything above 2^62 becomes 2^62, which the callers then clamp or
// reject by range. A fraction, a text or null gives nothing.
std::optional<long long> integer(const Json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<unsigned long long>();
    return u > 1ull << 62 ? 1ll << 62 : static_cast<long long>(u);
  }
  if (v.is_number_integer()) return v.get<long long>();
  return std::nullopt;
}

// Indices outside the grid or on a square without a letter are dropped, so fill must be complete
// before this is called. With a fill of A, blank, B, the list 0, 1, 2, 2, 7 gives 0 and 2.
std::set<int> filledIndices(const Json& json, const char* key,
                            const std::vector<std::string>& fill) {
  std::set<int> out;
  auto it = json.find(key);
  if (it == json.end() || !it->is_array()) return out;
  for (const Json& v : *it) {
    auto n = integer(v);
    if (n && *n >= 0 && static_cast<std::size_t>(*n) < fill.size() &&
        !fill[static_cast<std::size_t>(*n)].empty()) {
      out.insert(static_cast<int>(*n));
    }
  }
  return out;
}

// The number 1 or the text "true" counts as false, just like a missing key.
bool exactlyTrue(const Json& json, const char* key) {
  auto it = json.find(key);
  return it != json.end() && it->is_boolean() && it->get<bool>();
}

Json indexArray(const std::set<int>& set) {
  Json out = Json::array();
  for (int i : set) out.push_back(i);
  return out;
}

// The key goes into the path unchanged, so callers must have passed it through validKey, which
// admits neither dots nor slashes.
fs::path fileOf(std::string_view key) {
  return OwnGrids::folder() / (std::string(key) + ".json");
}

}  // namespace

Board Board::of(const Game& game) {
  Board b;
  b.fill = game.fill();
  b.marks.reserve(game.marks().size());
  for (Mark m : game.marks()) b.marks.push_back(static_cast<int>(m));
  // Pencil and verified flags are taken only for squares with a letter, the same rule
  // filledIndices applies on reading.
  for (std::size_t i = 0; i < b.fill.size(); ++i) {
    if (b.fill[i].empty()) continue;
    if (game.pencil()[i]) b.pencil.insert(static_cast<int>(i));
    if (game.verified()[i]) b.verified.insert(static_cast<int>(i));
  }
  b.elapsed = game.elapsedSeconds();
  b.solved = game.solved();
  return b;
}

std::optional<Board> Board::fromJson(const Json& json, int cells) {
  if (!json.is_object() || cells < 0) return std::nullopt;
  auto fill = json.find("fill");
  // A fill of another length cannot be matched to this grid's squares, so the board is refused as
  // a whole; in one that fits, a bad entry blanks only its own square.
  if (fill == json.end() || !fill->is_array() || fill->size() != static_cast<std::size_t>(cells)) {
    return std::nullopt;
  }
  Board b;
  b.fill.reserve(fill->size());
  for (const Json& entry : *fill) {
    std::string text;
    if (entry.is_string()) {
      const auto& s = entry.get_ref<const std::string&>();
      if (text::utf16Length(s) <= 40) text = answer_check::squareText(s).value_or("");
    }
    b.fill.push_back(std::move(text));
  }
  // Marks count only as a complete list: one of the wrong length leaves them all at 0. Within a
  // complete list 7 becomes 2, and -1 or a text becomes 0.
  b.marks.assign(fill->size(), 0);
  if (auto marks = json.find("marks");
      marks != json.end() && marks->is_array() && marks->size() == fill->size()) {
    std::size_t i = 0;
    for (const Json& v : *marks) {
      auto n = integer(v);
      b.marks[i++] = n ? static_cast<int>(std::clamp<long long>(*n, 0, 2)) : 0;
    }
  }
  b.pencil = filledIndices(json, "pencil", b.fill);
  b.verified = filledIndices(json, "verified", b.fill);
  if (auto elapsed = json.find("elapsed"); elapsed != json.end()) {
    if (auto n = integer(*elapsed))
      b.elapsed = static_cast<int>(std::clamp<long long>(*n, 0, kMaxElapsed));
  }
  b.solved = exactlyTrue(json, "solved");
  return b;
}

Json Board::toJson() const {
  Json out = Json::object();
  out["fill"] = fill;
  out["marks"] = marks;
  out["pencil"] = indexArray(pencil);
  out["verified"] = indexArray(verified);
  out["elapsed"] = elapsed;
  out["solved"] = solved;
  return out;
}

void Board::applyTo(Game& game) const {
  // A board made for another grid size changes nothing, since its indices would not match the
  // game's squares.
  if (fill.size() != static_cast<std::size_t>(game.cellCount())) return;
  game.batch([&] {
    const bool wasSolved = game.solved();
    game.setSolved(solved);
    if (solved) game.stopTimer();
    std::vector<CellEdit> edits;
    edits.reserve(fill.size());
    for (int i = 0; i < game.cellCount(); ++i) {
      // Black and given squares get no edit, so the puzzle's own content stays. The others each
      // get one even where this board is blank, because the empty text is what takes away a letter
      // the game holds now.
      if (game.isBlack(i) || game.isGiven(i)) continue;
      const auto at = static_cast<std::size_t>(i);
      const Mark mark = fill[at].empty() || at >= marks.size()
                            ? Mark::none
                            : static_cast<Mark>(std::clamp(marks[at], 0, 2));
      edits.push_back(CellEdit{.i = i,
                               .v = fill[at],
                               .mark = mark,
                               .p = pencil.contains(i),
                               .ok = verified.contains(i)});
    }
    game.applyRemote(edits);
    game.setElapsedSeconds(elapsed);
    // The timer starts again only when the game goes from solved to unsolved, and after the
    // board's elapsed time is in place.
    if (wasSolved && !solved) game.startTimer();
  });
}

bool Board::hasLetters() const {
  return std::any_of(fill.begin(), fill.end(), [](const std::string& s) { return !s.empty(); });
}

int Board::filled() const {
  return static_cast<int>(
      std::count_if(fill.begin(), fill.end(), [](const std::string& s) { return !s.empty(); }));
}

// Merges theirs into a copy of mine, with mine winning each conflict. For mine A, blank, B, D and
// theirs A, C, E, blank, the result is A, C, B, D with added 1 and kept 1; the D is not counted,
// as theirs has nothing there.
CombinedBoards combineBoards(const Board& mine, const Board& theirs) {
  CombinedBoards result{0, mine, 0};
  Board& out = result.board;
  const std::size_t n = std::min(mine.fill.size(), theirs.fill.size());
  auto markAt = [](const Board& b, std::size_t i) {
    return i < b.marks.size() ? std::clamp(b.marks[i], 0, 2) : 0;
  };
  for (std::size_t i = 0; i < n; ++i) {
    const int cell = static_cast<int>(i);
    const std::string& theirText = theirs.fill[i];
    if (theirText.empty()) continue;
    if (mine.fill[i].empty()) {
      out.fill[i] = theirText;
      if (i < out.marks.size()) out.marks[i] = markAt(theirs, i);
      if (theirs.pencil.contains(cell)) out.pencil.insert(cell);
      if (theirs.verified.contains(cell)) out.verified.insert(cell);
      ++result.added;
    } else if (mine.fill[i] == theirText) {
      const int their = markAt(theirs, i);
      const int my = markAt(mine, i);
      // On equal letters the higher mark wins: 2 replaces 0 or 1, and 1 replaces only 0. A 2 from
      // theirs also takes the square out of pencil below.
      if (i < out.marks.size() && (their == 2 || (their == 1 && my == 0))) out.marks[i] = their;
      if (theirs.verified.contains(cell)) out.verified.insert(cell);
      if (their == 2) out.pencil.erase(cell);
    } else {
      ++result.kept;
    }
  }
  // The longer time is taken, not the sum: 300 and 420 seconds give 420. The result is unsolved
  // even if both boards were solved, so applyTo restarts the timer of a solved game.
  out.elapsed = std::max(mine.elapsed, theirs.elapsed);
  out.solved = false;
  return result;
}

Json OwnGridRecord::toJson() const {
  Json out = Json::object();
  out["version"] = 1;
  out["own"] = own ? own->toJson() : Json(nullptr);
  out["party"] = party ? party->toJson() : Json(nullptr);
  out["partyId"] = partyId ? Json(*partyId) : Json(nullptr);
  out["pending"] = pending;
  out["onOwn"] = onOwn;
  out["updated"] = local_time::isoText(updated);
  return out;
}

// Damage to one part does not lose the rest: an own or party board that is null or does not fit
// cells reads as absent, and an overlong partyId as no party. Only a non-object, or an updated
// that is neither text nor null, refuses the whole record.
std::optional<OwnGridRecord> OwnGridRecord::fromJson(const Json& json, int cells) {
  if (!json.is_object()) return std::nullopt;
  OwnGridRecord r;
  if (auto id = json.find("partyId"); id != json.end() && id->is_string() &&
                                      text::utf16Length(id->get_ref<const std::string&>()) <= 64) {
    r.partyId = id->get<std::string>();
  }
  if (auto own = json.find("own"); own != json.end()) r.own = Board::fromJson(*own, cells);
  if (auto party = json.find("party"); party != json.end())
    r.party = Board::fromJson(*party, cells);
  r.pending = exactlyTrue(json, "pending");
  r.onOwn = exactlyTrue(json, "onOwn");
  if (auto updated = json.find("updated"); updated != json.end() && !updated->is_null()) {
    if (!updated->is_string()) return std::nullopt;
    // Text that parseIso cannot read leaves updated at its initial value and the record still
    // counts.
    if (auto t = local_time::parseIso(updated->get_ref<const std::string&>())) r.updated = *t;
  }
  return r;
}

// One hook for the whole process, created on first use; the reference lets a caller assign it.
std::function<void()>& OwnGrids::onChange() {
  static std::function<void()> hook;
  return hook;
}

fs::path OwnGrids::folder() {
  return Settings::progressFolder() / "own";
}

std::optional<std::string> OwnGrids::readText(std::string_view key) {
  if (!local_time::validKey(key)) return std::nullopt;
  auto text = files::readText(fileOf(key), kMaxFileBytes);
  if (!text || !text::isValidUtf8(*text)) return std::nullopt;
  return text;
}

void OwnGrids::writeText(std::string_view key, const std::optional<std::string>& text) {
  if (!local_time::validKey(key)) return;
  const fs::path path = fileOf(key);
  Settings::guardTestWrite(path);
  // No text means delete. A file already gone is no error to fs::remove, so only a real failure
  // throws.
  if (!text) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) throw std::system_error(ec, "cannot delete " + path.string());
    return;
  }
  fs::create_directories(path.parent_path());
  files::writeAtomic(path, *text);
}

// The caller's record gets the new time as well. The hook runs last, so a listener that reads the
// store finds the new text, and a write that throws skips it.
void OwnGrids::save(std::string_view key, OwnGridRecord& record) {
  record.updated = std::chrono::system_clock::now();
  writeText(key, record.toJson().dump());
  if (auto& hook = onChange()) hook();
}

std::optional<OwnGridRecord> OwnGrids::load(std::string_view key, int cells) {
  if (!local_time::validKey(key)) return std::nullopt;
  const fs::path path = fileOf(key);
  std::error_code ec;
  // A missing file is the ordinary case of no record and must return before the damage handling
  // below.
  if (!fs::exists(path, ec)) return std::nullopt;
  std::optional<OwnGridRecord> record;
  if (auto text = readText(key)) {
    if (auto json = parseJson(*text, 16)) record = OwnGridRecord::fromJson(*json, cells);
  }
  if (!record) {
    // A damaged record moves aside: it reads as none from now on, and the next save
    // cannot replace what may still be recovered from it by hand.
    try {
      Settings::guardTestWrite(path);
      // The remove is reached only if keepAside did not throw; after an exception the file stays
      // in place and the caller still gets no record.
      files::keepAside(path, "unread");
      fs::remove(path, ec);
    } catch (const std::exception&) {
    }
  }
  return record;
}

void OwnGrids::clear(std::string_view key) {
  // With no readable text there is nothing to delete, and the hook is not called for a change that
  // did not happen.
  if (!readText(key)) return;
  writeText(key, std::nullopt);
  if (auto& hook = onChange()) hook();
}

std::map<std::string, std::string> OwnGrids::readAll() {
  std::map<std::string, std::string> out;
  std::error_code ec;
  if (!fs::is_directory(folder(), ec)) return out;
  for (const auto& entry : fs::directory_iterator(folder(), ec)) {
    const fs::path& p = entry.path();
    if (p.extension() != ".json" || !entry.is_regular_file(ec)) continue;
    // Texts are handed over unparsed, under the file name without its extension; a file that gives
    // no text is left out.
    if (auto text = files::readText(p, kMaxFileBytes)) out[p.stem().string()] = std::move(*text);
  }
  return out;
}

}  // namespace quillet
