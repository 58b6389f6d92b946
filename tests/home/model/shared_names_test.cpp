/*
 * Checks how a shared puzzle's title becomes a file stem and then a free path in a folder, with a
 * set of taken paths standing in for the disk.
 */
#include "home/model/shared_names.hpp"

#include <gtest/gtest.h>

#include <set>

#include "import/import.hpp"

using namespace quillet::home_model;

namespace {

TEST(SharedNames, StemsAndFreePaths) {
  struct Case {
    std::string title;
    std::set<std::string> taken;
    // Titles that leave no usable stem, such as "" and "...", become "Shared puzzle". Numbering
    // starts at 2, after the plain name.
    std::string path;
  } cases[] = {
      {"Sunday Special", {}, "/lib/Shared/Sunday Special.puz"},
      {"", {}, "/lib/Shared/Shared puzzle.puz"},
      {"...", {}, "/lib/Shared/Shared puzzle.puz"},
      {"Mon", {"/lib/Shared/Mon.puz"}, "/lib/Shared/Mon (2).puz"},
      {"Mon", {"/lib/Shared/Mon.puz", "/lib/Shared/Mon (2).puz"}, "/lib/Shared/Mon (3).puz"},
      // A gap further on is not looked for: the first free number wins.
      {"Mon", {"/lib/Shared/Mon.puz", "/lib/Shared/Mon (3).puz"}, "/lib/Shared/Mon (2).puz"},
  };
  for (const auto& c : cases) {
    const auto exists = [&](const std::string& p) { return c.taken.contains(p); };
    EXPECT_EQ(sharedPath("/lib/Shared", sharedStem(c.title), exists), c.path) << c.title;
  }
  EXPECT_EQ(sharedStem("a/b:c"), quillet::safeFileStem("a/b:c"));
}

}  // namespace
