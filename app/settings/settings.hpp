#pragma once

// The user's settings: one object with a field per key of settings.json, the one shared
// instance (`Settings::live()`), and where the program's state files live.
//
// Use: read fields of `Settings::live()`, change them in place, then call `save()`.
//   auto settings = Settings::live();
//   settings->playerName = "Ada";
//   settings->save();   // throws std::system_error on failure; show it to the user
// `signal_changed()` is emitted after every successful save.

#include <sigc++/signal.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "game/keys/keymap.hpp"
#include "game/model/assists.hpp"
#include "library/library.hpp"
#include "platform/files.hpp"
#include "platform/flat_map.hpp"
#include "platform/json_fwd.hpp"
#include "platform/ordered_set.hpp"
#include "theme/theme.hpp"

namespace quillet {

class JsonValue;

// Raised when a test run would write a state file outside the temporary folder.
class StateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class Settings {
 public:
  // Every default; `playerColor` (0..7) and `teamName` are drawn at random; `fresh` is true.
  Settings();
  ~Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // ---- Stored fields, in the order they are written ----
  std::optional<std::string> libraryPath;
  std::optional<std::string> suggestion;  // library entry name the home page suggests
  bool hideCompleted = false;
  LibrarySort librarySort = LibrarySort::feed;
  InsertionOrderedSet collapsedFeeds;      // at most 200 read, ids of at most 64 characters
  InsertionOrderedSet datedListFeeds;      // as collapsedFeeds
  std::vector<std::string> favoriteFeeds;  // at most 2000, ids of at most 64 characters
  InsertionOrderedSet favoritePuzzles;     // at most 2000, names of at most 400 characters
  InsertionOrderedSet solvedHere;          // at most 100,000 read
  std::string playerName;
  std::int64_t playerColor = 0;
  bool showTimer = true;
  Keymap keymap;
  bool handwriting = true;
  bool handwritingTutorialSeen = false;
  std::optional<bool> onScreenKeyboardChoice;
  bool cluePanel = true;
  bool newPuzzleNotifications = true;
  std::vector<std::string> notesSeen;   // the last 500 are saved
  std::string sidewaysLayout = "auto";  // "auto", "beside", "stacked"
  std::string clueLayout = "tabs";      // "tabs", "both"
  bool wordBreaks = true;
  bool fullScreen = false;
  bool fullScreenChosen = false;
  double gridSize = 0.5;               // 0.0 … 1.0
  std::string squareSize = "default";  // "smaller", "default", "larger"
  bool showHintCount = false;
  bool keyVibrate = false;
  bool compactKeys = false;
  std::optional<bool> keyboardHidesOnMoveChoice;
  bool compactClueBar = true;
  bool clueBarArrows = true;
  bool assistOneMenu = true;
  bool howToPlayInTopBar = true;
  bool clueSwipeHintSeen = false;
  std::string keyboardLayout = "auto";  // one of keyboardLayouts()
  bool streamerMode = false;
  bool sourcesOffered = false;
  std::string themeMode = "system";  // "system", "light", "dark" (see themeModeNamed)
  std::string language = "system";   // "system" or a language id
  std::string colorTheme = "quillet";
  std::optional<std::int64_t> customColorStart;  // 32-bit ARGB
  std::optional<std::int64_t> customColorEnd;
  bool showOtherNames = true;
  bool headerSupportButton = false;
  bool floatingSupportButton = true;
  bool assistsEnabled = false;
  AssistRules assistRules;
  std::string hostMode = "offline";
  // The saved party membership (an object), or none; holds secrets. Read back with only
  // the members of the membership's shape, each of its type. Held through a pointer so
  // that this header needs only the JSON type's declaration.
  std::unique_ptr<Json> party;
  bool requireCode = true;
  std::string teamName;
  bool soundEffects = true;
  bool music = false;
  bool shareRatings = true;
  bool unofficialFeeds = false;
  std::string castView = "mirror";  // "mirror", "party"
  bool castViewChosen = false;
  std::optional<std::string> screenChoice;  // "device", "on", "after"
  std::int64_t screenOffMinutes = 10;       // 2, 5, 10, 15, 30
  bool answersUnderClues = false;
  bool tvAnswers = true;
  std::optional<std::string> whatsNewSeen;
  bool statsOn = true;
  std::set<std::string> statsOff;              // ids of statIds()
  FlatStringMap<std::string> completed;        // entry name → ISO day
  FlatStringMap<std::int64_t> ratings;         // entry name → stars
  FlatStringMap<std::string> puzzleLanguages;  // puzzle key → language choice

  // True for a new object; false once a settings file has been read.
  bool fresh = true;

  // ---- Typing options, kept in the keymap ----
  bool skipFilled() const;
  void setSkipFilled(bool on);
  bool spaceClears() const;
  void setSpaceClears(bool on);
  bool jumpAtWordEnd() const;
  void setJumpAtWordEnd(bool on);
  bool backspaceAcrossWords() const;
  void setBackspaceAcrossWords(bool on);
  bool arrowsMoveAtOnce() const;
  void setArrowsMoveAtOnce(bool on);
  bool skipFinishedClues() const;
  void setSkipFinishedClues(bool on);
  bool clueToFirstBlank() const;
  void setClueToFirstBlank(bool on);
  bool backspaceSparesCrossing() const;
  void setBackspaceSparesCrossing(bool on);
  // The assist rules check the whole grid as letters are typed.
  bool autocheck() const;

  // ---- Small operations (none of them saves) ----
  bool statShown(std::string_view id) const;
  void toggleFavoritePuzzle(const std::string& key);
  bool isFavoriteFeed(std::string_view id) const;
  void toggleFavoriteFeed(const std::string& id);
  // Sets fullScreen and marks it chosen; the caller saves and switches the window.
  void chooseFullScreen(bool on);
  // The stored choice, else true below a screen width of 600 logical pixels.
  bool keyboardHidesOnMoveOn(double width) const;
  bool onScreenKeyboard() const { return onScreenKeyboardChoice.value_or(false); }
  AppScheme colorScheme() const;

  // Non-empty strings of at most `maxLength` characters from a JSON array, without
  // repeats, at most 2000; anything else gives an empty list.
  static std::vector<std::string> favoritesFrom(const Json& value, std::size_t maxLength = 400);
  static const std::vector<std::string_view>& keyboardLayouts();
  static const std::vector<std::string_view>& statIds();

  // ---- Stored form ----
  // The settings file's JSON object, keys in their written order.
  Json toJson() const;
  // A new object from a decoded settings object, each key by its rules. A key whose
  // value has the wrong type is skipped (keeps its default); the other keys are still
  // read. `fresh` turns false when `object` is a JSON object.
  static std::shared_ptr<Settings> fromJson(const Json& object);

  // ---- The file ----
  // A new object read from `file()`: defaults for a missing or broken file, and for
  // each damaged key; the keys completed before a point where the file was cut off or
  // went wrong are kept (`fresh` then stays true), and so are the keys after a member
  // that nests too deep (dropped). Never fails, never waits on a file that is no regular
  // file. A file that could not be taken whole (broken, cut off, nesting too deep, a
  // `party` of the wrong shape, unreadable, too large, no regular file) is kept aside
  // by the first save over it (see saveTo).
  static std::shared_ptr<Settings> load();
  static std::shared_ptr<Settings> loadFrom(const std::filesystem::path& path);
  // The same from the file's text.
  static std::shared_ptr<Settings> fromText(std::string_view text);
  // The same the way fromText() reads a damaged file, member by member. fromText() reads
  // a whole file another way, faster and to the same result; tests hold the two side by
  // side.
  static std::shared_ptr<Settings> salvagingRead(std::string_view text);
  // Writes the file atomically (a temporary of its own beside it, then renamed;
  // owner-only, since the party membership holds secrets), calls changeHook(), then
  // emits signal_changed(). The first save over a file that load() could not take
  // whole first gives that file a second name beside it ("settings.json.damaged-<UTC
  // time>", never replacing an earlier one) and says so on stderr.
  // Throws std::system_error (std::filesystem::filesystem_error included) when the
  // folder cannot be created, the damaged file cannot be kept or the file cannot be
  // written, and StateError under a test run outside the temporary folder; the old
  // file is then left as it was. The caller shows the failure (printCouldNotSave).
  void save();
  void saveTo(const std::filesystem::path& path);

  sigc::signal<void()>& signal_changed() { return changed_; }

  // The shared object: loaded on first use, and again whenever `file()` now names
  // another path than the one it was read from.
  static std::shared_ptr<Settings> live();
  static void setLive(std::shared_ptr<Settings> settings);

  // QUILLET_SETTINGS when set and not empty, else "settings.json" in folder().
  static std::filesystem::path file();
  // "Quillet" in XDG_DATA_HOME (when set and not empty), else in $HOME/.local/share,
  // else in ./.local/share.
  static std::filesystem::path folder();
  // "progress" beside file(); every state file lies in file()'s folder.
  static std::filesystem::path progressFolder();
  // A file of that name beside file() ("sources.json", "stats.json" …).
  static std::filesystem::path stateFile(std::string_view name);

  // Called after every successful save (set only by the account synchronisation).
  static std::function<void()>& changeHook();
  // True when the environment variable QUILLET_TEST_RUN is "true".
  static bool underTest();
  // Every writer of a state file calls this first: under a test run it throws
  // StateError unless `path` lies inside the temporary folder.
  static void guardTestWrite(const std::filesystem::path& path);

 private:
  // The settings object of either parsed form (settings.cpp).
  template <typename View>
  static std::shared_ptr<Settings> read(View object);
  // From a whole file's document; nullptr when one of its numbers could read otherwise
  // in nlohmann's parser, which then reads the text.
  static std::shared_ptr<Settings> fromDocument(const JsonValue& object);

  // The file at the settings path that load() could not take whole.
  void keepUnreadAside(const std::filesystem::path& path);

  sigc::signal<void()> changed_;
  bool partial_ = false;  // the text or object read left something out
  std::optional<files::UnreadFile> unread_;
};

namespace settings {

// QUILLET_HOME when set and not empty, else the folder of the running executable.
std::filesystem::path appHome();
// "puzzles" in appHome() when it can be created and written to, else "puzzles" in
// Settings::folder(). Never fails.
std::filesystem::path defaultLibraryPath();
// Whether the library folder is fixed by the build (never in this build).
inline bool libraryFolderIsFixed() {
  return false;
}

}  // namespace settings
}  // namespace quillet
