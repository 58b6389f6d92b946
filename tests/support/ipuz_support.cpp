/*
 * Supplies ipuz input for tests, from fixture files or a small built-in document. Both readers
 * take the same path: ipuz bytes are converted to .puz bytes, which PuzFile then parses, so a test
 * covers the conversion and its output together.
 */
#include "support/ipuz_support.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/json.hpp"
#include "puzzle/ipuz.hpp"

namespace quillet::testing {

std::vector<std::uint8_t> fixtureBytes(const std::string& path) {
  std::ifstream in(std::string(QUILLET_FIXTURES_DIR) + "/" + path, std::ios::binary);
  // Throws so that a mistyped name does not pass as an empty file.
  if (!in) throw std::runtime_error("missing fixture " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Parsed afresh on each call, so a test can alter its copy freely.
Json smallIpuz() {
  return Json::parse(R"({
    "version": "http://ipuz.org/v2",
    "kind": ["http://ipuz.org/crossword#1"],
    "dimensions": {"width": 3, "height": 3},
    "puzzle": [[1, 2, 3], [4, 0, 0], [5, 0, 0]],
    "solution": [["C", "A", "T"], ["O", "R", "E"], ["W", "E", "D"]],
    "clues": {
      "Across": [[1, "Pet"], [4, "Metal source"], [5, "Married"]],
      "Down": [[1, "Farm animal"], [2, "Musical piece"], [3, "Ted's friend"]]
    }
  })");
}

std::vector<std::uint8_t> ipuzBytes(const Json& doc) {
  const std::string text = doc.dump();
  return {text.begin(), text.end()};
}

PuzFile readIpuz(const Json& doc) {
  return PuzFile::parse(ipuz::ipuzToPuz(ipuzBytes(doc)));
}

PuzFile readIpuzFixture(const std::string& name) {
  return PuzFile::parse(ipuz::ipuzToPuz(fixtureBytes("ipuz/" + name)));
}

}  // namespace quillet::testing
