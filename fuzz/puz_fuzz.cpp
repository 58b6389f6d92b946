// libFuzzer target for the puzzle readers. The first input byte picks the reader; the
// rest is its input. Each reader must either refuse the input with its own problem or
// produce a puzzle whose derived data holds together; anything else aborts.
//
// Add a reader by appending to `readers`.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "puzzle/puz.hpp"
#include "puzzle/puz_writer.hpp"

using namespace quillet;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Everything derived from a puzzle, and the puzzle written again and read back.
void exercise(const PuzFile& p) {
  const Numbering n = p.number();
  check(n.numbers.size() == p.solution().size());
  for (const auto& [number, clue] : n.across) {
    for (std::size_t i = 0; i < n.numbers.size(); ++i) {
      if (n.numbers[i] == number) check(p.wordCells(static_cast<int>(i), true).size() >= 1);
    }
  }
  if (p.lines()) p.lines()->puzClues(n, p.width());
  check(p.key().size() == 16);
  for (std::size_t i = 0; i < p.answers().size(); ++i) {
    if (!p.answers()[i].empty()) check(p.accepts(static_cast<int>(i), p.answers()[i]));
  }

  PuzContent c{.width = p.width(), .height = p.height()};
  for (const auto& answer : p.answers()) {
    c.cells.push_back(answer.empty() ? std::nullopt : std::optional<std::string>(answer));
  }
  c.circles = p.circles();
  c.title = p.title();
  c.author = p.author();
  c.copyright = p.copyright();
  c.clues.assign(p.clues().begin(), p.clues().end());
  c.notes = p.notes();
  c.extras = p.extras();
  const PuzFile again = PuzFile::parse(ipuz::writePuz(c));
  check(again.answers() == p.answers());
  check(again.clues() == p.clues());
  check(again.title() == p.title() && again.author() == p.author());
  check(again.copyright() == p.copyright() && again.notes() == p.notes());
  check(again.circles() == p.circles());
  GridExtras before = p.extras().copyWith({.key = "", .letters = std::map<int, std::string>{}});
  GridExtras after = again.extras().copyWith({.key = "", .letters = std::map<int, std::string>{}});
  check(before == after);
}

void parsePuz(std::span<const std::uint8_t> data) {
  try {
    exercise(PuzFile::parse(data));
  } catch (const FormatError&) {
  }
  ipuz::puzWithLanguage(data, "fr");
}

// Width, height and a block pattern from the first three bytes, JSON after them.
void decodeExtras(std::span<const std::uint8_t> data) {
  if (data.size() < 3) return;
  const int width = 1 + data[0] % 60;
  const int height = 1 + data[1] % 60;
  std::string solution;
  for (int i = 0; i < width * height; ++i)
    solution.push_back((i * 7 + data[2]) % 5 == 0 ? '.' : 'A');
  auto extras = GridExtras::decode(data.subspan(3), width, height, solution);
  if (!extras) return;
  std::vector<std::uint8_t> joined;
  for (const auto& piece : extras->encode())
    joined.insert(joined.end(), piece.begin(), piece.end());
  auto again = GridExtras::decode(joined, width, height, solution);
  check(again && *again == *extras);
}

using Reader = void (*)(std::span<const std::uint8_t>);
constexpr Reader readers[] = {parsePuz, decodeExtras};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t pick = data[0] % std::size(readers);
  readers[pick](std::span(data + 1, size - 1));
  return 0;
}
