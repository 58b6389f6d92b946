// The settings model: defaults, the typing accessors, the small operations, and how
// each key is written and read back.

#include "settings/settings.hpp"

#include <algorithm>
#include <random>

#include "l10n/l10n.hpp"
#include "party/names.hpp"
#include "platform/env.hpp"
#include "platform/json.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/puzzle_language.hpp"

namespace quillet {

namespace {

using text::utf16Length;

std::string trim(std::string_view s) {
  return std::string(puz::trimText(s));
}

std::string chosenName(const Json* stored) {
  std::string name =
      stored && stored->is_string() ? trim(stored->get_ref<const std::string&>()) : "";
  if (name == "Player") return "";
  if (auto user = env("USERNAME"); user && *user == name) return "";
  return name;
}

// ---- Reading helpers. Each reads one key and reports whether the value had the
// right type; a missing key or null counts as right and leaves the default. ----

class Reader {
 public:
  explicit Reader(const Json& object) : object_(object) {}

  // The value of `key`, or nullptr when it is missing.
  const Json* find(const char* key) const {
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
  }
  // The value when present and not null.
  const Json* value(const char* key) const {
    const Json* v = find(key);
    return v && !v->is_null() ? v : nullptr;
  }
  bool exactlyTrue(const char* key) const {
    const Json* v = find(key);
    return v && v->is_boolean() && v->get<bool>();
  }

  void boolean(const char* key, bool& field, bool fallback) const {
    const Json* v = find(key);
    if (!v || v->is_null()) {
      field = fallback;
    } else if (v->is_boolean()) {
      field = v->get<bool>();
    }
  }
  void boolean(const char* key, bool& field) const { boolean(key, field, field); }

  void text(const char* key, std::string& field) const {
    if (const Json* v = value(key); v && v->is_string()) field = v->get<std::string>();
  }
  void optionalText(const char* key, std::optional<std::string>& field) const {
    if (const Json* v = value(key); v && v->is_string()) field = v->get<std::string>();
  }
  void optionalInt(const char* key, std::optional<std::int64_t>& field) const {
    if (const Json* v = value(key); v && v->is_number_integer()) field = v->get<std::int64_t>();
  }
  // The string elements of an array (null or missing: none).
  template <typename F>
  void strings(const char* key, F each) const {
    const Json* v = value(key);
    if (!v || !v->is_array()) return;
    for (const auto& e : *v) {
      if (e.is_string()) {
        if (!each(e.get_ref<const std::string&>())) return;
      }
    }
  }
  void limitedSet(const char* key, InsertionOrderedSet& set, std::size_t maxLength,
                  std::size_t maxCount) const {
    if (const Json* v = value(key); v && v->is_array()) set.reserve(std::min(v->size(), maxCount));
    std::size_t taken = 0;
    strings(key, [&](const std::string& s) {
      if (utf16Length(s) > maxLength) return true;
      set.insert(s);
      return ++taken < maxCount;
    });
  }
  template <typename T>
  void oneOf(const char* key, T& field, std::initializer_list<T> allowed, T fallback) const {
    field = fallback;
    const Json* v = value(key);
    if (!v) return;
    for (const T& a : allowed) {
      if constexpr (std::is_same_v<T, std::string>) {
        if (v->is_string() && v->get_ref<const std::string&>() == a) field = a;
      } else {
        if (v->is_number() && v->get<double>() == static_cast<double>(a)) field = a;
      }
    }
  }

 private:
  const Json& object_;
};

// A JSON object of a sorted map's entries, in its order. Appended one by one: setting
// members by key would look each key up among those before it.
template <typename Map>
Json objectOf(const Map& map) {
  Json out = Json::object();
  auto& members = out.get_ref<Json::object_t&>();
  members.reserve(map.size());
  for (const auto& [k, v] : map) members.emplace_back(k, Json(v));
  return out;
}

// The saved party membership with only the members of its known shape: the texts
// "partyId", "code", "team", "id" and "secret", the bools "online" and "host", the
// integer "seen", and "peers", the first 16 elements of a list, each kept when it is
// an object with a text "address" and an integer "port" (nothing else of it). A member
// of another type, and any other key, is left out and `whole` turns false. Whether the
// membership can be used is decided where it is read.
Json membershipShape(const Json& stored, bool& whole) {
  Json out = Json::object();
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
  if (auto it = stored.find("peers"); it != stored.end()) {
    if (!it->is_array()) whole = false;
    Json peers = Json::array();
    std::size_t index = 0;
    for (const auto& peer : it->is_array() ? *it : Json::array()) {
      if (index++ == 16) {
        whole = false;
        break;
      }
      auto address = peer.is_object() ? peer.find("address") : peer.end();
      auto port = peer.is_object() ? peer.find("port") : peer.end();
      if (address == peer.end() || !address->is_string() || port == peer.end() ||
          !port->is_number_integer()) {
        whole = false;
        continue;
      }
      if (peer.size() != 2) whole = false;
      peers.push_back(Json{{"address", *address}, {"port", *port}});
    }
    if (it->is_array()) out["peers"] = std::move(peers);
  }
  keep("seen", &Json::is_number_integer);
  if (out.size() != stored.size()) whole = false;
  return out;
}

}  // namespace

// ---- Construction and small operations ----

Settings::Settings() {
  static std::mt19937 random{std::random_device{}()};
  playerColor = std::uniform_int_distribution<int>(0, 7)(random);
  teamName = names::randomTeamName(random);
}

Settings::~Settings() = default;

const std::vector<std::string_view>& Settings::keyboardLayouts() {
  static const std::vector<std::string_view> ids{"auto",    "qwerty",  "azerty",    "qwertz",
                                                 "dvorak",  "colemak", "spanish",   "portuguese",
                                                 "russian", "swedish", "norwegian", "danish"};
  return ids;
}

const std::vector<std::string_view>& Settings::statIds() {
  static const std::vector<std::string_view> ids{"streaks", "atRisk",       "times", "clean",
                                                 "counts",  "weekdayTimes", "trend", "heatmap"};
  return ids;
}

bool Settings::skipFilled() const {
  return keymap.behavior.typeAdvance == TypeAdvance::nextEmptyInWord;
}
void Settings::setSkipFilled(bool on) {
  if (on == skipFilled()) return;
  keymap.behavior.typeAdvance = on ? TypeAdvance::nextEmptyInWord : TypeAdvance::nextCell;
}

bool Settings::spaceClears() const {
  return keymap.plainKey(keys::space) == KeyAction::eraseAdvance;
}
void Settings::setSpaceClears(bool on) {
  if (on == spaceClears()) return;
  keymap.setPlainKey(keys::space, on ? KeyAction::eraseAdvance : KeyAction::dirToggle);
}

bool Settings::jumpAtWordEnd() const {
  auto w = keymap.behavior.wordEnd;
  return w == WordEnd::nextClue || w == WordEnd::nextEmptyClue;
}
void Settings::setJumpAtWordEnd(bool on) {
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

bool Settings::autocheck() const {
  return assistRules.checking == CheckMode::grid;
}

bool Settings::statShown(std::string_view id) const {
  return statsOn && !statsOff.contains(std::string(id));
}

void Settings::toggleFavoritePuzzle(const std::string& key) {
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
  fullScreenChosen = true;
}

bool Settings::keyboardHidesOnMoveOn(double width) const {
  return keyboardHidesOnMoveChoice.value_or(width < 600);
}

AppScheme Settings::colorScheme() const {
  return AppScheme::from(colorTheme, customColorStart, customColorEnd);
}

std::vector<std::string> Settings::favoritesFrom(const Json& value, std::size_t maxLength) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  InsertionOrderedSet seen;
  for (const auto& e : value) {
    if (!e.is_string()) continue;
    const auto& s = e.get_ref<const std::string&>();
    if (s.empty() || utf16Length(s) > maxLength) continue;
    if (seen.insert(s)) {
      out.push_back(s);
      if (out.size() == 2000) break;
    }
  }
  return out;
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
  j["libraryPath"] = libraryPath ? Json(*libraryPath) : Json(nullptr);
  j["suggestion"] = suggestion ? Json(*suggestion) : Json(nullptr);
  j["hideCompleted"] = hideCompleted;
  j["librarySort"] = std::string(library_sort::name(librarySort));
  j["feedView"] = true;
  j["collapsedFeeds"] = list(collapsedFeeds);
  j["datedListFeeds"] = list(datedListFeeds);
  if (!favoriteFeeds.empty()) j["favoriteFeeds"] = list(favoriteFeeds);
  if (!favoritePuzzles.empty()) j["favoritePuzzles"] = list(favoritePuzzles);
  j["solvedHere"] = list(solvedHere);
  j["playerName"] = playerName;
  j["playerColor"] = playerColor;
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
  j["keyboardHidesOnMoveChoice"] =
      keyboardHidesOnMoveChoice ? Json(*keyboardHidesOnMoveChoice) : Json(nullptr);
  j["compactClueBar"] = compactClueBar;
  j["clueBarArrows"] = clueBarArrows;
  j["assistOneMenu"] = assistOneMenu;
  j["howToPlayInTopBar"] = howToPlayInTopBar;
  j["clueSwipeHintSeen"] = clueSwipeHintSeen;
  j["keyboardLayout"] = keyboardLayout;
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

std::shared_ptr<Settings> Settings::fromJson(const Json& object) {
  auto s = std::make_shared<Settings>();
  if (!object.is_object()) return s;
  Reader r(object);

  r.optionalText("libraryPath", s->libraryPath);
  r.optionalText("suggestion", s->suggestion);
  // The maps are written in key order; a hint at the end keeps reading them linear.
  if (const Json* v = r.value("completed"); v && v->is_object()) {
    for (const auto& [k, day] : v->items()) {
      if (day.is_string()) s->completed.emplace_hint(s->completed.end(), k, day.get<std::string>());
    }
  }
  if (const Json* v = r.value("ratings"); v && v->is_object()) {
    for (const auto& [k, stars] : v->items()) {
      if (stars.is_number_integer()) {
        s->ratings.emplace_hint(s->ratings.end(), k, stars.get<std::int64_t>());
      }
    }
  }
  if (const Json* v = r.value("puzzleLanguages"); v && v->is_object()) {
    for (const auto& [k, lang] : v->items()) {
      if (!lang.is_string()) continue;
      const auto& text = lang.get_ref<const std::string&>();
      if (puzzle_language::isPuzzleLanguageChoice(text)) {
        s->puzzleLanguages.emplace_hint(s->puzzleLanguages.end(), k, text);
      }
    }
  }
  r.boolean("hideCompleted", s->hideCompleted);
  if (r.exactlyTrue("feedView")) {
    const Json* sort = r.find("librarySort");
    if (!sort || sort->is_null()) {
      s->librarySort = LibrarySort::created;
    } else if (sort->is_string()) {
      s->librarySort = library_sort::parse(sort->get_ref<const std::string&>());
    }
  }
  r.limitedSet("collapsedFeeds", s->collapsedFeeds, 64, 200);
  r.limitedSet("datedListFeeds", s->datedListFeeds, 64, 200);
  if (const Json* v = r.find("favoriteFeeds")) s->favoriteFeeds = favoritesFrom(*v, 64);
  if (const Json* v = r.find("favoritePuzzles")) {
    for (auto& f : favoritesFrom(*v)) s->favoritePuzzles.insert(f);
  }
  r.limitedSet("solvedHere", s->solvedHere, 400, 100000);
  {
    const Json* v = r.find("playerName");
    if (!v || v->is_null() || v->is_string()) s->playerName = chosenName(v);
  }
  if (const Json* v = r.value("playerColor"); v && v->is_number_integer()) {
    s->playerColor = v->get<std::int64_t>();
  }

  // The loose typing keys write into the default keymap; a stored keymap replaces it.
  auto typing = [&](const char* key, bool fallback, void (Settings::*setter)(bool)) {
    const Json* v = r.find(key);
    if (!v || v->is_null()) {
      (s.get()->*setter)(fallback);
    } else if (v->is_boolean()) {
      (s.get()->*setter)(v->get<bool>());
    }
  };
  typing("skipFilled", true, &Settings::setSkipFilled);
  r.boolean("showTimer", s->showTimer);
  typing("spaceClears", false, &Settings::setSpaceClears);
  typing("jumpAtWordEnd", false, &Settings::setJumpAtWordEnd);
  typing("backspaceAcrossWords", false, &Settings::setBackspaceAcrossWords);
  typing("arrowsMoveAtOnce", false, &Settings::setArrowsMoveAtOnce);
  typing("skipFinishedClues", s->skipFilled(), &Settings::setSkipFinishedClues);
  typing("clueToFirstBlank", true, &Settings::setClueToFirstBlank);
  r.boolean("handwriting", s->handwriting);
  r.boolean("handwritingTutorialSeen", s->handwritingTutorialSeen);
  if (const Json* v = r.value("onScreenKeyboardChoice"); v && v->is_boolean()) {
    s->onScreenKeyboardChoice = v->get<bool>();
  }
  r.boolean("cluePanel", s->cluePanel);
  r.boolean("newPuzzleNotifications", s->newPuzzleNotifications);
  r.strings("notesSeen", [&](const std::string& key) {
    s->notesSeen.push_back(key);
    return true;
  });
  r.oneOf<std::string>("sidewaysLayout", s->sidewaysLayout, {"auto", "beside", "stacked"}, "auto");
  s->clueLayout = "tabs";
  if (const Json* v = r.value("clueLayout"); v && v->is_string() && *v == "both")
    s->clueLayout = "both";
  typing("backspaceSparesCrossing", false, &Settings::setBackspaceSparesCrossing);
  if (const Json* v = r.value("keymap"); v && v->is_object()) s->keymap = Keymap::fromJson(*v);
  r.boolean("wordBreaks", s->wordBreaks);
  s->fullScreenChosen = r.exactlyTrue("fullScreenChosen") || r.exactlyTrue("fullScreen");
  s->fullScreen = false;
  if (s->fullScreenChosen) r.boolean("fullScreen", s->fullScreen, false);
  if (const Json* v = r.value("gridSize"); v && v->is_number()) {
    s->gridSize = std::clamp(v->get<double>(), 0.0, 1.0);
  }
  r.oneOf<std::string>("squareSize", s->squareSize, {"smaller", "default", "larger"}, "default");
  r.boolean("showHintCount", s->showHintCount);
  r.boolean("keyVibrate", s->keyVibrate);
  r.boolean("compactKeys", s->compactKeys);
  if (const Json* v = r.find("keyboardHidesOnMoveChoice")) {
    if (v->is_boolean()) s->keyboardHidesOnMoveChoice = v->get<bool>();
  } else if (const Json* legacy = r.find("keyboardHidesOnMove");
             legacy && legacy->is_boolean() && !legacy->get<bool>()) {
    s->keyboardHidesOnMoveChoice = false;
  }
  r.boolean("compactClueBar", s->compactClueBar);
  r.boolean("clueBarArrows", s->clueBarArrows);
  r.boolean("assistOneMenu", s->assistOneMenu);
  r.boolean("howToPlayInTopBar", s->howToPlayInTopBar);
  s->clueSwipeHintSeen = r.exactlyTrue("clueSwipeHintSeen");
  s->keyboardLayout = "auto";
  if (const Json* v = r.value("keyboardLayout"); v && v->is_string()) {
    const auto& id = v->get_ref<const std::string&>();
    const auto& ids = keyboardLayouts();
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) s->keyboardLayout = id;
  }
  if (!r.exactlyTrue("keyboardLayoutChosen") && s->keyboardLayout == "qwerty")
    s->keyboardLayout = "auto";
  r.boolean("streamerMode", s->streamerMode);
  r.boolean("sourcesOffered", s->sourcesOffered);
  r.text("themeMode", s->themeMode);
  if (const Json* v = r.value("language");
      v && v->is_string() && L10n::isLanguage(v->get_ref<const std::string&>())) {
    s->language = v->get<std::string>();
  }
  if (const Json* v = r.value("colorTheme"); v && v->is_string()) {
    s->colorTheme = AppScheme::currentId(v->get_ref<const std::string&>());
  }
  r.optionalInt("customColorStart", s->customColorStart);
  r.optionalInt("customColorEnd", s->customColorEnd);
  r.boolean("showOtherNames", s->showOtherNames);
  r.boolean("headerSupportButton", s->headerSupportButton);
  r.boolean("floatingSupportButton", s->floatingSupportButton);
  r.boolean("assistsEnabled", s->assistsEnabled);
  {
    const Json* v = r.find("assistRules");
    s->assistRules = AssistRules::fromJson(v ? *v : Json(), r.exactlyTrue("autocheck"));
  }
  r.text("hostMode", s->hostMode);
  if (const Json* v = r.value("party"); v && v->is_object()) {
    bool whole = true;
    s->party = std::make_unique<Json>(membershipShape(*v, whole));
    if (!whole) s->partial_ = true;
  }
  if (const Json* v = r.value("teamName"); v && v->is_string()) {
    const auto& name = v->get_ref<const std::string&>();
    if (!trim(name).empty() && utf16Length(name) <= 32) s->teamName = name;
  }
  r.boolean("requireCode", s->requireCode);
  r.boolean("soundEffects", s->soundEffects);
  r.boolean("music", s->music);
  r.boolean("shareRatings", s->shareRatings);
  s->unofficialFeeds = r.exactlyTrue("unofficialFeeds");
  s->castViewChosen = r.exactlyTrue("castViewChosen");
  s->castView = "mirror";
  if (const Json* v = r.value("castView");
      s->castViewChosen && v && v->is_string() && *v == "party") {
    s->castView = "party";
  }
  if (const Json* v = r.value("screenChoice"); v && v->is_string()) {
    const auto& c = v->get_ref<const std::string&>();
    if (c == "device" || c == "on" || c == "after") s->screenChoice = c;
  }
  r.oneOf<std::int64_t>("screenOffMinutes", s->screenOffMinutes, {2, 5, 10, 15, 30}, 10);
  s->answersUnderClues = r.exactlyTrue("answersUnderClues");
  r.boolean("tvAnswers", s->tvAnswers);
  r.boolean("statsOn", s->statsOn);
  r.strings("statsOff", [&](const std::string& id) {
    const auto& ids = statIds();
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) s->statsOff.insert(id);
    return true;
  });
  r.optionalText("whatsNewSeen", s->whatsNewSeen);
  s->fresh = false;
  return s;
}

}  // namespace quillet
