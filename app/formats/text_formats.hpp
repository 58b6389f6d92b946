#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Plain-text crossword formats (xd, Exolve) and the router that picks a reader for a
// text file by its name and content (xd, Exolve or Guardian JSON). Every function is pure and may
// run on any thread.
namespace quillet::text_formats {

// The .puz bytes of a text-format file, read by the reader its name's ending or its
// content picks; none when it is no text format and the name does not end in ".json".
// Throws what the chosen reader throws, and ReadProblem(notCrosswordQuilletReads) for
// an unrecognised ".json" file.
std::optional<std::vector<std::uint8_t>> textFormatToPuz(std::span<const std::uint8_t> bytes,
                                                         std::string_view name = {});

// Sniff tests: cheap, bounded, never throw.
bool looksLikeXd(std::span<const std::uint8_t> bytes);
bool looksLikeExolve(std::span<const std::uint8_t> bytes);
// A Guardian crossword as a JSON file of its own (not a web page).
bool looksLikeGuardianFile(std::span<const std::uint8_t> bytes);

// xd crossword → .puz bytes. Throws ReadProblem.
std::vector<std::uint8_t> xdToPuz(std::span<const std::uint8_t> bytes);

// Exolve crossword (a file or a page holding one) → .puz bytes. Throws ReadProblem or
// UnsupportedPuzzle.
std::vector<std::uint8_t> exolveToPuz(std::span<const std::uint8_t> bytes);

// The text from the first "exolve-begin" up to the first "exolve-end" after it.
std::optional<std::string_view> exolveIn(std::string_view text);

// An Exolve colour: "#rgb", "#rrggbb" or a CSS name of the format's table, as 0xRRGGBB.
std::optional<std::uint32_t> _colour(std::string_view token);

// Text-format bytes as text: over 2 MiB is ReadProblem(textFileTooLarge); a leading
// byte-order mark dropped; strict UTF-8, else Latin-1.
std::string _decode(std::span<const std::uint8_t> bytes);

// One clue or heading text: tags removed, HTML entities replaced, cleaned to 500.
std::string _clueText(std::string_view text);

}  // namespace quillet::text_formats
