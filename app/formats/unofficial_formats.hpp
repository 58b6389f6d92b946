#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json_in.hpp"
#include "puzzle/read_problem.hpp"

// Readers of publishers' own crossword formats that are not published for reuse: the
// Guardian's crossword JSON, found in a file of its own or in the crossword's page, TCA
// JSON, BrainsOnly text files and the monthly indexes that list them.
namespace quillet::unofficial_formats {

// The answers of the puzzle are not published yet (a prize puzzle); fetch it again later.
class AnswersNotOut : public ReadProblem {
 public:
  AnswersNotOut() : ReadProblem(Why::answersNotOut) {}
};

// A decoded document and the crossword object found in it.
struct GuardianData {
  JsonDocument document;
  JsonValue crossword;
};

// Guardian crossword → .puz bytes. Throws ReadProblem or AnswersNotOut.
std::vector<std::uint8_t> guardianToPuz(std::span<const std::uint8_t> bytes);

// True for input of at most 4 MiB that names "entries" and "crossword" or "dimensions"
// and in which `guardianData` finds a crossword.
bool looksLikeGuardian(std::span<const std::uint8_t> bytes);

// The crossword of a JSON text (starting with "{") or of a web page.
std::optional<GuardianData> guardianData(std::string_view text);
std::optional<GuardianData> guardianDataInPage(std::string_view page);

// TCA crossword JSON → .puz bytes. Throws ReadProblem.
std::vector<std::uint8_t> tcaToPuz(std::span<const std::uint8_t> bytes);

// 1 byte to 4 MiB, "{" first, and "metaData" or "gCells" as a quoted key in the first
// 400 bytes.
bool looksLikeTca(std::span<const std::uint8_t> bytes);

// BrainsOnly text file ("ARCHIVE", header, grid, clue lines) → .puz bytes. Throws
// ReadProblem.
std::vector<std::uint8_t> brainsOnlyToPuz(std::span<const std::uint8_t> bytes);

// The first 16 bytes, leading white space removed, start with "ARCHIVE".
bool looksLikeBrainsOnly(std::span<const std::uint8_t> bytes);

// One puzzle of a monthly index: its day and its link.
struct DatedLink {
  std::chrono::year_month_day date;
  std::string link;

  bool operator==(const DatedLink&) const = default;
};

// The dated links of a monthly index (a JSON list of objects with "date" YYYY-MM-DD and
// "feedUrl"), newest first: of the first 62 entries, those whose link has exactly
// `scheme` and `host` and whose day is not after `day`. Throws
// ReadProblem(notPuzzleList) for anything that is not a JSON list.
std::vector<DatedLink> parseMonthIndex(std::span<const std::uint8_t> bytes, std::string_view host,
                                       std::string_view scheme, std::chrono::year_month_day day);

// Bytes as text: over 4 MiB is ReadProblem(unofficialFileTooLarge); strict UTF-8, else
// Latin-1.
std::string _text(std::span<const std::uint8_t> bytes);

}  // namespace quillet::unofficial_formats
