#include "stats/ratings/ratings.hpp"

#include <gtest/gtest.h>

#include <string>

#include "l10n/l10n.hpp"

using namespace quillet;

namespace {

TEST(PuzzleStars, LineSaysOnceAndLeavesOutMissingMinutes) {
  L10n::setCurrent(L10n::resolve("en_US"));
  struct Case {
    PuzzleStars stars;
    std::string line;
  };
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
  L10n::setCurrent(L10n::resolve("en_US"));
}

TEST(RatingBuckets, ReadOnlyWellFormedEntries) {
  const std::string id = "a1b2c3d4e5f60718";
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
  EXPECT_FALSE(ratings::parseBucket(std::string(50u << 20, ' ') + "{}"));
  EXPECT_FALSE(ratings::parseBucket(std::string(2000, '[') + std::string(2000, ']')));
}

TEST(RatingBuckets, DayNumbersChangeAtMidnightUtc) {
  EXPECT_EQ(ratings::dayNumber(0), 0);
  EXPECT_EQ(ratings::dayNumber(86'399'999), 0);
  EXPECT_EQ(ratings::dayNumber(86'400'000), 1);
  EXPECT_EQ(ratings::dayNumber(1'772'000'000'000), 20509);
}

}  // namespace
