/*
 * Checks the checksum and the section walk for puzzle files. The checksum is compared with a
 * second implementation from the test support, with and without a seed. The walk gets hand-made
 * section bytes, whole and damaged, and each section it returns is checked against its offsets in
 * the buffer.
 */
#include "puzzle/puz_layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/puz_builder.hpp"

using namespace quillet;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& s) {
  return {s.begin(), s.end()};
}

// Section bytes: tag, little-endian length, a checksum the walk ignores, the data.
std::string section(const std::string& tag, const std::string& data, std::size_t declared) {
  // `declared` may differ from the real size, which is how data running past the end is made. The
  // 0 byte after a section is left to the caller.
  std::string out = tag;
  out.push_back(static_cast<char>(declared & 0xFF));
  out.push_back(static_cast<char>(declared >> 8));
  out += "cs";
  return out + data;
}

}  // namespace

TEST(PuzLayout, ChecksumIsTheFormatsRotateAndAdd) {
  // The 300 bytes of 0xFF add up to 76500, more than 16 bits hold, so wrapping around is covered
  // too.
  const std::string texts[] = {"", "\x7F", "ACROSS&DOWN", std::string(300, '\xFF'),
                               "CATOEWED and more text"};
  for (const std::string& text : texts) {
    EXPECT_EQ(puz::checksum(bytesOf(text)), quillet::testing::puzChecksum(text)) << text;
    EXPECT_EQ(puz::checksum(bytesOf(text), 0x1235), quillet::testing::puzChecksum(text, 0x1235))
        << text;
  }
  // Continuing from a seed is checksumming the joined bytes.
  EXPECT_EQ(puz::checksum(bytesOf("and author"), puz::checksum(bytesOf("title"))),
            puz::checksum(bytesOf("titleand author")));
}

TEST(PuzLayout, SectionWalkTakesWhatTheReaderTakes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> tags;  // the sections found, in order
    bool lastTerminated;
  };
  const std::string gext = section("GEXT", "abc", 3);
  const Case cases[] = {
      {"two whole sections", gext + '\0' + section("QLXT", "{}", 2) + '\0', {"GEXT", "QLXT"}, true},
      {"the last terminator missing",
       gext + '\0' + section("QLXT", "{}", 2),
       {"GEXT", "QLXT"},
       false},
      {"data running past the end", gext + '\0' + section("QLXT", "{}", 3), {"GEXT"}, true},
      {"fewer than eight bytes left", gext + '\0' + "QLXT\x02", {"GEXT"}, true},
      {"an empty last section", gext + '\0' + section("LTIM", "", 0), {"GEXT", "LTIM"}, false},
      {"nothing", "", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = bytesOf(c.bytes);
    puz::SectionWalk walk(bytes, 0);
    std::vector<std::string> tags;
    bool terminated = true;
    std::size_t next = 0;
    while (const auto s = walk.next()) {
      EXPECT_EQ(s->begin, next);
      // The data is a view into `bytes`, not a copy, so the buffer has to outlive it. It starts
      // after 4 bytes of tag, 2 of length and 2 of checksum.
      EXPECT_EQ(s->data.data(), bytes.data() + s->begin + 8);
      tags.emplace_back(s->tag);
      terminated = s->terminated;
      // For the first GEXT this is 0 + 8 + 3 + 1 = 12, where the next section has to begin.
      EXPECT_EQ(s->end, s->begin + 8 + s->data.size() + (s->terminated ? 1 : 0));
      next = s->end;
    }
    EXPECT_EQ(tags, c.tags);
    EXPECT_EQ(terminated, c.lastTerminated);
  }
  // A walk that starts past the end (strings ran to the end of the file) finds nothing.
  const auto bytes = bytesOf(gext);
  EXPECT_FALSE(puz::SectionWalk(bytes, bytes.size() + 1).next());
}
