/*
 * Finds the first word of three to nine letters followed by a day and a four-digit year, and turns
 * it into a calendar day. The search looks only at the shape of the text; the month name and the
 * ranges are checked afterwards, and a failure there does not resume the search.
 */
#include "pdf_import/recognize/printed_date.hpp"

#include <array>

#include "pdf_import/recognize/recognize_text.hpp"

namespace quillet {

namespace {

bool asciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool asciiDigit(char c) {
  return c >= '0' && c <= '9';
}

// The bytes of white space at `from`.
std::size_t spaces(std::string_view s, std::size_t from) {
  return s.size() - from - recognize_text::trimStart(s.substr(from)).size();
}

// `word` is a view into the searched text, so it must not outlive it. The tail function leaves it
// empty and firstMatch fills it in.
struct Found {
  std::string_view word;
  int day = 0;
  int year = 0;
};

// The rest of a match after a word that ends at `at`: ".", spaces, a day, ",", spaces and a
// year of four digits.
std::optional<Found> tail(std::string_view s, std::size_t at) {
  if (at < s.size() && s[at] == '.') ++at;
  std::size_t n = spaces(s, at);
  if (n == 0) return std::nullopt;
  at += n;
  std::size_t digits = 0;
  while (at + digits < s.size() && asciiDigit(s[at + digits])) ++digits;
  if (digits < 1 || digits > 2) return std::nullopt;
  int day = 0;
  for (std::size_t i = 0; i < digits; ++i) day = day * 10 + (s[at + i] - '0');
  at += digits;
  if (at < s.size() && s[at] == ',') ++at;
  n = spaces(s, at);
  if (n == 0) return std::nullopt;
  at += n;
  if (at + 4 > s.size()) return std::nullopt;
  int year = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!asciiDigit(s[at + i])) return std::nullopt;
    year = year * 10 + (s[at + i] - '0');
  }
  return Found{{}, day, year};
}

std::optional<Found> firstMatch(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    // In "Sunday, January 7, 2024" the comma after "Sunday" leaves no white space for the tail, so
    // the scan goes on and matches "January".
    if (!asciiLetter(s[i])) continue;
    std::size_t end = i;
    while (end < s.size() && asciiLetter(s[end])) ++end;
    const std::size_t length = end - i;
    if (length < 3 || length > 9) continue;
    if (auto found = tail(s, end)) {
      found->word = s.substr(i, length);
      return found;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::chrono::year_month_day> parsePrintedDate(std::string_view text) {
  const auto found = firstMatch(text);
  if (!found) return std::nullopt;
  static constexpr std::array<std::string_view, 12> months = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  std::string prefix(found->word.substr(0, 3));
  // Setting bit 0x20 lowers an ASCII letter; the word holds nothing else.
  for (char& c : prefix) c = static_cast<char>(c | 0x20);
  unsigned month = 0;
  for (unsigned m = 0; m < months.size(); ++m) {
    if (months[m] == prefix) month = m + 1;
  }
  if (month == 0 || found->day < 1 || found->day > 31 || found->year < 1900 || found->year > 2200) {
    return std::nullopt;
  }
  using namespace std::chrono;
  // Counting from the first of the month keeps the start valid and makes the rollover: February
  // 30, 2023 is February 1 plus 29 days, which is March 2.
  const sys_days first =
      year_month_day{year{found->year}, std::chrono::month{month}, std::chrono::day{1}};
  return year_month_day{first + days{found->day - 1}};
}

}  // namespace quillet
