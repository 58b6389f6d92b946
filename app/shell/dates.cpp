#include "shell/dates.hpp"

#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "l10n/l10n.hpp"

namespace quillet::main {

namespace {

// The format of a skeleton in a locale, shown in UTC. Making one (the locale's pattern
// generator above all) costs far more than formatting, and a list formats many dates: the
// generator and the formats made last are kept, per thread, until the locale changes.
struct Formats {
  std::string locale;
  std::unique_ptr<icu::DateTimePatternGenerator> generator;
  std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>, std::less<>> bySkeleton;
};

icu::SimpleDateFormat* formatFor(const std::string& localeName, const icu::Locale& locale,
                                 const icu::TimeZone& utc, const char* skeleton) {
  thread_local Formats formats;
  if (formats.locale != localeName) {
    formats.bySkeleton.clear();
    formats.generator.reset();
    formats.locale = localeName;
  }
  const std::string_view key(skeleton);
  if (const auto it = formats.bySkeleton.find(key); it != formats.bySkeleton.end()) {
    return it->second.get();
  }
  UErrorCode status = U_ZERO_ERROR;
  if (!formats.generator) {
    formats.generator.reset(icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) {
      formats.generator.reset();
      return nullptr;
    }
  }
  icu::UnicodeString pattern =
      formats.generator->getBestPattern(icu::UnicodeString(skeleton), status);
  if (U_FAILURE(status)) return nullptr;
  auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  if (U_FAILURE(status)) return nullptr;
  format->setTimeZone(utc);
  return formats.bySkeleton.emplace(std::string(key), std::move(format)).first->second.get();
}

std::string formatted(std::chrono::year_month_day date, const char* skeleton) {
  const std::string localeName = L10n::currentLocale().toString();
  // The time zone and the calendar are made once per locale and thread, as the formats are.
  struct Calendar {
    std::string locale;
    std::unique_ptr<icu::TimeZone> utc;
    std::unique_ptr<icu::GregorianCalendar> calendar;
  };
  thread_local Calendar made;
  icu::Locale locale(localeName.c_str());
  UErrorCode status = U_ZERO_ERROR;
  if (!made.utc || !made.calendar || made.locale != localeName) {
    // The calendar date, at noon UTC, shown in UTC: no time zone can move it to another day.
    made.utc.reset(icu::TimeZone::createTimeZone("UTC"));
    made.calendar = std::make_unique<icu::GregorianCalendar>(*made.utc, locale, status);
    if (U_FAILURE(status)) made.calendar.reset();
    made.locale = localeName;
    status = U_ZERO_ERROR;
  }
  icu::SimpleDateFormat* format = formatFor(localeName, locale, *made.utc, skeleton);
  if (!format || !made.calendar) return isoDate(date);
  icu::GregorianCalendar& calendar = *made.calendar;
  calendar.clear();
  calendar.set(static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())) - 1,
               static_cast<int>(unsigned(date.day())), 12, 0, 0);
  UDate when = calendar.getTime(status);
  if (U_FAILURE(status)) return isoDate(date);
  icu::UnicodeString text;
  format->format(when, text);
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

std::string skeletonTime(std::int64_t millis, const char* skeleton) {
  const icu::Locale locale(L10n::currentLocale().toString().c_str());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return {};
  const icu::UnicodeString pattern =
      generator->getBestPattern(icu::UnicodeString(skeleton), status);
  icu::SimpleDateFormat format(pattern, locale, status);
  if (U_FAILURE(status)) return {};
  icu::UnicodeString text;
  format.format(static_cast<UDate>(millis), text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace quillet::main
