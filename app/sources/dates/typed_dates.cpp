/*
 * Turns calendar days into the locale's short date text and back, and checks a typed pair of days
 * against bounds. Showing the pattern, printing and parsing each build their own ICU format
 * through shortFormat, so they agree on locale, UTC and strictness. Parsing alone then loosens the
 * pattern, so that shorter fields read as well. readRange parses both ends this way and stops at
 * the first problem, so its result holds either a range or a problem.
 */
#include "sources/dates/typed_dates.hpp"

#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace quillet::typed_dates {

namespace {

std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\n\r");
  if (first == std::string_view::npos) return {};
  // " 3/5/26 " has its first kept character at 1 and its last at 6, so 6 - 1 + 1 = 6 characters
  // are copied.
  return std::string(s.substr(first, s.find_last_not_of(" \t\n\r") - first + 1));
}

// The short date format of `locale`, in UTC so that no time zone moves a day.
std::unique_ptr<icu::SimpleDateFormat> shortFormat(const Locale& locale) {
  icu::Locale where(locale.toString().c_str());
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateInstance(icu::DateFormat::kShort, where));
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
  if (!simple) return nullptr;
  // The cast only views the same object through another type, so the base pointer has to let go
  // before `out` takes over, or both would delete it. When the cast fails, `format` still owns the
  // object and frees it.
  format.release();
  std::unique_ptr<icu::SimpleDateFormat> out(simple);
  out->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
  out->setLenient(false);
  return out;
}

// The pattern with its numeric fields at their shortest ("dd.MM.yy" as "d.M.y"), so that
// a day or month typed without its leading zero and a year typed in full read too; a
// two-digit year still reads as one near today. Quoted text and month names stay.
icu::UnicodeString readingPattern(const icu::UnicodeString& pattern) {
  icu::UnicodeString out;
  bool quoted = false;
  for (int32_t i = 0; i < pattern.length();) {
    const char16_t c = pattern.charAt(i);
    // Quotes are taken one at a time, so a doubled quote flips the flag twice and leaves it as it
    // was, with both characters copied.
    if (c == u'\'') {
      quoted = !quoted;
      out.append(c);
      ++i;
      continue;
    }
    int32_t run = 1;
    while (i + run < pattern.length() && pattern.charAt(i + run) == c) ++run;
    // One or two d's or M's are a number and shrink to one letter; three or more M's are a month
    // name and stay whole. A run of y shrinks at any length, so "dd. MMM yyyy" becomes "d. MMM y".
    const bool numeric = (c == u'd' || c == u'M') ? run <= 2 : c == u'y';
    if (!quoted && numeric) {
      out.append(c);
    } else {
      out.append(pattern, i, run);
    }
    i += run;
  }
  return out;
}

}  // namespace

std::string shortPattern(const Locale& locale) {
  auto format = shortFormat(locale);
  if (!format) return "y-MM-dd";
  icu::UnicodeString pattern;
  format->toPattern(pattern);
  std::string out;
  pattern.toUTF8String(out);
  return out;
}

std::string format(CalendarDay day, const Locale& locale) {
  auto format = shortFormat(locale);
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar calendar(icu::TimeZone::createTimeZone("UTC"), status);
  if (!format || U_FAILURE(status)) return {};
  // A new calendar starts at the current time; clearing it keeps leftover fields such as
  // milliseconds out of the result.
  calendar.clear();
  // ICU counts months from 0, so March goes in as 2. Noon keeps the moment well inside its day.
  calendar.set(static_cast<int>(day.year()), static_cast<int>(unsigned(day.month())) - 1,
               static_cast<int>(unsigned(day.day())), 12, 0, 0);
  const UDate when = calendar.getTime(status);
  if (U_FAILURE(status)) return {};
  icu::UnicodeString text;
  format->format(when, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::optional<CalendarDay> parse(std::string_view typed, const Locale& locale) {
  const std::string text = trimmed(typed);
  if (text.empty()) return std::nullopt;
  auto format = shortFormat(locale);
  if (!format) return std::nullopt;
  icu::UnicodeString pattern;
  format->toPattern(pattern);
  format->applyPattern(readingPattern(pattern));
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar calendar(icu::TimeZone::createTimeZone("UTC"), status);
  if (U_FAILURE(status)) return std::nullopt;
  calendar.clear();
  // The calendar passed to parse() has its own leniency, apart from the format's. Left lenient, it
  // would roll 31 February over into March instead of failing.
  calendar.setLenient(false);
  icu::ParsePosition position(0);
  format->parse(input, calendar, position);
  // Parsing may stop early without an error, so the end position is checked too: "3/5/26 x" is
  // refused.
  if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
  const int year = calendar.get(UCAL_EXTENDED_YEAR, status);
  const int month = calendar.get(UCAL_MONTH, status) + 1;
  const int day = calendar.get(UCAL_DATE, status);
  if (U_FAILURE(status)) return std::nullopt;
  const CalendarDay out{std::chrono::year(year), std::chrono::month(unsigned(month)),
                        std::chrono::day(unsigned(day))};
  if (!out.ok()) return std::nullopt;
  return out;
}

Reading readRange(std::string_view from, std::string_view to, CalendarDay first, CalendarDay last,
                  const Locale& locale) {
  const auto start = parse(from, locale);
  if (!start) return {std::nullopt, Problem::badStart};
  const auto end = parse(to, locale);
  if (!end) return {std::nullopt, Problem::badEnd};
  const auto inside = [&](CalendarDay d) {
    using std::chrono::sys_days;
    return sys_days(d) >= sys_days(first) && sys_days(d) <= sys_days(last);
  };
  // Both bounds are inclusive. This test comes before the order test, so a reversed pair that also
  // leaves the bounds reports outOfRange.
  if (!inside(*start) || !inside(*end)) return {std::nullopt, Problem::outOfRange};
  if (std::chrono::sys_days(*end) < std::chrono::sys_days(*start)) {
    return {std::nullopt, Problem::endBeforeStart};
  }
  return {DateRange{*start, *end}, std::nullopt};
}

}  // namespace quillet::typed_dates
