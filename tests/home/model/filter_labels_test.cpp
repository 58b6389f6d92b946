/*
 * Checks the exact wording of the filter chips, the count and the sort names, and the span of days
 * offered by the date picker. The plain labels run through tables of input and expected text. The
 * feed chip is read from a LibraryModel over a view of the fixture, so it follows the fixture's
 * feedFilter at the time the view is made.
 */
#include "home/model/filter_labels.hpp"

#include <gtest/gtest.h>

#include "home/model/library_fixture.hpp"

using namespace quillet;
using namespace quillet::home_model;
using quillet::test::localDay;

namespace {

class FilterLabelsTest : public test::LibraryFixture {};

TEST_F(FilterLabelsTest, ChipAndCountTexts) {
  struct Rating {
    // 0 means no rating filter and -1 asks for entries without a rating; from 1 up it is the least
    // number of stars.
    int filter;
    std::string label;
  } ratings[] = {{0, "Rating"}, {-1, "Not rated yet"}, {1, "1★+"}, {5, "5★+"}};
  for (const auto& r : ratings) EXPECT_EQ(ratingLabel(r.filter), r.label) << r.filter;

  struct Count {
    bool filtering;
    std::size_t count, total;
    std::string text;
  } counts[] = {{false, 1, 1, "1 shown"},
                {false, 40, 40, "40 shown"},
                {true, 1, 40, "1 of 40 shown"},
                {true, 30, 1200, "30 of 1200 shown"}};  // plain digits, no grouping
  for (const auto& c : counts) EXPECT_EQ(countText(c.filtering, c.count, c.total), c.text);

  struct Sort {
    LibrarySort sort;
    std::string shortLabel, label;
  } sorts[] = {{LibrarySort::feed, "By feed", "By feed"},
               {LibrarySort::created, "Newest", "Date created"},
               {LibrarySort::added, "Recently added", "Date added"},
               {LibrarySort::played, "Last played", "Last played"}};
  for (const auto& s : sorts) {
    EXPECT_EQ(sortShort(s.sort), s.shortLabel);
    EXPECT_EQ(sortLabel(s.sort), s.label);
  }

  library({{.name = "a", .feed = "daily"}});
  const auto v = view();
  EXPECT_EQ(feedChipLabel(LibraryModel(v)), "Feed");
  feedFilter = "weekly";
  // view() takes over the feed filter as it stands at the call, so the changed filter needs a
  // second view.
  const auto filtered = view();
  EXPECT_EQ(feedChipLabel(LibraryModel(filtered)), "Feed weekly");

  EXPECT_EQ(dateChipLabel(std::nullopt), "Date");
  EXPECT_EQ(dateChipLabel(DateRange{localDay(2026, 3, 5), localDay(2026, 4, 1)}),
            "Mar 5, 2026 – Apr 1, 2026");
}

TEST_F(FilterLabelsTest, TheDatePickerSpansAllDatedEntries) {
  library({{.name = "u", .feed = ""}});
  EXPECT_EQ(datedSpan(entries), std::nullopt);  // nothing dated: the chip does nothing
  // The latest day stands first and the earliest third, with an undated entry between them, so the
  // span can't come from the first and last entries.
  library({{.name = "b", .feed = "", .date = localDay(2026, 2, 1)},
           {.name = "u", .feed = ""},
           {.name = "a", .feed = "", .date = localDay(2025, 12, 31)},
           {.name = "c", .feed = "", .date = localDay(2026, 1, 15)}});
  EXPECT_EQ(datedSpan(entries), (DateRange{localDay(2025, 12, 31), localDay(2026, 2, 1)}));
}

}  // namespace
