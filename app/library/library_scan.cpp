#include "library/library_scan.hpp"

#include <ctime>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "game/model/local_time.hpp"
#include "library/library_entry.hpp"
#include "platform/text.hpp"
#include "puzzle/puz_file.hpp"
#include "puzzle/read_problem.hpp"
#include "store/store_io.hpp"

namespace quillet::library {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
int digitsValue(std::string_view s) {
  int v = 0;
  for (const char c : s) v = v * 10 + (c - '0');
  return v;
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Midnight of a local calendar day; a month or day out of range rolls over as date
// arithmetic does (month 13 is January of the next year, 30 February is 1 or 2 March).
std::optional<TimePoint> localDay(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return local_time::fromSeconds(t);
}

// The length of a leading "YYYY-MM-DD", or 0.
std::size_t datePrefix(std::string_view s) {
  if (s.size() < 10) return 0;
  for (std::size_t i = 0; i < 10; ++i) {
    if ((i == 4 || i == 7) ? s[i] != '-' : !isDigit(s[i])) return 0;
  }
  return 10;
}

// The date of a copyright line: the first "<letters>[.] <d or dd>, <dddd>" in it, when
// its word is an English month's full name ("© The Daily, March 5, 2024"). One pass:
// a match can only start where a run of letters starts, and ends as that run decides.
std::optional<TimePoint> copyrightDate(std::string_view s) {
  static constexpr std::string_view months[] = {"january",   "february", "march",    "april",
                                                "may",       "june",     "july",     "august",
                                                "september", "october",  "november", "december"};
  std::size_t i = 0;
  while (i < s.size()) {
    if (!isAsciiLetter(s[i])) {
      ++i;
      continue;
    }
    const std::size_t wordStart = i;
    while (i < s.size() && isAsciiLetter(s[i])) ++i;
    const std::string_view word = s.substr(wordStart, i - wordStart);
    std::size_t at = i;
    if (at < s.size() && s[at] == '.') ++at;
    if (at >= s.size() || s[at] != ' ') continue;
    ++at;
    const std::size_t dayStart = at;
    while (at < s.size() && isDigit(s[at]) && at - dayStart < 3) ++at;
    const std::size_t dayDigits = at - dayStart;
    if (dayDigits < 1 || dayDigits > 2) continue;
    if (at + 2 + 4 > s.size() || s[at] != ',' || s[at + 1] != ' ') continue;
    const std::string_view year = s.substr(at + 2, 4);
    bool yearDigits = true;
    for (const char c : year) yearDigits = yearDigits && isDigit(c);
    if (!yearDigits) continue;
    // The first match decides, month name or not.
    const std::string lower = lowerAscii(word);
    for (int m = 0; m < 12; ++m) {
      if (lower == months[m]) {
        return localDay(digitsValue(year), m + 1, digitsValue(s.substr(dayStart, dayDigits)));
      }
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// Whether `c` is white space as regular expressions' "\s" takes it.
bool isSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

// Skips white space from `pos`.
std::size_t skipSpace(std::string_view s, std::size_t pos) {
  while (pos < s.size()) {
    std::size_t next = pos;
    if (!isSpace(text::nextCodePoint(s, next))) break;
    pos = next;
  }
  return pos;
}

// The name without a leading "YYYY-MM-DD - " (spaces around the dash optional).
std::string withoutDate(const std::string& name) {
  if (datePrefix(name) == 0) return name;
  std::size_t at = skipSpace(name, 10);
  if (at >= name.size() || name[at] != '-') return name;
  return name.substr(skipSpace(name, at + 1));
}

// A reader's failure as the problem an unreadable entry keeps: a reader's own problem as
// it is, any other failure (a parser's, the file's) as an unreadable crossword.
ReadProblem problemOf(const std::exception& failure) {
  if (const auto* problem = dynamic_cast<const ReadProblem*>(&failure)) return *problem;
  return ReadProblem(Why::notReadableCrosswordFile);
}

// Title, author, size, key and the rest from the entry's crossword bytes, then its date
// and, when the puzzle has no title, one from its name. `failure` is why there are no
// bytes, when there are none.
void describe(Entry& e, const std::optional<std::vector<std::uint8_t>>& bytes,
              const std::optional<ReadProblem>& failure) {
  if (e.puzPath && !e.unsupportedKind) {
    try {
      if (!bytes) throw failure.value_or(ReadProblem(Why::couldNotBeRead));
      const PuzFile puzzle = PuzFile::parse(*bytes);
      e.title = puzzle.title();
      e.author = puzzle.author();
      e.notes = puzzle.notes();
      e.copyright = puzzle.copyright();
      e.size = std::to_string(puzzle.width()) + "\u00D7" + std::to_string(puzzle.height());
      e.key = puzzle.key();
      e.unchecked = puzzle.extras().unchecked;
    } catch (const UnsupportedPuzzle& problem) {
      e.unsupportedKind = problem.kind();
    } catch (const std::exception& problem) {
      if (e.pdfPath || e.officialPdfPath) {
        // The entry stands for its PDFs.
        e.puzPath.reset();
        e.puzBytes.reset();
      } else {
        e.unreadable = problemOf(problem);
      }
    }
  }
  if (const std::size_t n = datePrefix(e.name)) {
    e.date = localDay(digitsValue(e.name.substr(0, 4)), digitsValue(e.name.substr(5, 2)),
                      digitsValue(e.name.substr(8, 2)));
  } else {
    e.date = copyrightDate(e.copyright);
  }
  if (e.title.empty()) e.title = withoutDate(e.name);
}

// One entry being gathered, with its files' paths relative to the library folder.
struct Gathered {
  Entry entry;
  std::string puz, pdf, officialPdf;  // empty: none
};

}  // namespace

std::vector<Entry> scanFolder(const std::string& libraryPath) {
  const auto folder = store_io::OpenFolder::open(libraryPath);
  if (!folder) return {};
  std::string root = libraryPath;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  const std::string top = root == "/" ? "" : root;
  const auto absolute = [&](const std::string& relative) { return top + "/" + relative; };

  std::vector<Gathered> gathered;
  std::unordered_map<std::string, std::size_t> byName;
  folder->walkFiles([&](const std::string& relative) {
    const std::size_t slash = relative.rfind('/');
    const std::string_view fileName =
        std::string_view(relative).substr(slash == std::string::npos ? 0 : slash + 1);
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return;
    const std::string ending = lowerAscii(fileName.substr(dot + 1));
    const bool puz = ending == "puz";
    const bool pdf = ending == "pdf";
    const bool other = ending == "ipuz" || ending == "jpz" || ending == "xd" ||
                       ending == "exolve" || ending == "json";
    if (!puz && !pdf && !other) return;
    std::string base(fileName.substr(0, dot));
    auto [it, added] = byName.try_emplace(base, gathered.size());
    if (added) {
      gathered.emplace_back();
      gathered.back().entry.name = std::move(base);
    }
    Gathered& g = gathered[it->second];
    if (puz || (other && g.puz.empty())) {
      g.puz = relative;
    } else if (pdf) {
      const std::string folderPath =
          slash == std::string::npos ? top : top + "/" + relative.substr(0, slash);
      std::string& slot = endsWith(lowerAscii(folderPath), "official-pdf") ? g.officialPdf : g.pdf;
      if (slot.empty()) slot = relative;
    }
  });

  std::vector<Entry> entries;
  entries.reserve(gathered.size());
  for (Gathered& g : gathered) {
    Entry& e = g.entry;
    std::optional<std::vector<std::uint8_t>> bytes;
    std::optional<ReadProblem> failure;
    std::optional<TimePoint> puzModified;
    if (!g.puz.empty()) {
      e.puzPath = absolute(g.puz);
      const std::string_view fileName = std::string_view(g.puz).substr(g.puz.rfind('/') + 1);
      const FileFormat format = crosswordFormatOf(fileName);
      // Never more than the format's reader takes: a larger file is not read at all.
      const std::uint64_t cap = format_registry::capFor(format);
      auto read = folder->read(g.puz, cap);
      puzModified = read.modified;
      if (read.bytes) {
        try {
          bytes = crosswordBytes(format, *read.bytes, lowerAscii(fileName));
        } catch (const UnsupportedPuzzle& problem) {
          e.unsupportedKind = problem.kind();
        } catch (const std::exception& problem) {
          // Unreadable: the entry stands for its PDFs, or else for a skipped file.
          failure = problemOf(problem);
        }
      } else {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(*e.puzPath, error);
        failure =
            ReadProblem(!error && size > cap ? Why::tooLargeForCrossword : Why::couldNotBeRead);
      }
    }
    if (!g.pdf.empty()) e.pdfPath = absolute(g.pdf);
    if (!g.officialPdf.empty()) e.officialPdfPath = absolute(g.officialPdf);
    describe(e, bytes, failure);
    if (e.puzPath) {
      e.modified = puzModified;
    } else if (!g.pdf.empty()) {
      e.modified = folder->modified(g.pdf);
    } else if (!g.officialPdf.empty()) {
      e.modified = folder->modified(g.officialPdf);
    }
    if (e.puzPath || e.pdfPath || e.officialPdfPath) entries.push_back(std::move(e));
  }
  return sortEntries(std::move(entries), LibrarySort::created);
}

Task<std::vector<Entry>> scanLibrary(std::string libraryPath) {
  auto scan = [libraryPath] { return scanFolder(libraryPath); };
  co_return co_await runInWorker(scan);
}

}  // namespace quillet::library
