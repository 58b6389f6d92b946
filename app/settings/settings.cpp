// The settings model: defaults, the typing accessors, the small operations, and how
// each key is written and read back.

#include "settings/settings.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include "l10n/l10n.hpp"
#include "party/names.hpp"
#include "platform/env.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/puzzle_language.hpp"

namespace quillet {

namespace {

using text::utf16Length;

std::string trim(std::string_view s) {
  return std::string(puz::trimText(s));
}

// ---- The two forms a settings object is read from: nlohmann's tree (the salvaged
// text of a damaged file, and callers that hold a Json) and json_in's document (a
// whole file). Each view is one value, or nothing for a missing member. ----

class TreeView {
 public:
  // A null pointer stands for a missing member. The other accessors dereference it, so `present()`
  // has to be checked before any of them is used.
  TreeView() = default;
  explicit TreeView(const Json* v) : v_(v) {}

  bool present() const { return v_ != nullptr; }
  bool isNull() const { return v_->is_null(); }
  bool isBool() const { return v_->is_boolean(); }
  bool boolean() const { return v_->get<bool>(); }
  bool isString() const { return v_->is_string(); }
  // The view points into the tree's own string, so it is good only while the tree lives and
  // unchanged. The value must be a string; callers ask `isString()` first.
  std::string_view str() const { return v_->get_ref<const std::string&>(); }
  bool isInt() const { return v_->is_number_integer(); }
  std::int64_t integer() const { return v_->get<std::int64_t>(); }
  bool isNumber() const { return v_->is_number(); }
  double number() const { return v_->get<double>(); }
  bool isArray() const { return v_->is_array(); }
  bool isObject() const { return v_->is_object(); }
  std::size_t size() const { return v_->size(); }

  // A missing key gives a view that is not present, whereas a key holding null gives a present
  // view whose `isNull()` is true. The readers below treat the two differently in places.
  TreeView find(const char* key) const {
    auto it = v_->find(key);
    return it == v_->end() ? TreeView() : TreeView(&*it);
  }
  // The callback returns false to stop early, which is how the count limits below end a long list.
  template <typename F>
  void eachElement(F each) const {
    for (const auto& e : *v_) {
      if (!each(TreeView(&e))) return;
    }
  }
  template <typename F>
  void eachMember(F each) const {
    for (const auto& [k, v] : v_->get_ref<const Json::object_t&>())
      each(std::string_view(k), TreeView(&v));
  }
  // Calls `use` with the value as nlohmann's tree.
  template <typename F>
  auto withTree(F use) const {
    // Hands over the existing tree without a copy.
    return use(*v_);
  }

 private:
  const Json* v_ = nullptr;
};

// Thrown where a number of the document could read otherwise than nlohmann reads it:
// "-0" (an integer there, a double here) and integers beyond the signed 64-bit range
// (unsigned there). The text is then read the other way.
struct AmbiguousNumber {};

// Has the same members as TreeView, so that Reader and Settings::read are written once for both
// forms. The two must answer alike for the same text; where a number might not, this view throws
// instead of answering.
class DocumentView {
 public:
  DocumentView() = default;
  explicit DocumentView(JsonValue v) : v_(v), present_(true) {}

  bool present() const { return present_; }
  bool isNull() const { return v_.isNull(); }
  bool isBool() const { return v_.isBool(); }
  bool boolean() const { return v_.isTrue(); }
  bool isString() const { return v_.isString(); }
  std::string_view str() const { return v_.str(); }
  // The check sits in the type questions because callers ask them before they fetch a number. A
  // number under a key that is not looked at is not checked.
  bool isInt() const { return check(v_).isInt(); }
  std::int64_t integer() const { return v_.asInt(); }
  bool isNumber() const { return check(v_).isNumber(); }
  double number() const { return v_.asDouble(); }
  bool isArray() const { return v_.isArray(); }
  bool isObject() const { return v_.isObject(); }
  std::size_t size() const { return v_.size(); }

  DocumentView find(const char* key) const {
    return v_.has(key) ? DocumentView(v_[key]) : DocumentView();
  }
  template <typename F>
  void eachElement(F each) const {
    for (std::size_t i = 0, n = v_.size(); i < n; ++i) {
      if (!each(DocumentView(v_.at(i)))) return;
    }
  }
  template <typename F>
  void eachMember(F each) const {
    for (std::size_t i = 0, n = v_.size(); i < n; ++i)
      each(v_.nameAt(i), DocumentView(v_.valueAt(i)));
  }
  template <typename F>
  auto withTree(F use) const {
    // Builds a temporary tree for this call, so what `use` returns must not refer into it. Only
    // the keymap, the assist rules and the party are read this way, which keeps the conversion to
    // those parts.
    return use(tree(v_));
  }

 private:
  static const JsonValue& check(const JsonValue& v) {
    // Integers pass at once. Of the rest, a negative zero throws, and so does a whole value from
    // 2^63 up to but not including 2^64: 9223372036854775808 is an unsigned integer in the tree
    // but not an integer here. 2.5 and 1e20 pass, being doubles in both.
    if (v.isNumber() && !v.isInt()) {
      const double d = v.asDouble();
      if ((d == 0 && std::signbit(d)) ||
          (std::fabs(d) >= 0x1p63 && std::fabs(d) < 0x1p64 && std::floor(d) == d))
        throw AmbiguousNumber{};
    }
    return v;
  }
  // The value as nlohmann's parser would have built it: a non-negative integer unsigned.
  static Json tree(const JsonValue& v) {
    if (v.isObject()) {
      Json out = Json::object();
      // Members are appended to the object's own container, which keeps the document's order and
      // avoids a key lookup for each one.
      auto& members = out.get_ref<Json::object_t&>();
      for (std::size_t i = 0, n = v.size(); i < n; ++i)
        members.emplace_back(std::string(v.nameAt(i)), tree(v.valueAt(i)));
      return out;
    }
    if (v.isArray()) {
      Json out = Json::array();
      for (std::size_t i = 0, n = v.size(); i < n; ++i) out.push_back(tree(v.at(i)));
      return out;
    }
    if (v.isString()) return Json(std::string(v.str()));
    if (v.isBool()) return Json(v.isTrue());
    // Checked at any depth, so one ambiguous number inside the keymap, say, gives up the reading
    // of the whole document.
    if (check(v).isInt()) {
      const std::int64_t i = v.asInt();
      return i < 0 ? Json(i) : Json(static_cast<std::uint64_t>(i));
    }
    if (v.isNumber()) return Json(v.asDouble());
    return Json(nullptr);
  }

  JsonValue v_;
  bool present_ = false;
};

// Trims first, then counts "Player" and the account name from USERNAME as no name at all: " Player
// " is stored as an empty text.
std::string chosenName(std::string_view stored) {
  std::string name = trim(stored);
  if (name == "Player") return "";
  if (auto user = env("USERNAME"); user && *user == name) return "";
  return name;
}

// ---- Reading helpers. Each reads one key and reports whether the value had the
// right type; a missing key or null counts as right and leaves the default. ----

template <typename View>
class Reader {
 public:
  // `object` must be an object; Settings::read makes sure of that before it builds a Reader.
  explicit Reader(View object) : object_(object) {}

  // The value of `key`; not present when it is missing.
  View find(const char* key) const { return object_.find(key); }
  // The value when present and not null.
  View value(const char* key) const {
    // Folds null into missing, for keys where the two mean the same. `find` keeps them apart.
    View v = find(key);
    return v.present() && !v.isNull() ? v : View();
  }
  // Strict: a missing key, null, 1 or the text "true" all give false.
  bool exactlyTrue(const char* key) const {
    View v = find(key);
    return v.present() && v.isBool() && v.boolean();
  }

  // Three outcomes: missing or null takes the fallback, a bool takes its value, and another type
  // leaves the field as it was. The shorter overload passes the field's current value as the
  // fallback, so there a missing key changes nothing.
  void boolean(const char* key, bool& field, bool fallback) const {
    View v = find(key);
    if (!v.present() || v.isNull()) {
      field = fallback;
    } else if (v.isBool()) {
      field = v.boolean();
    }
  }
  void boolean(const char* key, bool& field) const { boolean(key, field, field); }

  void text(const char* key, std::string& field) const {
    if (View v = value(key); v.present() && v.isString()) field = v.str();
  }
  void optionalText(const char* key, std::optional<std::string>& field) const {
    if (View v = value(key); v.present() && v.isString()) field = std::string(v.str());
  }
  void optionalInt(const char* key, std::optional<std::int64_t>& field) const {
    if (View v = value(key); v.present() && v.isInt()) field = v.integer();
  }
  // The string elements of an array (null or missing: none).
  template <typename F>
  void strings(const char* key, F each) const {
    View v = value(key);
    if (!v.present() || !v.isArray()) return;
    // An element that is not a string answers true, so it is skipped without ending the list; only
    // `each` can end it.
    v.eachElement([&](View e) { return !e.isString() || each(e.str()); });
  }
  void limitedSet(const char* key, InsertionOrderedSet& set, std::size_t maxLength,
                  std::size_t maxCount) const {
    // Reserves for the smaller of the two counts, so an overlong list in the file does not claim
    // memory for entries that will not be taken.
    if (View v = value(key); v.present() && v.isArray()) set.reserve(std::min(v.size(), maxCount));
    std::size_t taken = 0;
    strings(key, [&](std::string_view s) {
      // Lengths are in UTF-16 units, so a character outside the basic plane counts as two. A text
      // that is too long is skipped without using up the limit.
      if (utf16Length(s) > maxLength) return true;
      set.insert(std::string(s));
      // Counts accepted texts, repeats included, and stops right after the last one allowed: with
      // a limit of 200, the 200th gives 200 < 200, which is false.
      return ++taken < maxCount;
    });
  }
  template <typename T>
  void oneOf(const char* key, T& field, std::initializer_list<T> allowed, T fallback) const {
    // Set first, so a missing key, a wrong type and a value that is not listed all end at the
    // fallback.
    field = fallback;
    View v = value(key);
    if (!v.present()) return;
    for (const T& a : allowed) {
      if constexpr (std::is_same_v<T, std::string>) {
        if (v.isString() && v.str() == a) field = a;
      } else {
        // Compared as doubles, so 5.0 matches 5. What is stored is the listed value, not the one
        // read.
        if (v.isNumber() && v.number() == static_cast<double>(a)) field = a;
      }
    }
  }

 private:
  View object_;
};

// Accepts a view of any type, null included, and gives an empty list unless it is an array. Empty,
// overlong and repeated texts are dropped; the others keep their order.
template <typename View>
std::vector<std::string> favoritesOf(View value, std::size_t maxLength) {
  std::vector<std::string> out;
  if (!value.isArray()) return out;
  InsertionOrderedSet seen;
  value.eachElement([&](View e) {
    if (!e.isString()) return true;
    const std::string_view s = e.str();
    if (s.empty() || utf16Length(s) > maxLength) return true;
    std::string kept(s);
    if (seen.insert(kept)) out.push_back(std::move(kept));
    // Ends the reading once 2000 are kept, the same cap the two toggle methods apply, so a list
    // built with them is read back in full.
    return out.size() < 2000;
  });
  return out;
}

// A JSON object of a sorted map's entries, in its order. Appended one by one: setting
// members by key would look each key up among those before it.
template <typename Map>
Json objectOf(const Map& map) {
  Json out = Json::object();
  // Appending does not look for an equal key, so the map's keys must already be unique.
  auto& members = out.get_ref<Json::object_t&>();
  members.reserve(map.size());
  for (const auto& [k, v] : map) members.emplace_back(k, Json(v));
  return out;
}

// The saved party membership with only the members of its known shape: the texts
// "partyId", "code", "team", "id", "secret" and "resume", the bools "online" and "host",
// the integer "seen", the object "state" (a host's party state), and "peers", the first
// 16 elements of a list, each kept when it is an object with a text "address" and an
// integer "port" (nothing else of it). A member of another type, and any other key, is
// left out and `whole` turns false. Whether the membership can be used is decided where
// it is read.
Json membershipShape(const Json& stored, bool& whole) {
  Json out = Json::object();
  // `is` points to one of Json's type tests, so one helper covers every kind of member. A missing
  // key is fine, but null counts as a wrong type here, unlike in Reader.
  auto keep = [&](const char* key, bool (Json::*is)() const noexcept) {
    auto it = stored.find(key);
    if (it == stored.end()) return;
    if (((*it).*is)()) {
      out[key] = *it;
    } else {
      whole = false;
    }
  };
  keep("partyId", &Json::is_string);
  keep("online", &Json::is_boolean);
  keep("host", &Json::is_boolean);
  keep("code", &Json::is_string);
  keep("team", &Json::is_string);
  keep("id", &Json::is_string);
  keep("secret", &Json::is_string);
  keep("resume", &Json::is_string);
  keep("state", &Json::is_object);
  if (auto it = stored.find("peers"); it != stored.end()) {
    if (!it->is_array()) whole = false;
    Json peers = Json::array();
    std::size_t index = 0;
    for (const auto& peer : it->is_array() ? *it : Json::array()) {
      // Elements 0 to 15 are looked at, and a 17th ends the loop and marks the outcome as
      // incomplete. A rejected element uses up one of the 16 places too.
      if (index++ == 16) {
        whole = false;
        break;
      }
      // For an element that is not an object both iterators become `end()`, so the test below
      // rejects it before anything is dereferenced.
      auto address = peer.is_object() ? peer.find("address") : peer.end();
      auto port = peer.is_object() ? peer.find("port") : peer.end();
      if (address == peer.end() || !address->is_string() || port == peer.end() ||
          !port->is_number_integer()) {
        whole = false;
        continue;
      }
      // A peer with further members is still kept, but only with its address and port, and that
      // loss is reported.
      if (peer.size() != 2) whole = false;
      peers.push_back(Json{{"address", *address}, {"port", *port}});
    }
    // A list whose peers were all rejected is still written, as an empty one; a value that is not
    // a list is left out.
    if (it->is_array()) out["peers"] = std::move(peers);
  }
  keep("seen", &Json::is_number_integer);
  // Catches the keys no call above asked about: with "partyId", "code" and one unknown key stored,
  // 2 members stand against 3.
  if (out.size() != stored.size()) whole = false;
  return out;
}

}  // namespace

// ---- Construction and small operations ----

Settings::Settings() {
  // Seeded once and shared by all Settings objects. Reading also starts from a constructed object,
  // so a file without a colour or team name keeps the random ones drawn here.
  static std::mt19937 random{std::random_device{}()};
  playerColor = std::uniform_int_distribution<int>(0, 7)(random);
  teamName = names::randomTeamName(random);
}

Settings::~Settings() = default;

// Besides being offered, these ids are what a stored layout is checked against: take one out, and
// files that name it are read as "auto".
const std::vector<std::string_view>& Settings::keyboardLayouts() {
  static const std::vector<std::string_view> ids{"auto",    "qwerty",  "azerty",    "qwertz",
                                                 "dvorak",  "colemak", "spanish",   "portuguese",
                                                 "russian", "swedish", "norwegian", "danish"};
  return ids;
}

// Reading drops hidden-statistic ids that are not in this list.
const std::vector<std::string_view>& Settings::statIds() {
  static const std::vector<std::string_view> ids{"streaks", "atRisk",       "times", "clean",
                                                 "counts",  "weekdayTimes", "trend", "heatmap"};
  return ids;
}

// Like the pairs that follow, this has no field of its own: it is a yes-or-no view of the keymap,
// so a change made to the keymap directly shows here as well.
bool Settings::skipFilled() const {
  return keymap.behavior.typeAdvance == TypeAdvance::nextEmptyInWord;
}
void Settings::setSkipFilled(bool on) {
  // Setting the value it already has must not touch the keymap, which can hold more than two
  // values: when the behavior is neither of these two, switching off leaves it alone.
  if (on == skipFilled()) return;
  keymap.behavior.typeAdvance = on ? TypeAdvance::nextEmptyInWord : TypeAdvance::nextCell;
}

bool Settings::spaceClears() const {
  return keymap.plainKey(keys::space) == KeyAction::eraseAdvance;
}
void Settings::setSpaceClears(bool on) {
  // With the space key bound to some other action, `spaceClears()` is already false, so switching
  // off keeps that binding and does not replace it with the direction toggle.
  if (on == spaceClears()) return;
  keymap.setPlainKey(keys::space, on ? KeyAction::eraseAdvance : KeyAction::dirToggle);
}

bool Settings::jumpAtWordEnd() const {
  auto w = keymap.behavior.wordEnd;
  return w == WordEnd::nextClue || w == WordEnd::nextEmptyClue;
}
void Settings::setJumpAtWordEnd(bool on) {
  // Both jumping modes count as on, so switching on while the mode is nextEmptyClue keeps it and
  // does not fall back to nextClue.
  if (on == jumpAtWordEnd()) return;
  keymap.behavior.wordEnd = on ? WordEnd::nextClue : WordEnd::stay;
}

bool Settings::backspaceAcrossWords() const {
  return keymap.behavior.backspaceCrossWord;
}
void Settings::setBackspaceAcrossWords(bool on) {
  keymap.behavior.backspaceCrossWord = on;
}

bool Settings::arrowsMoveAtOnce() const {
  return keymap.behavior.perpendicularArrow == PerpendicularArrow::moveAndTurn;
}
void Settings::setArrowsMoveAtOnce(bool on) {
  if (on == arrowsMoveAtOnce()) return;
  keymap.behavior.perpendicularArrow =
      on ? PerpendicularArrow::moveAndTurn : PerpendicularArrow::turnOnly;
}

bool Settings::skipFinishedClues() const {
  return keymap.behavior.clueSkipFilled;
}
void Settings::setSkipFinishedClues(bool on) {
  // The getter looks at `clueSkipFilled` alone. When that already agrees, `skipCompletedWords`
  // also stays as the keymap has it; otherwise both are set together.
  if (on == skipFinishedClues()) return;
  keymap.behavior.skipCompletedWords = on;
  keymap.behavior.clueSkipFilled = on;
}

bool Settings::clueToFirstBlank() const {
  return keymap.behavior.clueTarget == ClueTarget::firstEmpty;
}
void Settings::setClueToFirstBlank(bool on) {
  if (on == clueToFirstBlank()) return;
  keymap.behavior.clueTarget = on ? ClueTarget::firstEmpty : ClueTarget::firstCell;
}

bool Settings::backspaceSparesCrossing() const {
  return keymap.behavior.spareCrossing;
}
void Settings::setBackspaceSparesCrossing(bool on) {
  keymap.behavior.spareCrossing = on;
}

// Derived from the assist rules and without a setter here: to change it, change
// `assistRules.checking`.
bool Settings::autocheck() const {
  return assistRules.checking == CheckMode::grid;
}

bool Settings::statShown(std::string_view id) const {
  // The set names the hidden statistics, so an id it does not hold is shown as long as the main
  // switch is on.
  return statsOn && !statsOff.contains(std::string(id));
}

void Settings::toggleFavoritePuzzle(const std::string& key) {
  // `erase` tells whether the key was there, so one call both tests and removes. At 2000 entries
  // an addition is silently ignored, while removal still works.
  if (favoritePuzzles.erase(key)) return;
  if (favoritePuzzles.size() < 2000) favoritePuzzles.insert(key);
}

bool Settings::isFavoriteFeed(std::string_view id) const {
  return std::find(favoriteFeeds.begin(), favoriteFeeds.end(), id) != favoriteFeeds.end();
}

void Settings::toggleFavoriteFeed(const std::string& id) {
  auto it = std::find(favoriteFeeds.begin(), favoriteFeeds.end(), id);
  if (it != favoriteFeeds.end()) {
    favoriteFeeds.erase(it);
  } else if (favoriteFeeds.size() < 2000) {
    favoriteFeeds.push_back(id);
  }
}

void Settings::chooseFullScreen(bool on) {
  fullScreen = on;
  // Records that the user decided. Reading takes up a stored "fullScreen" only when it was chosen,
  // or is true.
  fullScreenChosen = true;
}

bool Settings::keyboardHidesOnMoveOn(double width) const {
  // Without a choice the width decides: 599 hides the keyboard, 600 does not.
  return keyboardHidesOnMoveChoice.value_or(width < 600);
}

AppScheme Settings::colorScheme() const {
  return AppScheme::from(colorTheme, customColorStart, customColorEnd);
}

std::vector<std::string> Settings::favoritesFrom(const Json& value, std::size_t maxLength) {
  return favoritesOf(TreeView(&value), maxLength);
}

// ---- Writing ----

Json Settings::toJson() const {
  auto list = [](const auto& items) {
    Json a = Json::array();
    for (const auto& s : items) a.push_back(s);
    return a;
  };
  Json j = Json::object();
  j["version"] = 2;
  // An unset value is written as null here, while other optional keys are left out. Reading treats
  // both as unset.
  j["libraryPath"] = libraryPath ? Json(*libraryPath) : Json(nullptr);
  j["suggestion"] = suggestion ? Json(*suggestion) : Json(nullptr);
  j["hideCompleted"] = hideCompleted;
  j["librarySort"] = std::string(library_sort::name(librarySort));
  // Reading takes up "librarySort" only when this key is exactly true; without this line the saved
  // order would be ignored.
  j["feedView"] = true;
  j["collapsedFeeds"] = list(collapsedFeeds);
  j["datedListFeeds"] = list(datedListFeeds);
  if (!favoriteFeeds.empty()) j["favoriteFeeds"] = list(favoriteFeeds);
  if (!favoritePuzzles.empty()) j["favoritePuzzles"] = list(favoritePuzzles);
  j["solvedHere"] = list(solvedHere);
  j["playerName"] = playerName;
  j["playerColor"] = playerColor;
  // The typing switches are written beside the keymap they come from. When the file is read, a
  // stored keymap object overrides them, so they count only where it is missing.
  j["skipFilled"] = skipFilled();
  j["showTimer"] = showTimer;
  j["spaceClears"] = spaceClears();
  j["jumpAtWordEnd"] = jumpAtWordEnd();
  j["backspaceAcrossWords"] = backspaceAcrossWords();
  j["arrowsMoveAtOnce"] = arrowsMoveAtOnce();
  j["skipFinishedClues"] = skipFinishedClues();
  j["clueToFirstBlank"] = clueToFirstBlank();
  j["keymap"] = keymap.toJson();
  j["handwriting"] = handwriting;
  j["handwritingTutorialSeen"] = handwritingTutorialSeen;
  if (onScreenKeyboardChoice) j["onScreenKeyboardChoice"] = *onScreenKeyboardChoice;
  j["cluePanel"] = cluePanel;
  j["newPuzzleNotifications"] = newPuzzleNotifications;
  {
    // Only the last 500 are written: of 620, the first 120 are skipped. The list in memory is not
    // shortened.
    std::size_t skip = notesSeen.size() > 500 ? notesSeen.size() - 500 : 0;
    j["notesSeen"] = list(std::vector<std::string>(
        notesSeen.begin() + static_cast<std::ptrdiff_t>(skip), notesSeen.end()));
  }
  j["sidewaysLayout"] = sidewaysLayout;
  j["clueLayout"] = clueLayout;
  j["backspaceSparesCrossing"] = backspaceSparesCrossing();
  j["wordBreaks"] = wordBreaks;
  j["fullScreen"] = fullScreen;
  if (fullScreenChosen) j["fullScreenChosen"] = true;
  j["gridSize"] = gridSize;
  j["squareSize"] = squareSize;
  j["showHintCount"] = showHintCount;
  j["keyVibrate"] = keyVibrate;
  j["compactKeys"] = compactKeys;
  // Null is written when there is no choice, and its presence keeps reading from turning to the
  // older "keyboardHidesOnMove" key.
  j["keyboardHidesOnMoveChoice"] =
      keyboardHidesOnMoveChoice ? Json(*keyboardHidesOnMoveChoice) : Json(nullptr);
  j["compactClueBar"] = compactClueBar;
  j["clueBarArrows"] = clueBarArrows;
  j["assistOneMenu"] = assistOneMenu;
  j["howToPlayInTopBar"] = howToPlayInTopBar;
  j["clueSwipeHintSeen"] = clueSwipeHintSeen;
  j["keyboardLayout"] = keyboardLayout;
  // Reading turns "qwerty" without this marker into "auto", so the marker lets a chosen "qwerty"
  // survive saving and loading.
  j["keyboardLayoutChosen"] = true;
  j["streamerMode"] = streamerMode;
  j["sourcesOffered"] = sourcesOffered;
  j["themeMode"] = themeMode;
  j["language"] = language;
  j["colorTheme"] = colorTheme;
  if (customColorStart) j["customColorStart"] = *customColorStart;
  if (customColorEnd) j["customColorEnd"] = *customColorEnd;
  j["showOtherNames"] = showOtherNames;
  j["headerSupportButton"] = headerSupportButton;
  j["floatingSupportButton"] = floatingSupportButton;
  j["assistsEnabled"] = assistsEnabled;
  j["autocheck"] = autocheck();
  j["assistRules"] = assistRules.toJson();
  j["hostMode"] = hostMode;
  if (party) j["party"] = *party;
  j["requireCode"] = requireCode;
  j["teamName"] = teamName;
  j["soundEffects"] = soundEffects;
  j["music"] = music;
  j["shareRatings"] = shareRatings;
  j["unofficialFeeds"] = unofficialFeeds;
  j["castView"] = castView;
  j["castViewChosen"] = castViewChosen;
  if (screenChoice) j["screenChoice"] = *screenChoice;
  j["screenOffMinutes"] = screenOffMinutes;
  j["answersUnderClues"] = answersUnderClues;
  j["tvAnswers"] = tvAnswers;
  if (whatsNewSeen) j["whatsNewSeen"] = *whatsNewSeen;
  j["statsOn"] = statsOn;
  j["statsOff"] = list(statsOff);  // std::set: sorted by string order
  j["completed"] = objectOf(completed);
  j["ratings"] = objectOf(ratings);
  j["puzzleLanguages"] = objectOf(puzzleLanguages);
  return j;
}

// ---- Reading, in the order the keys depend on each other ----

template <typename View>
std::shared_ptr<Settings> Settings::read(View object) {
  auto s = std::make_shared<Settings>();
  // Anything but an object gives the plain defaults, and returns before `fresh` is cleared at the
  // end.
  if (!object.isObject()) return s;
  Reader<View> r(object);

  r.optionalText("libraryPath", s->libraryPath);
  r.optionalText("suggestion", s->suggestion);
  // The maps are written in key order, which keeps reading them linear; a file in another
  // order is sorted once.
  if (View v = r.value("completed"); v.present() && v.isObject()) {
    s->completed.reserve(v.size());
    v.eachMember([&](std::string_view k, View day) {
      // A wrong entry is dropped by itself and the rest of the map is kept; the two maps below do
      // the same.
      if (day.isString()) s->completed.append(k, day.str());
    });
    s->completed.settle();
  }
  if (View v = r.value("ratings"); v.present() && v.isObject()) {
    s->ratings.reserve(v.size());
    v.eachMember([&](std::string_view k, View stars) {
      if (stars.isInt()) s->ratings.append(k, stars.integer());
    });
    s->ratings.settle();
  }
  if (View v = r.value("puzzleLanguages"); v.present() && v.isObject()) {
    v.eachMember([&](std::string_view k, View lang) {
      if (!lang.isString()) return;
      const std::string_view text = lang.str();
      // Only valid choices enter the map, "unknown" among them, which later overrules a language
      // the puzzle declares.
      if (puzzle_language::isPuzzleLanguageChoice(text)) {
        s->puzzleLanguages.append(k, text);
      }
    });
    s->puzzleLanguages.settle();
  }
  r.boolean("hideCompleted", s->hideCompleted);
  if (r.exactlyTrue("feedView")) {
    View sort = r.find("librarySort");
    // With "feedView" true, a missing or null order means created, while a value of another type
    // leaves the default order. Without "feedView" the stored order is not looked at.
    if (!sort.present() || sort.isNull()) {
      s->librarySort = LibrarySort::created;
    } else if (sort.isString()) {
      s->librarySort = library_sort::parse(sort.str());
    }
  }
  r.limitedSet("collapsedFeeds", s->collapsedFeeds, 64, 200);
  r.limitedSet("datedListFeeds", s->datedListFeeds, 64, 200);
  if (View v = r.find("favoriteFeeds"); v.present()) s->favoriteFeeds = favoritesOf(v, 64);
  if (View v = r.find("favoritePuzzles"); v.present()) {
    for (auto& f : favoritesOf(v, 400)) s->favoritePuzzles.insert(f);
  }
  r.limitedSet("solvedHere", s->solvedHere, 400, 100000);
  {
    View v = r.find("playerName");
    if (!v.present() || v.isNull()) {
      s->playerName = chosenName({});
    } else if (v.isString()) {
      s->playerName = chosenName(v.str());
    }
  }
  // A missing or non-integer value keeps the random colour from the constructor.
  if (View v = r.value("playerColor"); v.present() && v.isInt()) s->playerColor = v.integer();

  // The loose typing keys write into the default keymap; a stored keymap replaces it.
  auto typing = [&](const char* key, bool fallback, void (Settings::*setter)(bool)) {
    View v = r.find(key);
    if (!v.present() || v.isNull()) {
      (s.get()->*setter)(fallback);
    } else if (v.isBool()) {
      (s.get()->*setter)(v.boolean());
    }
  };
  typing("skipFilled", true, &Settings::setSkipFilled);
  r.boolean("showTimer", s->showTimer);
  typing("spaceClears", false, &Settings::setSpaceClears);
  typing("jumpAtWordEnd", false, &Settings::setJumpAtWordEnd);
  typing("backspaceAcrossWords", false, &Settings::setBackspaceAcrossWords);
  typing("arrowsMoveAtOnce", false, &Settings::setArrowsMoveAtOnce);
  // The fallback is the "skipFilled" setting, so that key must be read first: a file with
  // "skipFilled" false and no "skipFinishedClues" gets false for both.
  typing("skipFinishedClues", s->skipFilled(), &Settings::setSkipFinishedClues);
  typing("clueToFirstBlank", true, &Settings::setClueToFirstBlank);
  r.boolean("handwriting", s->handwriting);
  r.boolean("handwritingTutorialSeen", s->handwritingTutorialSeen);
  if (View v = r.value("onScreenKeyboardChoice"); v.present() && v.isBool()) {
    s->onScreenKeyboardChoice = v.boolean();
  }
  r.boolean("cluePanel", s->cluePanel);
  r.boolean("newPuzzleNotifications", s->newPuzzleNotifications);
  r.strings("notesSeen", [&](std::string_view key) {
    s->notesSeen.emplace_back(key);
    return true;
  });
  r.template oneOf<std::string>("sidewaysLayout", s->sidewaysLayout, {"auto", "beside", "stacked"},
                                "auto");
  s->clueLayout = "tabs";
  if (View v = r.value("clueLayout"); v.present() && v.isString() && v.str() == "both")
    s->clueLayout = "both";
  typing("backspaceSparesCrossing", false, &Settings::setBackspaceSparesCrossing);
  // Replaces the keymap as a whole, so it has to come after the last `typing` call; a later one
  // would alter the stored keymap.
  if (View v = r.value("keymap"); v.present() && v.isObject())
    s->keymap = v.withTree([](const Json& j) { return Keymap::fromJson(j); });
  r.boolean("wordBreaks", s->wordBreaks);
  // "fullScreen" true counts as a choice even without its marker. {"fullScreen": true} sets both
  // fields; {"fullScreenChosen": true} alone sets the marker and leaves full screen off.
  s->fullScreenChosen = r.exactlyTrue("fullScreenChosen") || r.exactlyTrue("fullScreen");
  s->fullScreen = false;
  if (s->fullScreenChosen) r.boolean("fullScreen", s->fullScreen, false);
  if (View v = r.value("gridSize"); v.present() && v.isNumber()) {
    // Out-of-range numbers are pulled to the nearest end: 1.7 becomes 1.0, while 0.4 stays.
    s->gridSize = std::clamp(v.number(), 0.0, 1.0);
  }
  r.template oneOf<std::string>("squareSize", s->squareSize, {"smaller", "default", "larger"},
                                "default");
  r.boolean("showHintCount", s->showHintCount);
  r.boolean("keyVibrate", s->keyVibrate);
  r.boolean("compactKeys", s->compactKeys);
  // Uses `find`, not `value`, because a null here is an answer: no choice was made. Only when the
  // key is absent is the older one asked, and of that only false is taken over; true leaves the
  // decision to the window's width.
  if (View v = r.find("keyboardHidesOnMoveChoice"); v.present()) {
    if (v.isBool()) s->keyboardHidesOnMoveChoice = v.boolean();
  } else if (View legacy = r.find("keyboardHidesOnMove");
             legacy.present() && legacy.isBool() && !legacy.boolean()) {
    s->keyboardHidesOnMoveChoice = false;
  }
  r.boolean("compactClueBar", s->compactClueBar);
  r.boolean("clueBarArrows", s->clueBarArrows);
  r.boolean("assistOneMenu", s->assistOneMenu);
  r.boolean("howToPlayInTopBar", s->howToPlayInTopBar);
  s->clueSwipeHintSeen = r.exactlyTrue("clueSwipeHintSeen");
  s->keyboardLayout = "auto";
  if (View v = r.value("keyboardLayout"); v.present() && v.isString()) {
    const std::string_view id = v.str();
    const auto& ids = keyboardLayouts();
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) s->keyboardLayout = id;
  }
  if (!r.exactlyTrue("keyboardLayoutChosen") && s->keyboardLayout == "qwerty")
    s->keyboardLayout = "auto";
  r.boolean("streamerMode", s->streamerMode);
  r.boolean("sourcesOffered", s->sourcesOffered);
  r.text("themeMode", s->themeMode);
  if (View v = r.value("language"); v.present() && v.isString() && L10n::isLanguage(v.str())) {
    s->language = v.str();
  }
  if (View v = r.value("colorTheme"); v.present() && v.isString()) {
    s->colorTheme = AppScheme::currentId(v.str());
  }
  r.optionalInt("customColorStart", s->customColorStart);
  r.optionalInt("customColorEnd", s->customColorEnd);
  r.boolean("showOtherNames", s->showOtherNames);
  r.boolean("headerSupportButton", s->headerSupportButton);
  r.boolean("floatingSupportButton", s->floatingSupportButton);
  r.boolean("assistsEnabled", s->assistsEnabled);
  {
    // A missing key still goes through AssistRules::fromJson, with a null tree, so that the
    // separate "autocheck" key is passed on in either case.
    View v = r.find("assistRules");
    const bool autocheck = r.exactlyTrue("autocheck");
    s->assistRules =
        v.present() ? v.withTree([&](const Json& j) { return AssistRules::fromJson(j, autocheck); })
                    : AssistRules::fromJson(Json(), autocheck);
  }
  r.text("hostMode", s->hostMode);
  if (View v = r.value("party"); v.present() && v.isObject()) {
    bool whole = true;
    s->party = std::make_unique<Json>(
        v.withTree([&](const Json& j) { return membershipShape(j, whole); }));
    // Records that part of the stored membership was left out; the remaining members are still
    // kept in `party`.
    if (!whole) s->partial_ = true;
  }
  if (View v = r.value("teamName"); v.present() && v.isString()) {
    const std::string_view name = v.str();
    // Trimming serves only the test for a blank name; the name is stored as written. A blank name,
    // or one over 32 UTF-16 units, leaves the random team name in place.
    if (!trim(name).empty() && utf16Length(name) <= 32) s->teamName = name;
  }
  r.boolean("requireCode", s->requireCode);
  r.boolean("soundEffects", s->soundEffects);
  r.boolean("music", s->music);
  r.boolean("shareRatings", s->shareRatings);
  s->unofficialFeeds = r.exactlyTrue("unofficialFeeds");
  s->castViewChosen = r.exactlyTrue("castViewChosen");
  s->castView = "mirror";
  // "party" counts only with the marker read just above; otherwise the view is "mirror", whatever
  // the file says.
  if (View v = r.value("castView");
      s->castViewChosen && v.present() && v.isString() && v.str() == "party") {
    s->castView = "party";
  }
  if (View v = r.value("screenChoice"); v.present() && v.isString()) {
    const std::string_view c = v.str();
    if (c == "device" || c == "on" || c == "after") s->screenChoice = std::string(c);
  }
  // A number that is not listed becomes 10 and is not rounded to its neighbour: 7 gives 10, not 5.
  r.template oneOf<std::int64_t>("screenOffMinutes", s->screenOffMinutes, {2, 5, 10, 15, 30}, 10);
  s->answersUnderClues = r.exactlyTrue("answersUnderClues");
  r.boolean("tvAnswers", s->tvAnswers);
  r.boolean("statsOn", s->statsOn);
  r.strings("statsOff", [&](std::string_view id) {
    const auto& ids = statIds();
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) s->statsOff.emplace(id);
    return true;
  });
  r.optionalText("whatsNewSeen", s->whatsNewSeen);
  // Reached for any object, even an empty one, so `fresh` tells whether stored settings were read,
  // not whether they held anything.
  s->fresh = false;
  return s;
}

std::shared_ptr<Settings> Settings::fromJson(const Json& object) {
  return read(TreeView(&object));
}

std::shared_ptr<Settings> Settings::fromDocument(const JsonValue& object) {
  try {
    return read(DocumentView(object));
  } catch (const AmbiguousNumber&) {
    // The half-filled object is discarded and null is returned, which asks the caller to read the
    // text as a tree and use `fromJson`; a TreeView does not throw this.
    return nullptr;
  }
}

}  // namespace quillet
