#include "shell/dates.hpp"

#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <memory>

#include "l10n/l10n.hpp"

namespace quillet::main {

namespace {

std::string formatted(std::chrono::year_month_day date, const char* skeleton) {
  icu::Locale locale(L10n::currentLocale().toString().c_str());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return isoDate(date);
  icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
  if (U_FAILURE(status)) return isoDate(date);
  icu::SimpleDateFormat format(pattern, locale, status);
  if (U_FAILURE(status)) return isoDate(date);
  // The calendar date, at noon UTC, shown in UTC: no time zone can move it to another day.
  std::unique_ptr<icu::TimeZone> utc(icu::TimeZone::createTimeZone("UTC"));
  format.setTimeZone(*utc);
  icu::GregorianCalendar calendar(*utc, locale, status);
  calendar.clear();
  calendar.set(static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())) - 1,
               static_cast<int>(unsigned(date.day())), 12, 0, 0);
  UDate when = calendar.getTime(status);
  if (U_FAILURE(status)) return isoDate(date);
  icu::UnicodeString text;
  format.format(when, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string isoDate(std::chrono::year_month_day date) {
  char text[32];
  std::snprintf(text, sizeof text, "%d-%02u-%02u", static_cast<int>(date.year()),
                unsigned(date.month()), unsigned(date.day()));
  return text;
}

std::string shortDate(std::chrono::year_month_day date) {
  return formatted(date, "yMMMd");
}

std::string longDate(std::chrono::year_month_day date) {
  return formatted(date, "yMMMMEEEEd");
}

std::string skeletonDate(std::chrono::year_month_day date, const char* skeleton) {
  return formatted(date, skeleton);
}

}  // namespace quillet::main
