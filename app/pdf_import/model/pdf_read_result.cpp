/*
 * Draws the grid as text and gives the printed day; a day set to none still overrides the date
 * line.
 */
#include "pdf_import/model/pdf_read_result.hpp"

#include "pdf_import/recognize/printed_date.hpp"

namespace quillet {

std::string PdfPuzzle::shape() const {
  std::string out;
  out.reserve(black.size());
  for (bool b : black) out += b ? '#' : '.';
  return out;
}

std::optional<std::chrono::year_month_day> PdfPuzzle::day() const {
  if (day_) return *day_;
  return parsePrintedDate(dateText);
}

}  // namespace quillet
