// libFuzzer target for the ipuz reader: any input either reads into .puz bytes that the
// .puz reader accepts, or is refused with the reader's own problem.
#include <cstdint>
#include <span>
#include <string_view>

#include "puzzle/ipuz.hpp"
#include "puzzle/puz.hpp"
#include "puzzle/puzzle_language.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  const std::span<const std::uint8_t> bytes(data, size);
  (void)ipuz::looksLikeIpuz(bytes);
  (void)ipuz::htmlEntities(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<std::uint8_t> puz;
  try {
    puz = ipuz::ipuzToPuz(bytes, "credit");
  } catch (const FormatError&) {
    return 0;
  }
  // What the reader wrote must read back: no problem may escape from here.
  const PuzFile puzzle = PuzFile::parse(puz);
  (void)puzzle.number();
  (void)puzzle_language::puzzleLanguage(puzzle, std::nullopt);
  return 0;
}
