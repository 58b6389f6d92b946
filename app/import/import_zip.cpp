/*
 * Reads zip archives held wholly in memory and imports the puzzles found in them. readZipDirectory
 * locates the end record and turns the central directory into ZipEntry values, which carry offsets
 * and sizes but no data, so reading an entry needs the same archive bytes again. A read goes from
 * the local header to the raw bytes, through AES decryption when the entry is encrypted, then
 * through decoding under a limit. _importZip drives this in directory order, hands crossword
 * entries to saveCrossword, calls itself for an inner archive and gathers skips in one shared
 * result.
 */
#include "import/import_zip.hpp"

#include "import/import.hpp"
#include "import/inflate_io.hpp"
#include "import/zip_aes.hpp"
#include "puzzle/read_problem.hpp"
#include "store/library_store.hpp"

namespace quillet {

namespace {

constexpr std::uint32_t endSignature = 0x06054B50;
constexpr std::uint32_t centralSignature = 0x02014B50;
constexpr std::uint32_t localSignature = 0x04034B50;
constexpr std::size_t endSize = 22;
constexpr std::size_t maxComment = 65'535;
constexpr std::size_t centralSize = 46;
constexpr std::size_t localSize = 30;

std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Views into the archive bytes given to localData; they own nothing and last only as long as those
// bytes.
struct LocalData {
  std::span<const std::uint8_t> extra;
  std::span<const std::uint8_t> data;
};

LocalData localData(const ZipEntry& entry, std::span<const std::uint8_t> bytes) {
  const std::size_t at = entry.localHeaderOffset;
  if (bytes.size() < localSize || at > bytes.size() - localSize ||
      le32(bytes, at) != localSignature) {
    throw ReadProblem(Why::damagedArchive);
  }
  // The local header has its own name and extra lengths, which may differ from the central
  // directory's, so the data offset must come from these. The compressed size is taken from the
  // directory entry, because a local header may hold zero there when the archive was written as a
  // stream.
  const std::size_t nameLength = le16(bytes, at + 26);
  const std::size_t extraLength = le16(bytes, at + 28);
  const std::size_t extraAt = at + localSize + nameLength;
  const std::size_t dataAt = extraAt + extraLength;
  if (dataAt > bytes.size() || entry.compressedSize > bytes.size() - dataAt) {
    throw ReadProblem(Why::damagedArchive);
  }
  return {bytes.subspan(extraAt, extraLength), bytes.subspan(dataAt, entry.compressedSize)};
}

std::vector<std::uint8_t> decode(std::uint16_t method, std::span<const std::uint8_t> data,
                                 std::size_t limit) {
  if (method == 8) return inflateCappedSync(data, limit);
  if (method != 0) throw ReadProblem(Why::unsupportedCompression);
  // Stored data is its own output, so the limit is checked before copying; exactly `limit` bytes
  // pass.
  if (data.size() > limit) throw ReadProblem(Why::tooLargeForCrossword);
  return {data.begin(), data.end()};
}

}  // namespace

bool isZip(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 5 && bytes[0] == 0x50 && bytes[1] == 0x4B && bytes[2] == 0x03 &&
         bytes[3] == 0x04;
}

std::vector<ZipEntry> readZipDirectory(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > zipArchiveCap) throw ReadProblem(Why::archiveTooLarge);
  if (bytes.size() < endSize) throw ReadProblem(Why::notReadableZip);
  const std::size_t first = bytes.size() - endSize;
  // An archive comment of up to 65,535 bytes may follow the end record, so its signature is sought
  // from `first` back to `last`, and the match nearest the end wins. A 100,000-byte file gives
  // 99,978 and 34,443; a 22-byte file has only offset 0 to test.
  const std::size_t last = first > maxComment ? first - maxComment : 0;
  std::optional<std::size_t> end;
  for (std::size_t at = first + 1; at-- > last;) {
    if (le32(bytes, at) == endSignature) {
      end = at;
      break;
    }
  }
  if (!end) throw ReadProblem(Why::notReadableZip);

  const std::size_t total = le16(bytes, *end + 10);
  const std::size_t dirSize = le32(bytes, *end + 12);
  const std::uint32_t dirOffset = le32(bytes, *end + 16);
  // All-ones fields are how ZIP64 says that the real value stands in another record, which this
  // reader does not look for.
  if (total == 0xFFFF || dirOffset == 0xFFFFFFFF) {
    throw ReadProblem(Why::archiveFormatNotSupported);
  }
  if (total > zipMaxEntries) throw ReadProblem(Why::archiveTooManyFiles);
  if (dirOffset > bytes.size() || dirSize > bytes.size() - dirOffset) {
    throw ReadProblem(Why::damagedArchive);
  }

  std::vector<ZipEntry> entries;
  entries.reserve(total);
  std::size_t at = dirOffset;
  while (entries.size() < total) {
    // The lengths added for the previous record can carry `at` past the end, so it is compared
    // before the subtraction, which would otherwise wrap. Stopping early leaves fewer than `total`
    // entries, and the archive is then refused as damaged instead of being listed in part.
    if (at > bytes.size() || bytes.size() - at < centralSize ||
        le32(bytes, at) != centralSignature) {
      break;
    }
    const std::size_t nameLength = le16(bytes, at + 28);
    if (bytes.size() - at - centralSize < nameLength) break;
    ZipEntry entry;
    entry.flags = le16(bytes, at + 8);
    entry.method = le16(bytes, at + 10);
    entry.compressedSize = le32(bytes, at + 20);
    entry.size = le32(bytes, at + 24);
    entry.localHeaderOffset = le32(bytes, at + 42);
    entry.name.assign(reinterpret_cast<const char*>(bytes.data()) + at + centralSize, nameLength);
    entries.push_back(std::move(entry));
    // The extra field and comment follow the name: a 9-byte name, 24 extra bytes and no comment
    // put the next record 79 bytes on.
    at += centralSize + nameLength + le16(bytes, at + 30) + le16(bytes, at + 32);
  }
  if (entries.size() < total) throw ReadProblem(Why::damagedArchive);
  return entries;
}

std::vector<std::uint8_t> ZipEntry::readSync(std::span<const std::uint8_t> bytes, std::size_t limit,
                                             const std::optional<std::string>& password) const {
  const LocalData local = localData(*this, bytes);
  if (flags & 1) {
    // Method 99 only marks AES; the real compression method and the key strength come from the
    // local extra field, hence `aes->method` in the decode below. Other encryption is refused
    // before the password is looked at, so nobody is asked for a passphrase that could not help.
    const auto aes = method == 99 ? zip_aes::readAesExtra(local.extra) : std::nullopt;
    if (!aes) throw ReadProblem(Why::zipCrypto);
    if (!password) throw ZipPasswordNeeded();
    const auto plain = zip_aes::aesDecryptEntry(local.data, *password, aes->strength);
    return decode(aes->method, plain, limit);
  }
  return decode(method, local.data, limit);
}

Task<std::vector<std::uint8_t>> ZipEntry::read(std::span<const std::uint8_t> bytes,
                                               std::size_t limit,
                                               std::optional<std::string> password) const {
  co_return readSync(bytes, limit, password);
}

std::vector<std::uint8_t> ZipEntry::readPlainSync(std::span<const std::uint8_t> bytes) const {
  if (flags & 1) throw ReadProblem(Why::encryptedArchive);
  return readSync(bytes, zipSyncCap, std::nullopt);
}

}  // namespace quillet

// ---------------------------------------------------------------------------------------
// Importing an archive

namespace quillet {

// The coroutine owns `bytes`, so the spans given to entry.read stay valid across its awaits. Only
// format failures become skips here: a passphrase failure leaves the function at once, with
// earlier entries already saved.
Task<void> _importZip(LibraryStore store, std::vector<std::uint8_t> bytes, std::string name,
                      std::shared_ptr<ImportResult> result, std::optional<std::string> passphrase,
                      int depth) {
  using namespace import_steps;
  std::vector<ZipEntry> entries;
  try {
    entries = readZipDirectory(bytes);
  } catch (const FormatError& failure) {
    result->skip(name, reasonOf(failure));
    co_return;
  }
  const std::size_t linesBefore = result->lines.size();
  int handled = 0;

  for (const ZipEntry& entry : entries) {
    const std::size_t slash = entry.name.find_last_of("/\\");
    // Either slash may separate folders: "set/one.puz" and "set\one.puz" both give "one.puz".
    const std::string base = slash == std::string::npos ? entry.name : entry.name.substr(slash + 1);
    const std::optional<FileFormat> named = format_registry::formatForName(base);
    if (!named) continue;  // not a puzzle file: passed over without a trace
    const format_registry::Kind kind = format_registry::format(*named).kind;
    const std::size_t cap = format_registry::capFor(*named);

    if (kind == format_registry::Kind::archive && depth == 0) {
      // The declared size allows a skip before any inflating; the cap passed to read still limits
      // the real output when that size is too low.
      if (entry.size > cap) {
        result->skip(base, tooLargeToImport(*named));
        continue;
      }
      std::vector<std::uint8_t> inner;
      try {
        inner = co_await entry.read(bytes, cap, passphrase);
      } catch (const FormatError& failure) {
        result->skip(base, reasonOf(failure));
        continue;
      }
      // At depth 1 a further archive fails the test above and is passed over below, which bounds
      // the recursion.
      co_await _importZip(store, std::move(inner), base, result, passphrase, 1);
      ++handled;
      continue;
    }

    if (!format_registry::isCrossword(kind)) continue;  // nor is a PDF or a deeper archive
    if (entry.size > cap) {
      result->skip(base, tooLargeToImport(*named));
      continue;
    }
    std::vector<std::uint8_t> data;
    try {
      data = co_await entry.read(bytes, cap, passphrase);
    } catch (const FormatError& failure) {
      result->skip(base, reasonOf(failure));
      continue;
    }
    co_await saveCrossword(store, *named, std::move(data), _stem(base), result, base, "Added",
                           passphrase);
    ++handled;
  }

  // A processed entry or a recorded skip already accounts for this archive. One holding only
  // "readme.txt" adds neither, so it goes on to the lines below.
  if (handled > 0 || result->lines.size() != linesBefore) co_return;
  if (depth == 0) {
    // The whole archive may be a zipped JPZ file whose entry has another name.
    std::vector<std::uint8_t> puz;
    bool converted = false;
    try {
      puz = format_registry::toPuz(FileFormat::jpz, bytes, name, passphrase);
      converted = true;
    } catch (const UnsupportedPuzzle& unsupported) {
      result->skip(name, unsupported);
      co_return;
    } catch (const FormatError&) {
      // not a zipped JPZ either
    }
    // Saving stays outside the try, so a format failure raised while saving is not mistaken for
    // the archive not being a JPZ.
    if (converted) {
      co_await savePuz(store, std::move(puz), _stem(name), result, name, "Added");
      co_return;
    }
  }
  result->skip(name, Why::noCrosswordFilesInside);
}

}  // namespace quillet
