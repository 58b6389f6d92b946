#pragma once

// Zip archives in their classic form (no ZIP64): the central directory and the data of
// one entry, stored or deflated, optionally WinZip-AES-encrypted, with a hard cap on the
// inflated size. All numbers in the format are little-endian.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async.hpp"

namespace quillet {

// The largest archive read, and the largest entry data read synchronously.
inline constexpr std::size_t zipArchiveCap = 26'214'400;
inline constexpr std::size_t zipSyncCap = 2'097'152;
inline constexpr std::size_t zipMaxEntries = 2000;

// One entry of the central directory.
struct ZipEntry {
  std::string name;          // its path in the archive, one byte per character as stored
  std::uint16_t method = 0;  // 0 stored, 8 deflated, 99 WinZip AES
  std::uint16_t flags = 0;   // bit 0: encrypted
  std::uint32_t compressedSize = 0;
  std::uint32_t size = 0;  // declared, not trusted
  std::uint32_t localHeaderOffset = 0;

  // The entry's data out of the whole archive `bytes`, at most `limit` bytes after
  // inflating. Throws ReadProblem (damagedArchive, zipCrypto, unsupportedCompression,
  // tooLargeForCrossword and the AES reasons), the inflater's format failure,
  // ZipPasswordNeeded for an AES entry without a password and ZipPasswordWrong. The
  // bytes must outlive the task: await it at once.
  Task<std::vector<std::uint8_t>> read(std::span<const std::uint8_t> bytes, std::size_t limit,
                                       std::optional<std::string> password) const;
  std::vector<std::uint8_t> readSync(std::span<const std::uint8_t> bytes, std::size_t limit,
                                     const std::optional<std::string>& password) const;
  // The data of an unencrypted entry, at most 2,097,152 bytes; ReadProblem(encryptedArchive)
  // for any encrypted one.
  std::vector<std::uint8_t> readPlainSync(std::span<const std::uint8_t> bytes) const;
};

// The entries of the central directory in its order. Throws ReadProblem (archiveTooLarge,
// notReadableZip, archiveFormatNotSupported, archiveTooManyFiles, damagedArchive).
std::vector<ZipEntry> readZipDirectory(std::span<const std::uint8_t> bytes);

// At least 5 bytes starting with the local header signature "PK\3\4".
bool isZip(std::span<const std::uint8_t> bytes);

}  // namespace quillet
