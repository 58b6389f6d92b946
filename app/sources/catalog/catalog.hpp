#pragma once

// Puzzle feeds ("sources") and the site catalogue that offers them: what a feed is, how
// its description is read from JSON (field by field, dropping what fails a test) and
// written back, and the name of the folder a feed's puzzles are saved in.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async.hpp"
#include "platform/json_fwd.hpp"
#include "sources/catalog/withdrawn.hpp"

namespace quillet {

class JsonValue;

// How a feed's puzzles are found.
enum class SourceKind { rss, latest, dated, listing, monthIndex, fixed, collection };

// The declared format of a feed's puzzle files; `auto_` leaves it to the content.
enum class SourceFormat {
  auto_,
  brainsonly,
  guardian,
  tca,
  rcijeux,
  raetselzentrale,
  fortyTwoPuzzles,
  przekroj,
  crosswordCompiler,
  giocaCruciverba,
  crosswordLabs,
  coquetel,
  montevideo,
};

std::string_view kindId(SourceKind kind);
std::string_view formatId(SourceFormat format);

using Day = std::chrono::year_month_day;

// One feed description. Built in code with designated initialisers; read and written
// with the JSON keys that name its fields.
struct PuzzleSource {
  std::string id{};
  std::string name{};
  SourceKind kind = SourceKind::rss;
  std::string url{};
  std::string by{};
  std::string about{};
  std::string homepage{};
  std::string label{};
  std::vector<int> days{};  // 1 = Monday … 7 = Sunday; empty: every day
  bool onByDefault = false;
  bool official = false;
  bool custom = false;
  bool unofficial = false;
  std::string support{};
  SourceFormat format = SourceFormat::auto_;
  std::string pattern{};
  std::string order = "number";  // "number", "first" or "last"
  std::optional<Day> since{};
  int delay_days = 0;
  std::optional<int> archive_days{};
  std::string lang = "en";
  std::string country{};
  std::optional<std::int64_t> base_number{};  // set only for a numbered source
  std::optional<Day> base_date{};
  bool daily = false;
  std::vector<std::string> items{};  // the links of a fixed source
  int crawl_delay = 0;               // seconds between two downloads in a check
  std::optional<Day> until{};
  bool assists = false;  // true: offered without solving assists

  bool numbered() const { return base_number.has_value(); }

  // None for anything that is not a valid source object; never throws for bad data.
  static std::optional<PuzzleSource> fromJson(const JsonValue& value);
  // `fromJson`, refusing a listing without a pattern, marked unofficial and nothing else.
  static std::optional<PuzzleSource> unofficialFromJson(const JsonValue& value);
  Json toJson() const;

  bool operator==(const PuzzleSource&) const = default;
};

struct DirectoryCategory {
  std::string id;
  std::string name;
  std::string about;
  std::vector<PuzzleSource> sources;  // never empty

  static std::optional<DirectoryCategory> fromJson(const JsonValue& value);
  Json toJson() const;

  bool operator==(const DirectoryCategory&) const = default;
};

struct SiteCatalog {
  std::vector<PuzzleSource> sources;  // the featured feeds
  std::vector<DirectoryCategory> directory;
  std::vector<PuzzleSource> unofficial;
  std::optional<Withdrawn> withdrawn;  // none when the catalogue has no usable list

  // None when "sources" is missing or not an array.
  static std::optional<SiteCatalog> fromJson(const JsonValue& value);
};

// The id of the starter feed, which older catalogues list and this program hides.
inline constexpr std::string_view starterFeedId = "quillet-starter";
// The id of the makers feed of the built-in directory (sources/state).
inline constexpr std::string_view makersFeedId = "quillet-makers";

// "/sources.json" on the product's web site.
std::string catalogUrl();
// The site catalogue, or none after any failure on the way (nothing is reported).
Task<std::optional<SiteCatalog>> fetchCatalog();
// The catalogue's text read as a catalogue: none when it is not JSON or is refused.
std::optional<SiteCatalog> parseCatalog(std::string_view bytes);

// This generation's view of the catalogue: without the starter feed, and, for the
// featured feeds, without the makers feed, which the directory offers instead.
std::vector<DirectoryCategory> directoryFor3(std::vector<DirectoryCategory> categories);
std::vector<PuzzleSource> featuredFor3(std::vector<PuzzleSource> sources);

// The name of a feed's folder under "Sources/" of the library folder.
std::string _folderName(std::string_view name);

// The language code of a "lang" value; "en" when it holds none.
std::string sourceLanguage(const JsonValue& value);

// A calendar day from "YYYY-MM-DD" (year from 1900, a day past the month's end rolls
// over); none for anything else.
std::optional<Day> _day(std::string_view text);
// "YYYY-MM-DD".
std::string _iso(const Day& day);

// Whether `pattern` compiles as a listing pattern. False for a syntax error; any other
// failure of the regular-expression engine passes on.
bool _compiles(std::string_view pattern);

}  // namespace quillet
