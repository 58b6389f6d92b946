#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Builds .puz bytes field by field, independently of the program's writer, so that tests
// can make the kinds of file found in the wild: other encodings, scrambled and
// diagramless headers, odd sections, damaged tails.
namespace quillet::testing {

struct RawSection {
  std::string tag{};  // four characters
  std::string data{};
  std::optional<std::uint16_t> declaredLength{};  // defaults to data.size()
  bool terminator = true;
};

struct RawPuz {
  int width = 3;
  int height = 3;
  std::string solution;                  // raw bytes, width × height
  std::optional<std::string> player;     // defaults to "-" for open cells, "." for blocks
  std::string title, author, copyright;  // raw bytes (Latin-1 or UTF-8 as the test wants)
  std::vector<std::string> clues;
  std::string notes;
  std::optional<std::uint16_t> clueCount;  // defaults to clues.size()
  std::uint16_t puzzleType = 1;
  std::uint16_t scrambledTag = 0;
  std::uint16_t scrambledChecksum = 0;
  std::string magic = "ACROSS&DOWN";
  std::string version = "1.3";
  std::vector<RawSection> sections;
};

// The Across Lite checksum (rotate right, add byte), continued from `seed`.
std::uint16_t puzChecksum(const std::string& bytes, std::uint16_t seed = 0);

std::vector<std::uint8_t> buildPuz(const RawPuz& puz);

// The .puz scrambling of letters A-Z under a 4-digit key, the inverse of the unlocking.
std::string scramble(std::string s, int key);

// A scrambled .puz of `solution` ("." for blocks) under `key`, as Across Lite stores it.
RawPuz scrambledPuz(const std::string& solution, int width, int height, int key);

// The bytes of a string literal as a vector.
std::vector<std::uint8_t> bytesOf(const std::string& s);

}  // namespace quillet::testing
