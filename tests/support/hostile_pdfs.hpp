#pragma once

// PDF files made to hurt a reader: deep nesting, cycles, decompression bombs, too many
// objects, streams without an end, overlapping objects, pages with huge line lattices or
// glyph counts, huge font tables and non-finite matrices. Each file is made when asked.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillet::testing_support {

struct HostilePdf {
  std::string name;
  std::function<std::vector<std::uint8_t>()> make;
};

// The whole set, cheapest first.
std::vector<HostilePdf> hostilePdfs();

// The file of the case named `name` (an empty file for an unknown name).
std::vector<std::uint8_t> hostilePdf(const std::string& name);

// `text` `times` times over.
std::string repeated(const std::string& text, int times);

// 100,000 LZW codes that decode to megabytes: every code one longer than the last until the
// table is full, then the longest entry over and over.
std::vector<std::uint8_t> lzwBomb();

}  // namespace quillet::testing_support
