/*
 * Checks the parts of the ratings code that need neither a server nor a file: the sentence made
 * from a puzzle's stars, the parsing and writing of buckets, and the day number. Text goes in
 * through parseBucket() or readText(), and the result is compared with plain values or with what
 * the JSON library writes for the same data. The language is shared by the whole process, so the
 * test that changes it sets it back.
 */
#include "stats/ratings/ratings.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "l10n/l10n.hpp"
#include "platform/json.hpp"

using namespace quillet;

namespace {

TEST(PuzzleStars, LineSaysOnceAndLeavesOutMissingMinutes) {
  // line() takes no language and uses the current one, so it has to be set before the cases run.
  L10n::setCurrent(L10n::resolve("en_US"));
  struct Case {
    PuzzleStars stars;
    std::string line;
  };
  // Minutes of 0 or below leave out the "usually in" part, as with 0 and -4. One finish reads
  // "once", and the number of ratings does not appear in the sentence.
  const Case cases[] = {
      {{4.2, 3, 1, 0}, "4.2 stars, finished once"},
      {{5.0, 3, 12, 0}, "5.0 stars, finished 12 times"},
      {{1.0, 3, 2, 9}, "1.0 stars, finished 2 times, usually in about 9 min"},
      {{3.5, 3, 1, -4}, "3.5 stars, finished once"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.stars.line(), c.line);

  L10n::setCurrent(L10n::resolve("de"));
  std::string german = PuzzleStars{4.2, 3, 2, 0}.line();
  EXPECT_NE(german.find("4,2"), std::string::npos) << german;
  // Tests that run later in the same process would otherwise get German texts.
  L10n::setCurrent(L10n::resolve("en_US"));
}

TEST(RatingBuckets, ReadOnlyWellFormedEntries) {
  const std::string id = "a1b2c3d4e5f60718";
  // Two entries are kept, with 57 and 3 clamped to 5.0 and 1.0. The rest are dropped one by one
  // without failing the bucket: a count given as text, three values, five values, an uppercase id,
  // 4e1 (equal to 40 but not written as an integer) and an object instead of a list.
  auto stars = ratings::parseBucket(R"({")" + id +
                                    R"(":[57,3,4,0],"a1b2c3d4e5f60719":[3,1,1,12],)"
                                    R"("a1b2c3d4e5f6071a":[40,1,"2",3],)"
                                    R"("a1b2c3d4e5f6071b":[40,1,2],)"
                                    R"("a1b2c3d4e5f6071c":[40,1,2,3,4],)"
                                    R"("A1B2C3D4E5F6071D":[40,1,2,3],)"
                                    R"("a1b2c3d4e5f6071e":[4e1,1,2,3],)"
                                    R"("a1b2c3d4e5f6071f":{"a":1}})");
  ASSERT_TRUE(stars);
  ASSERT_EQ(stars->size(), 2u);
  EXPECT_EQ(stars->at(id), (PuzzleStars{5.0, 3, 4, 0}));
  EXPECT_EQ(stars->at("a1b2c3d4e5f60719").average, 1.0);

  EXPECT_FALSE(ratings::parseBucket("[]"));
  EXPECT_FALSE(ratings::parseBucket("{"));
  // Spaces before "{}" are valid JSON, so it is the size of 50 MiB that gets this refused.
  EXPECT_FALSE(ratings::parseBucket(std::string(50u << 20, ' ') + "{}"));
  EXPECT_FALSE(ratings::parseBucket(std::string(2000, '[') + std::string(2000, ']')));
}

// Entries in any order, repeated ids (the last counts), averages beyond the range and
// counts at the ends of the 64-bit range: what the store writes is what the JSON library
// writes of the same object, entries in id order.
TEST(RatingBuckets, AwkwardValuesAreWrittenAsTheJsonLibraryWritesThem) {
  constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* id;
    std::int64_t average, ratings, finishes, minutes;
    std::int64_t written;  // the average as written back
  };
  // The ids are out of order and one is repeated. The averages sit around both limits: 9 is
  // written as 10 and 51 as 50, while 10, 11, 49 and 50 stay as they are.
  const Case cases[] = {
      {"7f00000000000009", -5, least, -1, 0, 10},
      {"7f00000000000001", 0, 0, 9, 10, 10},
      {"7fffffffffffffff", 9, 99, 100, -100, 10},
      {"7f00000000000000", 10, most, 1234567890123, -99, 10},
      {"7f0000000000000a", 11, 1, 2, 3, 11},
      {"7f00000000000009", 49, 5, 6, 7, 49},  // replaces the first of this id
      {"7f0000000000000b", 50, 10, 100, 1000, 50},
      {"7f0000000000000c", 51, most, least, most, 50},
      {"7f0000000000000d", most, 1, 1, 1, 50},
      {"7f0000000000000e", least, 2, 2, 2, 10},
      {"7f0000000000000f", 25, 99, 99, 99, 25},
  };
  std::map<std::string, std::vector<std::int64_t>> byId;
  std::string text;
  for (const Case& c : cases) {
    text += (text.empty() ? "\"" : ",\"") + std::string(c.id) + "\":" +
            Json(std::vector<std::int64_t>{c.average, c.ratings, c.finishes, c.minutes}).dump();
    // A later case with the same id overwrites the earlier one, and the map sorts by id, which
    // gives the order expected from the store.
    byId[c.id] = {c.written, c.ratings, c.finishes, c.minutes};
  }
  // The library keeps members in the order they are set: buckets and ids go in in order.
  Json expected = Json::object();
  for (const auto& [id, values] : byId) expected[id] = values;
  const std::string secret(64, 'b');
  Json file = {{"secret", secret},
               {"queue", Json::array()},
               {"buckets",
                {{"00", {{"fetched", least}, {"stars", Json::object()}}},
                 {"7f", {{"fetched", most}, {"stars", expected}}}}}};
  // The empty path names no file; the data passes through readText() and toText() alone.
  Ratings ratings{std::filesystem::path()};
  // Bucket "7f" comes before "00" here and there is no queue, yet the output must list "00" first
  // and contain an empty queue.
  ASSERT_TRUE(ratings.readText(R"({"secret":")" + secret +
                               R"(","buckets":{"7f":{"fetched":9223372036854775807,"stars":{)" +
                               text + R"(}},"00":{"fetched":-9223372036854775808,"stars":{}}}})"));
  EXPECT_EQ(ratings.toText(), file.dump());

  // A bucket answer reads the same, and finds each id by its text.
  auto answer = ratings::parseBucket("{" + text + "}");
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, ratings.buckets().at("7f").stars);
  // Eleven cases with one repeated id leave ten entries.
  ASSERT_EQ(answer->size(), std::size(cases) - 1);
  EXPECT_EQ(answer->at("7f00000000000009"), (PuzzleStars{4.9, 5, 6, 7}));
  // An id must match in full: this one is a stored id cut to 15 digits, the next has 17, and the
  // third has the right length but is not stored. find() answers these with null, while at()
  // throws.
  EXPECT_EQ(answer->find("7f0000000000000"), nullptr);
  EXPECT_EQ(answer->find("7f000000000000100"), nullptr);
  EXPECT_EQ(answer->find("7f00000000000002"), nullptr);
  EXPECT_THROW((void)answer->at("7f00000000000002"), std::out_of_range);
}

TEST(RatingBuckets, DayNumbersChangeAtMidnightUtc) {
  EXPECT_EQ(ratings::dayNumber(0), 0);
  // The last millisecond of a day still belongs to it; one more starts day 1. The part of a day is
  // cut off, so 20509.26 days give 20509.
  EXPECT_EQ(ratings::dayNumber(86'399'999), 0);
  EXPECT_EQ(ratings::dayNumber(86'400'000), 1);
  EXPECT_EQ(ratings::dayNumber(1'772'000'000'000), 20509);
}

}  // namespace
