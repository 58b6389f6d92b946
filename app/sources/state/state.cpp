/*
 * Keeps the state of the puzzle feeds in memory and carries it to and from one JSON file. Loading
 * reads the per-feed records straight from the text, gathers the other keys into a small document,
 * and upgrades an old file as the last step. Saving runs the other way: it refreshes the stored
 * feed descriptions, then streams the records into their place between the small parts. The feed
 * lists are worked out at each call from the catalogue, the directory and the user's own feeds,
 * with withdrawn feeds filtered out. A feed record has two readers and two writers, so a change to
 * its fields has to be made in all four.
 */
#include "sources/state/state.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "about/web_site.hpp"
#include "game/model/local_time.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/message.hpp"
#include "platform/files.hpp"
#include "platform/http.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "platform/json_scan.hpp"
#include "platform/json_write.hpp"
#include "platform/text.hpp"
#include "settings/settings.hpp"

namespace quillet {

namespace fs = std::filesystem;

namespace {

// These are entry counts, except the two lengths, which are in UTF-16 units. Lists are trimmed
// both when read and when added to, but `seen` only when a link is added.
constexpr std::size_t kSeen = 3000;
constexpr std::size_t kKeys = 20'000;
constexpr std::size_t kItems = 20'000;
constexpr std::size_t kItemLength = 2000;
constexpr std::size_t kMissing = 5000;
constexpr std::size_t kTold = 500;
constexpr std::size_t kPages = 2000;
constexpr std::size_t kAddressLength = 2000;
// The largest state file read: far above what the caps above let it grow to.
constexpr std::size_t kFileCap = 512u << 20;
// Nesting a state file never needs; deeper is a damaged file.
constexpr std::size_t kDepth = 32;
// The size of the parts a save hands to the file, and the most its buffer keeps between
// saves (a part grows it to about twice the part's size, or more for one huge entry).
constexpr std::size_t kSavePart = 256u << 10;
constexpr std::size_t kKeptBuffer = 4u << 20;

// Takes exactly sixteen lower-case hex digits: "0123456789abcdef" passes, "0123456789ABCDEF" does
// not. Both branches must accept the same keys, or a state file would read differently from one
// build to another.
bool isPuzzleKey(std::string_view key) {
  if (key.size() != 16) return false;
#if defined(__SSE2__)
  // All sixteen bytes at once; a byte from 0x80 up compares as negative and fails both.
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key.data()));
  // The comparisons are strict, so each bound lies one outside the range: '5' is 53, above 47 and
  // below 58, and its lane becomes all ones.
  const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                      _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
  const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('a' - 1)),
                                       _mm_cmplt_epi8(v, _mm_set1_epi8('f' + 1)));
  // The mask takes the top bit of each of the sixteen lanes, so it equals 0xFFFF only when every
  // byte is a digit or a letter from a to f.
  return _mm_movemask_epi8(_mm_or_si128(digit, letter)) == 0xFFFF;
#else
  return std::all_of(key.begin(), key.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
#endif
}

// Checks the shape only, not the calendar: "2024-99-99" passes, "2024-1-05" fails on its length.
bool isDayText(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// Whether `text` holds at most `limit` UTF-16 code units; a text of no more bytes than
// that always does.
bool withinUnits(std::string_view text, std::size_t limit) {
  return text.size() <= limit || text::utf16Length(text) <= limit;
}

// readRest uses this to drop remembered page addresses with any other scheme.
bool isWebAddress(const std::string& address) {
  const http::Origin origin = http::originOf(address);
  return origin.scheme == "https" || origin.scheme == "http";
}

// A time as the state files read it: any scalar's text form, leniently.
std::optional<StateTime> timeOf(const JsonValue& value) {
  if (value.isString()) return local_time::parseIso(value.str());
  auto text = value.textForm();
  if (!text) return std::nullopt;
  return local_time::parseIso(*text);
}

// The streaming counterpart of the overload above. A feed record can be read by either route, so
// both must take the same forms of a time.
std::optional<StateTime> timeOf(JsonPull& pull) {
  if (pull.type() == JsonPull::Type::string) {
    const auto text = pull.string();
    return text ? local_time::parseIso(*text) : std::nullopt;
  }
  const auto text = pull.textForm();
  return text ? local_time::parseIso(*text) : std::nullopt;
}

// Copies the text out, so that the result does not depend on the reader's own storage.
std::optional<std::string> textOf(JsonPull& pull) {
  const auto text = pull.string();
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// Reads an object's members into `map` as the document reader sees them: a repeated
// name keeps its first place and takes its last value, and an entry whose last value
// `read(name)` refuses (nothing) is dropped. Only the first `cap` names count; later new
// ones are passed over. A value that is no object leaves the map empty.
template <class Value, class Read>
void readMembers(JsonPull& pull, InsertionOrderedMap<Value>& map, std::size_t cap, Read&& read) {
  map = InsertionOrderedMap<Value>();
  std::vector<bool> refused;  // by position, once some value was refused
  bool anyRefused = false;
  pull.members([&](std::string_view name) {
    std::optional<Value> value = read(name);
    // Hashed once and used for both the lookup and the append.
    const std::size_t hash = PositionIndex::hashOf(name);
    std::size_t at = map.position(name, hash);
    if (at == PositionIndex::npos) {
      // A refused name holds a place until the end and so counts towards the cap. With a cap of 2
      // and the members a (refused), b and c, the places go to a and b, c is passed over, and only
      // b is left.
      if (map.size() >= cap) return;
      at = map.size();
      // A refused value holds its name's place, in case a later one is taken.
      map.appendNew(std::string(name), value ? std::move(*value) : Value(), hash);
    } else if (value) {
      map.valueAt(at) = std::move(*value);
    }
    if (!value) {
      // Grown only when something is refused; a position past its end counts as accepted. The name
      // is already in the map here, so the new size always covers `at`.
      if (refused.size() <= at) refused.resize(map.size());
      refused[at] = anyRefused = true;
    } else if (at < refused.size()) {
      // A later good value lifts the mark: after {"a":5,"a":"x"}, read as texts, a stays with the
      // value x.
      refused[at] = false;
    }
  });
  // Erasing waits until all members are read, because the marks are positions and a removal in
  // between would shift them.
  if (anyRefused) map.eraseMarked(refused);
}

// The string elements of an array that `wanted` takes, into `set`, until it holds `cap`.
template <class Wanted>
void readStrings(JsonPull& pull, InsertionOrderedSet& set, std::size_t cap, Wanted&& wanted) {
  set.clear();
  pull.elements([&] {
    const auto text = pull.string();
    // The cap is tested against the set itself, so texts that `wanted` refuses use up none of it,
    // unlike refused names in readMembers.
    if (text && set.size() < cap && wanted(*text)) set.insert(std::string(*text));
  });
}

// A time that is not known is written as null, so its key is still present in the file.
Json timeJson(const std::optional<StateTime>& time) {
  return time ? Json(local_time::isoText(*time)) : Json(nullptr);
}

// A feed's last error is kept as its message's key and arguments ("lastErrorCode"), so
// that it is shown in the language in use; "lastError" holds its text as well, for the
// reader of the file and for files written before codes were kept.
constexpr std::size_t kCodeArgs = 8;
constexpr std::size_t kCodeArgLength = 2000;

// All or nothing: one argument of another kind, an overlong text or a ninth argument refuses the
// whole code, since a message with an argument missing could not be shown properly. ["a",3] gives
// a text and a whole number; ["a",true] gives nothing, and errorOf then turns to the stored text.
std::optional<Message> codeOf(const JsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const JsonValue key = value["key"];
  const JsonValue args = value["args"];
  if (!key.isString() || !(args.isArray() || args.isNull())) return std::nullopt;
  std::vector<Message::Value> values;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const JsonValue arg = args.at(i);
    if (i >= kCodeArgs) return std::nullopt;
    if (arg.isString() && withinUnits(arg.str(), kCodeArgLength)) {
      values.emplace_back(std::string(arg.str()));
    } else if (arg.isInt()) {
      values.emplace_back(static_cast<long long>(arg.asInt()));
    } else {
      return std::nullopt;
    }
  }
  return Message::byKey(key.str(), std::move(values));
}

std::optional<Message> codeOf(JsonPull& pull) {
  std::optional<std::string> key;
  std::vector<Message::Value> values;
  // The callbacks cannot end the walk early, so a bad argument is noted here and judged after the
  // last member.
  bool fits = true;
  const bool object = pull.members([&](std::string_view name) {
    if (name == "key") {
      key = textOf(pull);
    } else if (name == "args") {
      values.clear();
      const bool array = pull.elements([&] {
        if (values.size() >= kCodeArgs) {
          fits = false;
        } else if (pull.type() == JsonPull::Type::string) {
          const auto text = pull.string();
          if (text && withinUnits(*text, kCodeArgLength)) {
            values.emplace_back(std::string(*text));
          } else {
            fits = false;
          }
        } else if (const auto whole = pull.integer()) {
          values.emplace_back(static_cast<long long>(*whole));
        } else {
          fits = false;
        }
      });
      if (!array) fits = false;
    }
  });
  // Tested only now, because "key" may stand before or after "args" in the object.
  if (!object || !fits || !key) return std::nullopt;
  return Message::byKey(*key, std::move(values));
}

// The messages a feed check keeps without arguments: a file that holds only the text of one
// of them, in any language, gets the message back.
const std::vector<std::string_view>& plainFeedErrors() {
  static const std::vector<std::string_view> keys = {"fetchCouldntReach",
                                                     "fetchPuzzlesNotDownloaded",
                                                     "fetchFeedUnreadable",
                                                     "fetchFeedTooLarge",
                                                     "fetchFeedEmpty",
                                                     "fetchPageTooLarge",
                                                     "fetchLinkHasNoPuzzle",
                                                     "fetchPageLinkUnreadable",
                                                     "fetchNotAWebLink",
                                                     "netDownloadWithdrawn",
                                                     "netDownloadTooManyRedirects",
                                                     "netDownloadFailed",
                                                     "netDownloadBadRedirect",
                                                     "netDownloadTooLarge",
                                                     "netDownloadTimeout",
                                                     "unofficialFeedsOff"};
  return keys;
}

// The code wins over the text, as it does not depend on the language the file was written in. The
// text counts only when there is no usable code.
std::optional<Message> errorOf(std::optional<Message> code, std::optional<std::string> text) {
  if (code) return code;
  if (!text) return std::nullopt;
  return Message::recognise(*text, plainFeedErrors());
}

Json optionalText(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// Appends members to an object in linear time (the keys are known to be distinct).
class Members {
 public:
  // `object` must already hold an object, or get_ref throws; a default Json is null, so callers
  // start from objectJson(). The reference points into that value, so all members have to be put
  // before it is moved away.
  explicit Members(Json& object) : members_(object.get_ref<Json::object_t&>()) {}
  // Nothing looks for an earlier member of the same name: a key put twice would be written twice.
  void put(std::string key, Json value) { members_.emplace_back(std::move(key), std::move(value)); }

 private:
  Json::object_t& members_;
};

Json codeJson(const Message& message) {
  Json args = Json::array();
  for (const Message::Value& value : message.args()) {
    // Each argument keeps its own type, so that a text comes back as a text and a number as a
    // number in codeOf.
    std::visit([&](const auto& v) { args.push_back(v); }, value);
  }
  Json out = Json::object();
  out["key"] = std::string(message.key());
  out["args"] = std::move(args);
  return out;
}

using json_write::Writer;

// The long lists' texts each lie in an allocation of their own, spread over tens of
// megabytes, and a save spends most of its time waiting for them to come from memory: the
// writers ask for the texts of the entry `kAhead` places on while they write this one.
constexpr std::size_t kAhead = 8;

// A prefetch is only a hint and changes no result. It can be left out or tuned without touching
// what is written.
void prefetchText(const std::string& text) {
  __builtin_prefetch(text.data());
  // A text longer than this may well reach into another cache line, so its last byte is asked for
  // too.
  if (text.size() > 48) __builtin_prefetch(text.data() + text.size() - 1);
}

// A time lies inside the entry itself and has no text elsewhere to fetch. The overload lets
// appendMembers treat both kinds of map alike.
void prefetchText(StateTime) {}

// A map as a JSON object, each value written by `value`; `pass` is called after each entry.
template <class Value, class WriteValue, class Pass>
void appendMembers(Writer& out, const InsertionOrderedMap<Value>& map, WriteValue&& value,
                   Pass&& pass) {
  const auto& items = map.items();
  out.put('{');
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Written as a sum because the size is unsigned: with 3 entries, `size - kAhead` would wrap
    // round to a huge number and the index would run past the end.
    if (i + kAhead < items.size()) {
      prefetchText(items[i + kAhead].first);
      prefetchText(items[i + kAhead].second);
    }
    // The comma depends on the index, not on what the buffer holds, since `pass` may have handed
    // on and emptied the buffer after the last entry.
    if (i > 0) out.put(',');
    out.string(items[i].first);
    out.put(':');
    value(items[i].second);
    pass();
  }
  out.put('}');
}

// A time as a JSON string: its text holds nothing that needs an escape.
void appendTimeString(Writer& out, local_time::IsoTexts& times, StateTime time) {
  // The two extra characters are for the quotes.
  char text[local_time::IsoTexts::room + 2];
  text[0] = '"';
  // `write` starts after the opening quote and returns the place just past its last character,
  // where the closing quote goes.
  char* const end = times.write(text + 1, time);
  *end = '"';
  // The length takes in both quotes: a time of 23 characters puts `end` at index 24 and gives 25.
  out.raw(std::string_view(text, static_cast<std::size_t>(end + 1 - text)));
}

void appendTime(Writer& out, local_time::IsoTexts& times, const std::optional<StateTime>& time) {
  if (time) {
    appendTimeString(out, times, *time);
  } else {
    out.raw("null");
  }
}

void appendText(Writer& out, const std::optional<std::string>& text) {
  if (text) {
    out.string(*text);
  } else {
    out.raw("null");
  }
}

// Appends `"key":` after a comma unless it is the first member.
void appendKey(Writer& out, std::string_view key, bool& first) {
  // `first` belongs to one object and must start as true for each. saveTo holds one for the feeds
  // and writeState one of its own, so a nested object does not disturb the commas outside it.
  if (!first) out.put(',');
  first = false;
  out.string(key);
  out.put(':');
}

// `pass` is called after each element: see writeState.
template <class Pass>
void appendStrings(Writer& out, const std::vector<std::string>& list, Pass&& pass) {
  out.put('[');
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i + kAhead < list.size()) prefetchText(list[i + kAhead]);
    if (i > 0) out.put(',');
    out.string(list[i]);
    pass();
  }
  out.put(']');
}

// An empty map has to be written as {}, while a default Json would be written as null.
Json objectJson() {
  return Json::object();
}

Json sourcesJson(const std::vector<PuzzleSource>& sources) {
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(sources.size());
  for (const auto& source : sources) out.push_back(source.toJson());
  return out;
}

// Elements that do not read as a source are left out and the others keep their order. The array
// test is needed as well as the size, since an object has a size too; anything but an array gives
// an empty list.
std::vector<PuzzleSource> sourcesOf(const JsonValue& list, bool unofficial) {
  std::vector<PuzzleSource> out;
  for (std::size_t i = 0; i < list.size() && list.isArray(); ++i) {
    auto source = unofficial ? PuzzleSource::unofficialFromJson(list.at(i))
                             : PuzzleSource::fromJson(list.at(i));
    if (source) out.push_back(std::move(*source));
  }
  return out;
}

// The pointer leads into `sources` and holds only while that list lives unchanged. With a repeated
// id the first one wins.
const PuzzleSource* firstWithId(const std::vector<PuzzleSource>& sources, std::string_view id) {
  for (const auto& source : sources) {
    if (source.id == id) return &source;
  }
  return nullptr;
}

}  // namespace

// ---- Retention ----

const std::vector<std::string>& Retention::rules() {
  // newest() and label() branch on these exact texts. A rule added here needs its branch in
  // label() too, or it is shown as keeping everything.
  static const std::vector<std::string> all = {"all",    "newest:10", "newest:30", "newest:100",
                                               "days:7", "days:30",   "days:90",   "finished"};
  return all;
}

// Takes a rule only by exact match, so "newest:20" gives the default rule and not the nearest one.
Retention Retention::parse(std::string_view value) {
  for (const auto& rule : rules()) {
    if (rule == value) return Retention(rule);
  }
  return Retention();
}

Retention Retention::parse(const JsonValue& value) {
  return value.isString() ? parse(value.str()) : Retention();
}

// Nothing for the rules that go by age or by finished puzzles; label() tests those once this has
// answered nothing.
std::optional<int> Retention::newest() const {
  if (rule_ == "newest:10") return 10;
  if (rule_ == "newest:30") return 30;
  if (rule_ == "newest:100") return 100;
  return std::nullopt;
}

std::string Retention::label(const AppLocalizations& messages) const {
  if (auto count = newest()) return messages.feedsKeepNewest(*count);
  if (rule_ == "days:7") return messages.feedsKeepWeek();
  if (rule_ == "days:30") return messages.feedsKeepMonth();
  if (rule_ == "days:90") return messages.feedsKeepThreeMonths();
  if (rule_ == "finished") return messages.feedsKeepFinished();
  return messages.feedsKeepAll();
}

// ---- SourceState ----

void SourceState::markSeen(const std::string& link) {
  // A link that is already known keeps its old place, so meeting it again does not save it from
  // being dropped as one of the oldest.
  if (std::find(seen.begin(), seen.end(), link) != seen.end()) return;
  seen.push_back(link);
  // New links go to the end, so the oldest go from the front. Reading does not trim the list: with
  // 3500 links from a file, the next new one makes 3501 and 501 are dropped at once.
  if (seen.size() > kSeen) seen.erase(seen.begin(), seen.end() - kSeen);
}

void SourceState::capKeys() {
  keys.keepNewest(kKeys);
}

// The key is recorded first and stands by itself: an item that is too long is not kept, but the
// puzzle still counts as one of this feed's. An item stored earlier under the same key then stays
// as it is.
void SourceState::addKey(const std::string& key, const std::string& item) {
  keys.insert(key);
  capKeys();
  if (!withinUnits(item, kItemLength)) return;
  items.set(key, item);
  items.keepNewest(kItems);
}

// A call adds at most one day and both readers stop at the cap, so dropping the single oldest day
// is enough to get back to 5000.
void SourceState::markMissing(const std::string& day) {
  missing.insert(day);
  if (missing.size() > kMissing) missing.erase(missing.items().front());
}

// Each field is read by itself, and one of the wrong type keeps its default without spoiling the
// rest.
SourceState SourceState::fromJson(const JsonValue& value) {
  SourceState state;
  if (!value.isObject()) return state;
  // `on` has three values: true, false and not set. Anything but a boolean leaves it not set,
  // which migrate() tells apart from a feed that was switched off.
  if (const JsonValue on = value["on"]; on.isBool()) state.on = on.isTrue();
  state.keep = Retention::parse(value["keep"]);
  state.bell = value["bell"].isTrue();
  const JsonValue seen = value["seen"];
  state.seen.reserve(seen.size());
  for (std::size_t i = 0; seen.isArray() && i < seen.size(); ++i) {
    if (const JsonValue link = seen.at(i); link.isString()) state.seen.emplace_back(link.str());
  }
  const JsonValue files = value["files"];
  state.files.reserve(files.size());
  for (std::size_t i = 0; files.isObject() && i < files.size(); ++i) {
    // A file whose time cannot be read is left out and the others are kept.
    if (auto time = timeOf(files.valueAt(i))) state.files.set(std::string(files.nameAt(i)), *time);
  }
  const JsonValue links = value["links"];
  state.links.reserve(links.size());
  for (std::size_t i = 0; links.isObject() && i < links.size(); ++i) {
    if (const JsonValue path = links.valueAt(i); path.isString()) {
      state.links.set(std::string(links.nameAt(i)), std::string(path.str()));
    }
  }
  const JsonValue keys = value["keys"];
  // The length comes from the file, so the space taken in advance is held to the cap.
  state.keys.reserve(std::min(keys.size(), kKeys));
  // Only accepted keys count towards the cap here.
  for (std::size_t i = 0; keys.isArray() && i < keys.size() && state.keys.size() < kKeys; ++i) {
    if (const JsonValue key = keys.at(i); key.isString() && isPuzzleKey(key.str())) {
      state.keys.insert(std::string(key.str()));
    }
  }
  const JsonValue items = value["items"];
  state.items.reserve(std::min(items.size(), kItems));
  // Here the cap counts the members looked at, refused ones included, which is also how
  // readMembers counts its names.
  for (std::size_t i = 0; items.isObject() && i < std::min(items.size(), kItems); ++i) {
    const JsonValue item = items.valueAt(i);
    if (isPuzzleKey(items.nameAt(i)) && item.isString() && withinUnits(item.str(), kItemLength)) {
      state.items.set(std::string(items.nameAt(i)), std::string(item.str()));
    }
  }
  const JsonValue missing = value["missing"];
  for (std::size_t i = 0;
       missing.isArray() && i < missing.size() && state.missing.size() < kMissing; ++i) {
    if (const JsonValue day = missing.at(i); day.isString() && isDayText(day.str())) {
      state.missing.insert(std::string(day.str()));
    }
  }
  state.lastChecked = timeOf(value["lastChecked"]);
  std::optional<std::string> errorText;
  if (const JsonValue error = value["lastError"]; error.isString()) {
    errorText = std::string(error.str());
  }
  // Settled once both parts are known, since the text matters only when the code cannot be used.
  state.lastError = errorOf(codeOf(value["lastErrorCode"]), std::move(errorText));
  if (const JsonValue key = value["lastKey"]; key.isString())
    state.lastKey = std::string(key.str());
  return state;
}

// Starts from a fresh record, so a key missing from the object leaves its default and nothing from
// an earlier reading stays behind.
void SourceState::read(JsonPull& pull) {
  *this = SourceState();
  // The two error members may come in either order, so both are held back and combined after the
  // walk.
  std::optional<std::string> errorText;
  std::optional<Message> errorCode;
  pull.members([&](std::string_view name) {
    if (name == "on") {
      on = pull.boolean();
    } else if (name == "keep") {
      const auto rule = pull.string();
      keep = rule ? Retention::parse(*rule) : Retention();
    } else if (name == "bell") {
      // Comparing the optional with true makes a missing or non-boolean value count as false.
      bell = pull.boolean() == true;
    } else if (name == "seen") {
      // If the name is repeated, only its last list counts.
      seen.clear();
      pull.elements([&] {
        if (const auto link = pull.string()) seen.emplace_back(*link);
      });
    } else if (name == "files") {
      // `npos` as the cap stands for no limit: the files and the links are kept whole.
      readMembers(pull, files, PositionIndex::npos, [&](std::string_view) { return timeOf(pull); });
    } else if (name == "links") {
      readMembers(pull, links, PositionIndex::npos, [&](std::string_view) { return textOf(pull); });
    } else if (name == "keys") {
      readStrings(pull, keys, kKeys, isPuzzleKey);
    } else if (name == "items") {
      readMembers(pull, items, kItems, [&](std::string_view key) -> std::optional<std::string> {
        const auto item = pull.string();
        if (!item || !isPuzzleKey(key) || !withinUnits(*item, kItemLength)) return std::nullopt;
        return std::string(*item);
      });
    } else if (name == "missing") {
      readStrings(pull, missing, kMissing, isDayText);
    } else if (name == "lastChecked") {
      lastChecked = timeOf(pull);
    } else if (name == "lastError") {
      errorText = textOf(pull);
    } else if (name == "lastErrorCode") {
      errorCode = codeOf(pull);
    } else if (name == "lastKey") {
      lastKey = textOf(pull);
    }
  });
  lastError = errorOf(std::move(errorCode), std::move(errorText));
}

// Keys, order and conditions here must match writeState, which produces the same text for saving
// without building the tree.
Json SourceState::toJson() const {
  Json out = objectJson();
  Members m(out);
  m.put("on", on ? Json(*on) : Json(nullptr));
  m.put("keep", keep.rule());
  // The bell and the empty lists of keys, items and missing days are left out of the file; the
  // readers take their absence as the default.
  if (bell) m.put("bell", true);
  m.put("seen", seen);
  Json filesJson = objectJson();
  Members f(filesJson);
  for (const auto& [path, time] : files) f.put(path, local_time::isoText(time));
  m.put("files", std::move(filesJson));
  Json linksJson = objectJson();
  Members l(linksJson);
  for (const auto& [link, path] : links) l.put(link, path);
  m.put("links", std::move(linksJson));
  if (!keys.empty()) m.put("keys", keys.items());
  if (!items.empty()) {
    Json itemsJson = objectJson();
    Members i(itemsJson);
    for (const auto& [key, item] : items) i.put(key, item);
    m.put("items", std::move(itemsJson));
  }
  if (!missing.empty()) m.put("missing", missing.items());
  m.put("lastChecked", timeJson(lastChecked));
  // The text is that of the language in use at the moment of saving. An error that is only a text
  // gets no code beside it, and the next load tries to recognise it.
  m.put("lastError", lastError ? Json(lastError->inCurrent()) : Json(nullptr));
  if (lastError && !lastError->isText()) m.put("lastErrorCode", codeJson(*lastError));
  m.put("lastKey", optionalText(lastKey));
  return out;
}

namespace {

// The text of `SourceState::toJson()` of `state`. `pass()` is called after each entry of
// the long lists, so that a caller writing a file can hand on what is written in parts.
template <class Pass>
void writeState(Writer& out, local_time::IsoTexts& times, const SourceState& state, Pass&& pass) {
  // The commas of this record are counted apart from those of the object around it.
  bool first = true;
  out.put('{');
  appendKey(out, "on", first);
  out.raw(state.on ? (*state.on ? "true" : "false") : "null");
  appendKey(out, "keep", first);
  out.string(state.keep.rule());
  if (state.bell) {
    appendKey(out, "bell", first);
    out.raw("true");
  }
  appendKey(out, "seen", first);
  appendStrings(out, state.seen, pass);
  appendKey(out, "files", first);
  appendMembers(
      out, state.files, [&](StateTime time) { appendTimeString(out, times, time); }, pass);
  const auto text = [&](const std::string& value) { out.string(value); };
  appendKey(out, "links", first);
  appendMembers(out, state.links, text, pass);
  if (!state.keys.empty()) {
    appendKey(out, "keys", first);
    appendStrings(out, state.keys.items(), pass);
  }
  if (!state.items.empty()) {
    appendKey(out, "items", first);
    appendMembers(out, state.items, text, pass);
  }
  if (!state.missing.empty()) {
    appendKey(out, "missing", first);
    appendStrings(out, state.missing.items(), pass);
  }
  appendKey(out, "lastChecked", first);
  appendTime(out, times, state.lastChecked);
  appendKey(out, "lastError", first);
  appendText(out, state.lastError ? std::optional(state.lastError->inCurrent()) : std::nullopt);
  if (state.lastError && !state.lastError->isText()) {
    appendKey(out, "lastErrorCode", first);
    // The code is small enough to go through a Json value. With `replace`, bytes that are not
    // valid UTF-8 are written as the replacement character; the default handling would throw in
    // the middle of a save.
    out.raw(codeJson(*state.lastError).dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  appendKey(out, "lastKey", first);
  appendText(out, state.lastKey);
  out.put('}');
}

}  // namespace

// Everything stays in one string here, so `pass` has nothing to do.
void SourceState::appendJson(std::string& text) const {
  Writer out(text);
  local_time::IsoTexts times;
  writeState(out, times, *this, [] {});
}

// ---- The built-in directory ----

std::vector<DirectoryCategory> builtInDirectory() {
  // This directory stands in until one has come from the site. migrate() looks for `makersFeedId`
  // in it, so this entry must keep that id.
  PuzzleSource makers{
      .id = std::string(makersFeedId),
      .name = "Indie Grids",
      .kind = SourceKind::rss,
      .url = site::url("/feeds/makers.xml"),
      .by = "Independent setters",
      .about = "New crosswords from independent setters, a few each week.",
      .homepage = site::url("/makers"),
  };
  PuzzleSource kids{
      .id = "quillet-kids",
      .name = "Little Grids",
      .kind = SourceKind::rss,
      .url = site::url("/feeds/kids.xml"),
      .by = "Little Grids",
      .about = "Small crosswords with friendly clues.",
  };
  return {
      DirectoryCategory{"makers",
                        "Puzzle makers",
                        "Puzzles from independent makers, shared with their permission.",
                        {std::move(makers)}},
      DirectoryCategory{"kids", "For kids", "Puzzles made for younger solvers.", {std::move(kids)}},
  };
}

// ---- Reading and writing ----

SourcesState SourcesState::fromJson(const JsonValue& value) {
  SourcesState state;
  if (!value.isObject()) return state;
  // Every entry is read by itself: a value of the wrong shape drops that entry only,
  // and the reading goes on, so that the next save keeps everything else.
  const JsonValue states = value["states"];
  for (std::size_t i = 0; states.isObject() && i < states.size(); ++i) {
    state.states.set(std::string(states.nameAt(i)), SourceState::fromJson(states.valueAt(i)));
  }
  // Has to follow the states: for an old file readRest ends in migrate(), which removes and
  // changes entries of `states`.
  state.readRest(value);
  return state;
}

namespace {

// The keys of the file besides "states": small, and read through a document of their own.
bool isRestKey(std::string_view name) {
  // A new key at the top of the file has to be added here as well as in readRest. Otherwise
  // fromText passes over it and the next save loses its value.
  static constexpr std::string_view keys[] = {
      "version",       "custom",    "catalog", "directory",     "unofficial", "withdrawn",
      "withdrawnTold", "catalogAt", "added",   "lastAutoCheck", "pages"};
  return std::find(std::begin(keys), std::end(keys), name) != std::end(keys);
}

}  // namespace

std::optional<SourcesState> SourcesState::fromText(std::string& text) {
  // One pass over the text: the per-feed states, which grow to tens of megabytes, are read
  // straight into their records; the other keys are gathered as written into a small
  // object of their own, which is read as a document (a repeated key keeping its last
  // value there as in the file).
  SourcesState state;
  std::string rest;
  bool object = false;
  const bool parsed = JsonPull::read(
      text, kFileCap,
      [&](JsonPull& root) {
        // Afresh at each reading (a text with a mended escape is read twice).
        state.states = InsertionOrderedMap<SourceState>();
        // For {"version":2,"states":{...},"added":[]} this grows to {"version":2,"added":[]}.
        rest.assign(1, '{');
        object = root.members([&](std::string_view name) {
          if (name == "states") {
            state.states = InsertionOrderedMap<SourceState>();
            root.members([&](std::string_view id) {
              // The record is put into the map first and then filled in place, so a large one is
              // not built elsewhere and moved. A repeated id starts again from an empty record.
              state.states.set(std::string(id), SourceState()).read(root);
            });
          } else if (isRestKey(name)) {
            if (const auto raw = root.raw()) {
              // A size above 1 means that a member already follows the opening brace, so a comma
              // is due.
              if (rest.size() > 1) rest += ',';
              rest += '"';
              // The name goes in without escaping, which holds because isRestKey lets through only
              // its fixed plain names.
              rest += name;
              rest += "\":";
              rest += *raw;
            }
          }
        });
      },
      kDepth);
  // Text that does not parse, or whose top value is no object, gives nothing, and load() then
  // treats the file as unread.
  if (!parsed || !object) return std::nullopt;
  rest += '}';
  const auto document = JsonDocument::parse(rest, kFileCap, kDepth);
  if (!document) return std::nullopt;  // each piece passed the same checks in the file
  state.readRest(document->root());
  return state;
}

// The optional lists are set only from an array, so null or a missing key leaves them unset. That
// differs from an empty list: an unset directory means the built-in one, an empty one means no
// categories.
void SourcesState::readRest(const JsonValue& value) {
  SourcesState& state = *this;
  state.custom = sourcesOf(value["custom"], false);
  if (const JsonValue catalog = value["catalog"]; catalog.isArray()) {
    state.catalog = sourcesOf(catalog, false);
  }
  if (const JsonValue directory = value["directory"]; directory.isArray()) {
    std::vector<DirectoryCategory> categories;
    for (std::size_t i = 0; i < directory.size(); ++i) {
      if (auto category = DirectoryCategory::fromJson(directory.at(i))) {
        categories.push_back(std::move(*category));
      }
    }
    state.directory = std::move(categories);
  }
  if (const JsonValue unofficial = value["unofficial"]; unofficial.isArray()) {
    state.unofficial = sourcesOf(unofficial, true);
  }
  if (auto withdrawn = Withdrawn::fromJson(value["withdrawn"])) {
    // This also replaces the list behind withdrawnNow(), so reading a state has an effect beyond
    // this object.
    state.setWithdrawn(std::move(*withdrawn));
  }
  const JsonValue told = value["withdrawnTold"];
  std::size_t strings = 0;
  for (std::size_t i = 0; told.isArray() && i < told.size() && strings < kTold; ++i) {
    if (const JsonValue id = told.at(i); id.isString()) {
      ++strings;
      state.withdrawnTold.insert(std::string(id.str()));
    }
  }
  state.catalogAt = timeOf(value["catalogAt"]);
  for (auto& source : sourcesOf(value["added"], false)) {
    // The id is copied before the move, which may leave `source.id` empty.
    std::string id = source.id;
    state.added.set(id, std::move(source));
  }
  state.lastAutoCheck = timeOf(value["lastAutoCheck"]);
  const JsonValue pages = value["pages"];
  // The cap counts the members looked at, refused ones included.
  for (std::size_t i = 0; pages.isObject() && i < std::min(pages.size(), kPages); ++i) {
    const JsonValue address = pages.valueAt(i);
    if (!isPuzzleKey(pages.nameAt(i)) || !address.isString()) continue;
    std::string text(address.str());
    if (isWebAddress(text)) state.pages.set(std::string(pages.nameAt(i)), std::move(text));
  }
  const JsonValue version = value["version"];
  // No version, one that is not a whole number, or 1 and below means an old file. This stays last
  // because migrate() needs the directory, the withdrawn list and `added` already read. Saves
  // write version 2, so a file goes through it once.
  if (!version.isInt() || version.asInt() <= 1) state.migrate();
}

// Brings a file from before version 2 up to date: the starter feed goes, and the makers feed
// becomes one followed through `added`, unless the user had switched it off.
void SourcesState::migrate() {
  states.erase(std::string(starterFeedId));
  if (catalog) {
    std::erase_if(*catalog, [](const PuzzleSource& source) {
      return source.id == starterFeedId || source.id == makersFeedId;
    });
  }
  const std::string makers(makersFeedId);
  const SourceState* known = states.find(makers);
  // An `on` that is not set does not equal false, so only an explicit choice to switch the feed
  // off stops here.
  if (known && known->on == false) return;
  std::optional<PuzzleSource> description = inDirectory(makers);
  // inDirectory uses the built-in directory only while no other is stored. This covers a stored
  // directory that has no usable entry for the feed.
  if (!description) {
    for (const auto& category : builtInDirectory()) {
      // Copied, because the list being searched is gone once the loop ends.
      if (const PuzzleSource* found = firstWithId(category.sources, makers)) description = *found;
    }
  }
  // A description that is already stored is kept; only the feed's switch is turned on below.
  if (description && !added.contains(makers)) added.set(makers, *description);
  of(makers).on = true;
}

// Brings the stored descriptions of followed feeds up to date before a save. A feed no longer
// found keeps its last known description, so it can still be followed. The changes are gathered
// first so that `added` is not altered while it is being walked.
void SourcesState::refreshAdded() {
  std::vector<std::pair<std::string, PuzzleSource>> refreshed;
  for (const auto& [id, stored] : added) {
    auto current = stored.unofficial ? inUnofficial(id) : inDirectory(id);
    if (current) refreshed.emplace_back(id, std::move(*current));
  }
  for (auto& [id, source] : refreshed) added.set(id, std::move(source));
}

Json SourcesState::toJson() {
  refreshAdded();
  return toJson(true);
}

Json SourcesState::toJson(bool withStates) const {
  Json out = objectJson();
  Members m(out);
  // The version and the states must stay the first two members, in this form: saveTo compares the
  // start of the text with a fixed head.
  m.put("version", 2);
  Json statesJson = objectJson();
  statesJson.get_ref<Json::object_t&>().reserve(states.size());
  Members s(statesJson);
  if (withStates) {
    for (const auto& [id, state] : states) s.put(id, state.toJson());
  }
  // Written even without the states, as {}: that empty object is the gap that saveTo fills.
  m.put("states", std::move(statesJson));
  m.put("custom", sourcesJson(custom));
  // The catalogue and the directory are written as null when unset, the unofficial list is left
  // out; readRest takes both as unset.
  m.put("catalog", catalog ? sourcesJson(*catalog) : Json(nullptr));
  if (directory) {
    Json list = Json::array();
    for (const auto& category : *directory) list.push_back(category.toJson());
    m.put("directory", std::move(list));
  } else {
    m.put("directory", nullptr);
  }
  if (unofficial) m.put("unofficial", sourcesJson(*unofficial));
  if (!withdrawn_.isEmpty()) m.put("withdrawn", withdrawn_.toJson());
  if (!withdrawnTold.empty()) m.put("withdrawnTold", withdrawnTold.items());
  if (catalogAt) m.put("catalogAt", local_time::isoText(*catalogAt));
  Json addedJson = Json::array();
  for (const auto& [id, source] : added) addedJson.push_back(source.toJson());
  m.put("added", std::move(addedJson));
  m.put("lastAutoCheck", timeJson(lastAutoCheck));
  if (!pages.empty()) {
    Json pagesJson = objectJson();
    Members p(pagesJson);
    for (const auto& [key, address] : pages) p.put(key, address);
    m.put("pages", std::move(pagesJson));
  }
  return out;
}

fs::path SourcesState::file() {
  return Settings::stateFile("sources.json");
}

// Hands the same object to all callers as long as the path stays the same. When the path changes,
// the file there is loaded afresh, and those who hold the earlier pointer keep the earlier state.
std::shared_ptr<SourcesState> SourcesState::live() {
  struct Cache {
    std::shared_ptr<SourcesState> state;
    fs::path path;
  };
  static Cache cache;
  const fs::path where = file();
  if (!cache.state || cache.path != where) {
    cache.state = load(where);
    cache.path = where;
  }
  return cache.state;
}

std::shared_ptr<SourcesState> SourcesState::load() {
  return load(file());
}

std::shared_ptr<SourcesState> SourcesState::load(const fs::path& path) {
  auto state = std::make_shared<SourcesState>();
  struct stat found {};
  // When the path cannot be looked up, the state starts empty but remembers the path, so the first
  // save goes there.
  if (::stat(path.c_str(), &found) != 0) {
    state->path_ = path;
    return state;  // no file yet
  }
  // The times in the file are local times of the zone in force now.
  local_time::refreshZone();
  std::optional<SourcesState> read;
  // The text is read with spare room at its end, as the JSON reader asks for.
  if (auto text = files::readText(path, kFileCap, JsonDocument::padding)) read = fromText(*text);
  if (read) {
    *state = std::move(*read);
  } else {
    // The device and inode numbers record which file could not be read. The state stays empty, and
    // the mark makes the next save to this path deal with the old file first.
    state->unread_ = files::UnreadFile{path, static_cast<std::uint64_t>(found.st_dev),
                                       static_cast<std::uint64_t>(found.st_ino)};
  }
  // Set after the assignment above, which replaces the whole object, its path included.
  state->path_ = path;
  return state;
}

// Does nothing unless the last load failed on this very path; a save to another path does not
// touch the unread file.
void SourcesState::keepUnreadAside(const fs::path& path) {
  if (!unread_ || unread_->path != path) return;
  if (auto aside = files::keepUnreadAside(*unread_)) {
    std::fprintf(stderr, "QUILLET: the feed state file %s could not be read; kept it as %s\n",
                 path.c_str(), aside->c_str());
  }
  unread_.reset();
}

// A state that was not loaded from a path has none of its own and goes to the usual file.
void SourcesState::save() {
  saveTo(path_.empty() ? file() : path_);
}

void SourcesState::saveTo(const fs::path& path) {
  Settings::guardTestWrite(path);
  // The small parts go through the JSON value; the per-feed states, which grow to tens
  // of megabytes, are written straight into their place in its text.
  refreshAdded();
  // Made after refreshAdded, so that "added" holds the fresh descriptions.
  const std::string rest = toJson(false).dump(-1, ' ', false, Json::error_handler_t::replace);
  // `rest` looks like {"version":2,"states":{},"custom":[...]...}. The head ends after the inner
  // opening brace, so what follows it starts with the closing brace of the states, and the records
  // are written between the two.
  constexpr std::string_view head = R"({"version":2,"states":{)";
  // Checked before the disk is touched, so a changed layout in toJson stops the save and leaves
  // the existing file as it was.
  if (!rest.starts_with(head)) throw std::logic_error("feed state: unexpected layout");
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  // Must come before the write, which puts the new file in the old one's place.
  keepUnreadAside(path);
  files::writeAtomic(path, [&](std::ostream& out) {
    // The text goes to the file in parts of a few hundred kilobytes, through a buffer kept
    // from one save to the next: it stays in the cache, and no save faults in fresh pages
    // for tens of megabytes.
    thread_local std::string buffer;
    // Clearing keeps the memory, which is the point of keeping the buffer from save to save.
    buffer.clear();
    {
      // The writer works on `buffer` and lives in a block of its own, so it is gone before the
      // buffer may be swapped away below.
      Writer text(buffer);
      const auto handOn = [&] {
        out.write(text.written().data(), static_cast<std::streamsize>(text.written().size()));
        text.clear();
      };
      const auto pass = [&] {
        // The size is looked at only between entries, so a part can exceed 256 KiB by whatever the
        // last entry added.
        if (text.written().size() >= kSavePart) handOn();
      };
      text.raw(head);
      local_time::IsoTexts times;
      bool first = true;
      for (const auto& [id, state] : states) {
        appendKey(text, id, first);
        writeState(text, times, state, pass);
      }
      text.raw(std::string_view(rest).substr(head.size()));
      // Hands on what is left since the last full part; without it the end of the file would be
      // missing.
      handOn();
    }
    // A buffer grown far past a part (by one huge entry) is not kept.
    if (buffer.capacity() > kKeptBuffer) std::string().swap(buffer);
  });
}

// ---- Catalogue and withdrawn list ----

void SourcesState::setWithdrawn(Withdrawn list) {
  // Both lists are set together so that code asking withdrawnNow() gets the same answer as this
  // state.
  withdrawn_ = std::move(list);
  withdrawnNow() = withdrawn_;
}

void SourcesState::applyCatalog(const SiteCatalog& site, StateTime now) {
  // The new lists go in before the withdrawn part below, since followedWithdrawn() looks up the
  // current descriptions in them.
  catalog = site.sources;
  directory = site.directory;
  unofficial = site.unofficial;
  // A catalogue without a withdrawn list leaves the present list, and what the user was told, as
  // they are.
  if (site.withdrawn) {
    setWithdrawn(*site.withdrawn);
    // Forgets the notices for feeds that are no longer both followed and withdrawn, so that one
    // withdrawn again later is told of again.
    InsertionOrderedSet still;
    for (const auto& source : followedWithdrawn()) {
      if (withdrawnTold.contains(source.id)) still.insert(source.id);
    }
    InsertionOrderedSet kept;
    // Walking the old list keeps its order: told a, b, c with c and a still withdrawn gives a, c.
    for (const auto& id : withdrawnTold) {
      if (still.contains(id)) kept.insert(id);
    }
    withdrawnTold = std::move(kept);
  }
  catalogAt = now;
}

// ---- Feed lists ----

bool SourcesState::isWithdrawn(const PuzzleSource& source) const {
  return withdrawn_.blocksFeed(source.id, source.url);
}

std::vector<DirectoryCategory> SourcesState::categories() const {
  std::vector<DirectoryCategory> out;
  for (auto& category : directoryFor3(directory ? *directory : builtInDirectory())) {
    std::erase_if(category.sources,
                  [&](const PuzzleSource& source) { return isWithdrawn(source); });
    // A category left without feeds is not shown.
    if (!category.sources.empty()) out.push_back(std::move(category));
  }
  return out;
}

std::vector<PuzzleSource> SourcesState::listed() const {
  std::vector<PuzzleSource> out = featuredFor3(catalog ? *catalog : std::vector<PuzzleSource>());
  std::erase_if(out, [&](const PuzzleSource& source) { return isWithdrawn(source); });
  return out;
}

// Prefers the current description to the stored one. The lookups hide withdrawn feeds, so a
// withdrawn one comes back as stored; callers therefore test the result with isWithdrawn.
PuzzleSource SourcesState::resolved(const PuzzleSource& stored) const {
  auto current = stored.unofficial ? inUnofficial(stored.id) : inDirectory(stored.id);
  return current ? std::move(*current) : stored;
}

std::vector<PuzzleSource> SourcesState::fromDirectory() const {
  const std::vector<PuzzleSource> featured = listed();
  std::vector<PuzzleSource> out;
  for (const auto& [id, stored] : added) {
    // A followed feed that is also featured is already in listed(), and leaving it out here keeps
    // all() from naming it twice.
    if (id == starterFeedId || firstWithId(featured, id)) continue;
    PuzzleSource current = resolved(stored);
    if (!isWithdrawn(current)) out.push_back(std::move(current));
  }
  return out;
}

std::vector<PuzzleSource> SourcesState::ownFeeds() const {
  std::vector<PuzzleSource> out;
  for (const auto& source : custom) {
    if (!isWithdrawn(source)) out.push_back(source);
  }
  return out;
}

// Featured feeds come first, then followed ones, then the user's own. An unofficial feed is in
// here only when it is followed; unofficialSources() gives the rest.
std::vector<PuzzleSource> SourcesState::all() const {
  std::vector<PuzzleSource> out = listed();
  for (auto& source : fromDirectory()) out.push_back(std::move(source));
  for (auto& source : ownFeeds()) out.push_back(std::move(source));
  return out;
}

std::vector<PuzzleSource> SourcesState::unofficialSources() const {
  std::vector<PuzzleSource> out;
  if (!unofficial) return out;
  for (const auto& source : *unofficial) {
    if (!isWithdrawn(source)) out.push_back(source);
  }
  return out;
}

std::optional<PuzzleSource> SourcesState::inDirectory(std::string_view id) const {
  // The first match in `categories`, found without copying the directory: that list is
  // the directory without the starter feed and without withdrawn feeds, in order.
  if (id == starterFeedId) return std::nullopt;
  auto search = [&](const std::vector<DirectoryCategory>& list) -> std::optional<PuzzleSource> {
    for (const auto& category : list) {
      for (const auto& source : category.sources) {
        if (source.id == id && !isWithdrawn(source)) return source;
      }
    }
    return std::nullopt;
  };
  // The match is returned as a copy, so it outlives the built-in list, which exists only for this
  // call.
  return directory ? search(*directory) : search(builtInDirectory());
}

std::optional<PuzzleSource> SourcesState::inUnofficial(std::string_view id) const {
  if (!unofficial) return std::nullopt;
  for (const auto& source : *unofficial) {
    // The first entry with the id decides: if it is withdrawn the search ends there, whereas
    // inDirectory goes on to later entries.
    if (source.id == id) return isWithdrawn(source) ? std::nullopt : std::optional(source);
  }
  return std::nullopt;
}

// Looks only at feeds the user added or entered, not at the featured ones.
std::vector<PuzzleSource> SourcesState::followedWithdrawn() const {
  std::vector<PuzzleSource> out;
  for (const auto& [id, stored] : added) {
    PuzzleSource current = resolved(stored);
    if (isWithdrawn(current)) out.push_back(std::move(current));
  }
  for (const auto& source : custom) {
    if (isWithdrawn(source)) out.push_back(source);
  }
  return out;
}

std::vector<PuzzleSource> SourcesState::withdrawnUntold() const {
  std::vector<PuzzleSource> out = followedWithdrawn();
  std::erase_if(out, [&](const PuzzleSource& source) { return withdrawnTold.contains(source.id); });
  return out;
}

// ---- Following ----

SourceState& SourcesState::of(const std::string& id) {
  if (SourceState* known = states.find(id)) return *known;
  return states.set(id, SourceState());
}

// Following a feed again replaces its description but keeps a record that is still there, with its
// seen links and keys.
void SourcesState::addFromDirectory(const PuzzleSource& source) {
  added.set(source.id, source);
  of(source.id).on = true;
}

// The record goes too, so the feed starts with no seen links, keys or files if it is followed
// again.
void SourcesState::removeFromDirectory(const std::string& id) {
  added.erase(id);
  states.erase(id);
}

bool SourcesState::offersNoAssists(const std::vector<std::string>& feeds) const {
  // True for a feed that has `assists` set and is named in `feeds`. One such feed is enough.
  auto asks = [&](const PuzzleSource& source) {
    return source.assists && std::find(feeds.begin(), feeds.end(), source.id) != feeds.end();
  };
  const auto followable = all();
  // Looked at as well, because a puzzle may name an unofficial feed that is not followed and so is
  // not in all().
  const auto others = unofficialSources();
  return std::any_of(followable.begin(), followable.end(), asks) ||
         std::any_of(others.begin(), others.end(), asks);
}

void SourcesState::rememberPage(const std::string& key, const std::string& address) {
  // An address that is too long changes nothing: one remembered earlier for the same key stays.
  if (text::utf16Length(address) > kAddressLength) return;
  // Erased first so that the key goes to the end as the newest; otherwise a page in use could be
  // dropped by its old place when the list passes 2000.
  pages.erase(key);
  pages.set(key, address);
  pages.keepNewest(kPages);
}

}  // namespace quillet
