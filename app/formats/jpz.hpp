#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async.hpp"

// The JPZ reader: Crossword Compiler's XML crosswords become .puz bytes with the
// program's own section for what .puz cannot hold. Pure functions, safe on any thread.
namespace quillet::jpz {

// True when the first 4,096 bytes (read one byte per character), after leading white
// space and one byte-order mark, start with "<" and name "rectangular-puzzle" or
// "crossword-compiler".
bool looksLikeJpzXml(std::span<const std::uint8_t> bytes);

// The .puz bytes of a JPZ XML document; a non-empty `credit` ends the notes. Throws
// ReadProblem, or UnsupportedPuzzle for kinds the program cannot play.
std::vector<std::uint8_t> jpzXmlToPuz(std::span<const std::uint8_t> bytes,
                                      std::string_view credit = {});

// The .puz bytes of a JPZ document given as XML or as a zip archive holding it (the
// first entry, in directory order, that looks like JPZ XML; folders and entries over
// 2 MiB are passed over). Over 2 MiB in all is ReadProblem(fileTooLarge); an archive
// without such an entry is ReadProblem(noCrosswordInJpz); an entry that cannot be read
// ends the read with its failure. `password` opens AES-encrypted entries; without it
// such an entry throws ZipPasswordNeeded. The bytes must outlive the task.
Task<std::vector<std::uint8_t>> jpzToPuz(std::span<const std::uint8_t> bytes,
                                         std::string credit = {},
                                         std::optional<std::string> password = std::nullopt);
// The same synchronously, with no credit; an encrypted entry is
// ReadProblem(encryptedArchive). For the library scan's worker.
std::vector<std::uint8_t> jpzToPuzSync(std::span<const std::uint8_t> bytes);
// `jpzToPuz` synchronously (its reads never wait).
std::vector<std::uint8_t> jpzToPuzSync(std::span<const std::uint8_t> bytes, std::string_view credit,
                                       const std::optional<std::string>& password);

}  // namespace quillet::jpz
