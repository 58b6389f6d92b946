#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Readers of crossword publishers outside the English-speaking world: Coquetel XML
// (Brazil), Gioca Cruciverba pages (Italy), the Montevideo collection (Uruguay),
// Przekrój pages (Poland), 42 puzzles JSON (the Netherlands), Raetselzentrale arrow
// words (Germany) and RCI Jeux scripts (France). Each is a pure function from bytes and a language
// code (empty for none) to .puz bytes, failing with ReadProblem.
namespace quillet::intl_formats {

// Coquetel XML → .puz bytes: its words as the clue groups "Horizontais" and "Verticais".
std::vector<std::uint8_t> coquetelToPuz(std::span<const std::uint8_t> bytes, std::string_view lang);

// At most 4 MiB whose head starts with "<" and holds "<palavrascruzadas" within 600 bytes.
bool looksLikeCoquetel(std::span<const std::uint8_t> bytes);

// Gioca Cruciverba page → .puz bytes.
std::vector<std::uint8_t> giocaCruciverbaToPuz(std::span<const std::uint8_t> bytes,
                                               std::string_view lang);

// 1 byte to 4 MiB, not "{" first, with a data-clues array, "crossword-cell" and
// "data-answer".
bool looksLikeGiocaCruciverba(std::span<const std::uint8_t> bytes);

// One published puzzle of a Montevideo collection.
struct MontevideoEntry {
  std::string author;
  std::optional<std::chrono::year_month_day> date;
  std::int64_t id = 0;
  std::string title;

  bool operator==(const MontevideoEntry&) const = default;
};

// The published puzzles of a Montevideo collection, newest first. Throws
// ReadProblem(notCrosswordFile or puzzleFileUnreadable).
std::vector<MontevideoEntry> montevideoPuzzles(std::span<const std::uint8_t> bytes);

// The puzzle `id` of a Montevideo collection → .puz bytes.
std::vector<std::uint8_t> montevideoToPuz(std::span<const std::uint8_t> bytes, std::int64_t id,
                                          std::string_view lang);

// "5 de marzo de 2024" (any letter case, "setiembre" too) as a date, or none. A day past
// the month's end rolls over into the next month.
std::optional<std::chrono::year_month_day> _spanishDate(std::string_view value);

// Przekrój page → .puz bytes.
std::vector<std::uint8_t> przekrojToPuz(std::span<const std::uint8_t> bytes, std::string_view lang);

// 1 byte to 4 MiB, not "{" first, with a Crossword component carrying JSON in data-json.
bool looksLikePrzekroj(std::span<const std::uint8_t> bytes);

// 42 puzzles: true when the input is the format's JSON (at most 4 MiB).
bool looksLikeFortyTwoPuzzles(std::span<const std::uint8_t> bytes);
// The file's own publication day, when it names one as YYYY-MM-DD.
std::optional<std::chrono::year_month_day> fortyTwoPuzzlesDay(std::span<const std::uint8_t> bytes);
// 42 puzzles JSON → .puz bytes; `lang` (empty for none) becomes the puzzle's language.
std::vector<std::uint8_t> fortyTwoPuzzlesToPuz(std::span<const std::uint8_t> bytes,
                                               std::string_view lang);

// Raetselzentrale: true for riddle JSON of the "sweden" type (1 byte to 4 MiB).
bool looksLikeRaetselZentrale(std::span<const std::uint8_t> bytes);
// Riddle JSON → .puz bytes through the arrow-word conversion.
std::vector<std::uint8_t> raetselZentraleToPuz(std::span<const std::uint8_t> bytes,
                                               std::string_view lang);
// The riddle id a puzzle page assigns to `__riddleId` (one to twelve digits).
std::optional<std::int64_t> raetselRiddleId(std::string_view page);
// The day a puzzle page assigns to `__datetime` ("YYYY-MM-DDT…"), the time not read.
std::optional<std::chrono::year_month_day> raetselPageDay(std::string_view page);
// The riddle's address on the page's own site: /api/r/<id>, no query, no fragment.
// None when the page address does not parse.
std::optional<std::string> raetselRiddleLink(std::string_view pageAddress, std::int64_t id);
// A clue's question: parts split at "+" joined again, hyphenated words made whole.
std::string _raetselClue(std::string_view question);

// RCI Jeux: true when the first 400 bytes assign an object to `gamedata` and name
// "nbcaseslargeur".
bool looksLikeRciJeux(std::span<const std::uint8_t> bytes);
// RCI Jeux page script → .puz bytes: mots fléchés through the arrow-word conversion,
// mots croisés with their row and column clue lines.
std::vector<std::uint8_t> rciJeuxToPuz(std::span<const std::uint8_t> bytes, std::string_view lang);

}  // namespace quillet::intl_formats
