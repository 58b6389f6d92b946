#pragma once

// The texts of the library filter bar's chips and count, and the bounds the date chip
// offers, as the wide and the compact filters both show them.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "home/model/library_model.hpp"
#include "library/library.hpp"

namespace quillet::home_model {

// "Rating", "Not rated yet" (-1) or "3★+".
std::string ratingLabel(int ratingFilter);
// "12 shown", or while a filter is on "12 of 40 shown".
std::string countText(bool filtering, std::size_t count, std::size_t total);
// The sort chip's short label and the sort menu's full label.
std::string sortShort(LibrarySort sort);
std::string sortLabel(LibrarySort sort);
// "Feed", or the filtered feed's name.
std::string feedChipLabel(const LibraryModel& model);
// "Date", or the range in short dates.
std::string dateChipLabel(const std::optional<DateRange>& range);
// The first and the last day the date picker offers: the earliest and latest dates of
// all entries; none when no entry has a date (the chip then does nothing).
std::optional<DateRange> datedSpan(std::span<const Entry> entries);

}  // namespace quillet::home_model
