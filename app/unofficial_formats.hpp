#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json_in.hpp"
#include "read_problem.hpp"

// Readers of publishers' own crossword formats that are not published for reuse: the
// Guardian's crossword JSON, found in a file of its own or in the crossword's page.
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

// Bytes as text: over 4 MiB is ReadProblem(unofficialFileTooLarge); strict UTF-8, else
// Latin-1.
std::string _text(std::span<const std::uint8_t> bytes);

}  // namespace quillet::unofficial_formats
