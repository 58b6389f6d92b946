/*
 * Runs parsePrintedDate over a table of texts and compares the optional day it returns, from month
 * spellings to days and years out of range.
 */
#include "pdf_import/recognize/printed_date.hpp"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using namespace std::chrono;

TEST(PrintedDateTest, ParsesTheFirstDateLikeText) {
  struct Case {
    const char* text;
    std::optional<year_month_day> date;
  };
  // February 2023 has 28 days, so day 30 is carried two days on, to March 2. Days 0 and 32 are
  // refused instead of carried, as are the years 1899 and 2201.
  const Case cases[] = {
      {"Sunday, January 7, 2024", 2024y / January / 7d},
      {"Jan 7 2024", 2024y / January / 7d},
      {"Sept. 3, 2024", 2024y / September / 3d},
      {"Sep 3 2024", 2024y / September / 3d},
      {"September 3 2024", 2024y / September / 3d},
      {"February 30, 2023", 2023y / March / 2d},  // rolls over
      {"Smarch 7, 2024", std::nullopt},           // the first match is taken, and fails
      {"Smarch 7, 2024 and May 1, 2024", std::nullopt},
      {"January 32, 2024", std::nullopt},
      {"January 0, 2024", std::nullopt},
      {"March 3, 1899", std::nullopt},
      {"March 3, 2201", std::nullopt},
      {"Page 12 2024", std::nullopt},
      {"", std::nullopt},
      {"Puzzle of Mar. 5 2024 - Daily", 2024y / March / 5d},
  };
  for (const Case& c : cases) EXPECT_EQ(parsePrintedDate(c.text), c.date) << c.text;
}

}  // namespace
}  // namespace quillet
