/*
 * Turns one pre-parsed catalogue message and its arguments into text. formatMessage looks up the
 * message's segment range and hands it to a Formatter, whose run appends segment after segment to
 * a single output string. A plural or select segment picks a Form, and that form's own segment
 * range goes back through run, so nested choices recurse. Plural choice rests on pluralCategory,
 * and real numbers go through formatOneDecimal. Indices and offsets are used unchecked, so the
 * catalogue's tables and the caller's arguments must agree.
 */
#include "l10n/message_format.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace quillet::l10n {

namespace {

// The rules look at the absolute value of the count, as CLDR's operand n does.
using Count = unsigned long long;

Count magnitude(long long n) {
  // Converting before negating makes the subtraction wrap in unsigned arithmetic, so even the
  // lowest long long has a magnitude; -n would overflow there.
  return n < 0 ? Count(0) - static_cast<Count>(n) : static_cast<Count>(n);
}

Count mod(Count n, Count m) {
  return n % m;
}

// True for endings 2 to 4 except 12 to 14: 22 and 104 pass, 12 and 113 do not.
bool fewEnding(Count n) {
  const Count ten = mod(n, 10);
  const Count hundred = mod(n, 100);
  return ten >= 2 && ten <= 4 && !(hundred >= 12 && hundred <= 14);
}

bool millions(Count n) {
  // Zero divides evenly too, and without the first test rule B would call it many.
  return n != 0 && mod(n, 1000000) == 0;
}

void appendInteger(std::string& out, long long n) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

// Matches a select case: the whole selector, else its part after the last '.'.
bool selectMatches(std::string_view selector, std::string_view value) {
  if (selector == value) return true;
  const auto dot = selector.rfind('.');
  // Only the part after the last dot counts: "a.b.c" matches "c" but not "b.c".
  return dot != std::string_view::npos && selector.substr(dot + 1) == value;
}

class Formatter {
 public:
  Formatter(const Catalogue& c, std::span<const Arg> args, PluralRule rule, char sep)
      : c_(c), args_(args), rule_(rule), sep_(sep) {}

  void run(std::uint32_t first, std::uint32_t count, std::string& out) const {
    for (std::uint32_t i = first; i < first + count; ++i) {
      const Segment& s = c_.segments[i];
      switch (static_cast<SegmentKind>(s.kind)) {
        case SegmentKind::text:
          out.append(c_.pool + s.a, s.n);
          break;
        case SegmentKind::string:
          out.append(arg(s.arg).text);
          break;
        case SegmentKind::integer:
          appendInteger(out, arg(s.arg).integer);
          break;
        case SegmentKind::real:
          out += formatOneDecimal(arg(s.arg).real, sep_);
          break;
        case SegmentKind::plural:
          plural(s, out);
          break;
        case SegmentKind::select:
          select(s, out);
          break;
      }
    }
  }

 private:
  // The segment's kind, not Arg::kind, decides which field is read; a field the argument was not
  // built with holds its default, empty text or 0.
  const Arg& arg(std::uint8_t i) const { return args_[i]; }

  // Returns null when the message has no form for the category, which plural relies on to try the
  // next choice.
  const Form* formFor(const Segment& s, PluralCategory wanted) const {
    for (std::uint32_t f = s.a; f < s.a + s.n; ++f) {
      if (c_.forms[f].tag == static_cast<std::uint8_t>(wanted)) return &c_.forms[f];
    }
    return nullptr;
  }

  void plural(const Segment& s, std::string& out) const {
    const long long n = arg(s.arg).integer;
    const Form* form = nullptr;
    // Exact 0, 1 and 2 first, in every locale.
    if (n == 0) form = formFor(s, PluralCategory::zero);
    if (!form && n == 1) form = formFor(s, PluralCategory::one);
    if (!form && n == 2) form = formFor(s, PluralCategory::two);
    if (!form) {
      // The rule is asked only when no exact form was found. With rule D and the forms one, few
      // and other, a count of 2 finds no two form, gets few from the rule and uses that.
      const PluralCategory cat = pluralCategory(rule_, n);
      if (cat != PluralCategory::other) form = formFor(s, cat);
      if (!form && cat == PluralCategory::two) form = formFor(s, PluralCategory::few);
      if (!form) form = formFor(s, PluralCategory::other);
    }
    if (form) run(form->first, form->count, out);
  }

  // A match on the whole selector wins wherever it stands, so the loop goes on after a suffix
  // match. For selector "x.y" with cases "y" then "x.y", the second is chosen. With no match and
  // no other form, nothing is appended.
  void select(const Segment& s, std::string& out) const {
    const std::string_view selector = arg(s.arg).text;
    const Form* other = nullptr;
    const Form* byWhole = nullptr;
    const Form* bySuffix = nullptr;
    for (std::uint32_t f = s.a; f < s.a + s.n; ++f) {
      const Form& form = c_.forms[f];
      if (form.tag == 1) {
        other = &form;
        continue;
      }
      const std::string_view value(c_.pool + form.valueAt, form.valueLen);
      if (selector == value) {
        byWhole = &form;
        break;
      }
      if (!bySuffix && selectMatches(selector, value)) bySuffix = &form;
    }
    const Form* form = byWhole ? byWhole : bySuffix ? bySuffix : other;
    if (form) run(form->first, form->count, out);
  }

  // Held by reference, as the argument span is a view: both must outlive the formatter.
  const Catalogue& c_;
  std::span<const Arg> args_;
  PluralRule rule_;
  char sep_;
};

}  // namespace

PluralCategory pluralCategory(PluralRule rule, long long count) {
  const Count n = magnitude(count);
  switch (rule) {
    case PluralRule::A:
      return n == 1 ? PluralCategory::one : PluralCategory::other;
    case PluralRule::B:
      if (n == 1) return PluralCategory::one;
      return millions(n) ? PluralCategory::many : PluralCategory::other;
    case PluralRule::C:
      if (n == 0 || n == 1) return PluralCategory::one;
      return millions(n) ? PluralCategory::many : PluralCategory::other;
    case PluralRule::D:
      // Only 1 itself is one here, so 21 is many; rule E gives one for 21 and 101 but not for 11.
      if (n == 1) return PluralCategory::one;
      return fewEnding(n) ? PluralCategory::few : PluralCategory::many;
    case PluralRule::E:
      if (mod(n, 10) == 1 && mod(n, 100) != 11) return PluralCategory::one;
      return fewEnding(n) ? PluralCategory::few : PluralCategory::many;
  }
  return PluralCategory::other;
}

std::string formatOneDecimal(double value, char decimalSeparator) {
  // to_chars would spell these as words, which the digit steps below cannot take apart.
  if (!std::isfinite(value)) {
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-∞" : "∞";
  }
  // Round the shortest decimal form that reads back as the value, so that 4.25 and 1.15 round
  // as written (halves away from zero) rather than as their nearest binary fractions.
  char buf[512];  // the longest fixed form of a double is about 330 characters
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (r.ec != std::errc()) return "NaN";
  std::string digits(buf, r.ptr);
  bool negative = false;
  if (!digits.empty() && digits[0] == '-') {
    negative = true;
    digits.erase(0, 1);
  }
  const auto point = digits.find('.');
  std::string whole = point == std::string::npos ? digits : digits.substr(0, point);
  const std::string fraction =
      point == std::string::npos ? std::string() : digits.substr(point + 1);
  int tenth = fraction.empty() ? 0 : fraction[0] - '0';
  // The second fraction digit alone settles the rounding, as the digits are already decimal: 0.149
  // stays 0.1 and 0.25 becomes 0.3.
  const bool roundUp = fraction.size() > 1 && fraction[1] >= '5';
  if (roundUp && ++tenth == 10) {
    tenth = 0;
    // Carries into the whole part, with a signed index so that it can run past the front. For 9.96
    // the tenth wraps to 0, "9" becomes "0", i ends at -1 and a leading 1 gives "10.0".
    int i = static_cast<int>(whole.size()) - 1;
    for (; i >= 0; --i) {
      if (whole[i] == '9') {
        whole[i] = '0';
      } else {
        ++whole[i];
        break;
      }
    }
    if (i < 0) whole.insert(whole.begin(), '1');
  }
  std::string out;
  // The sign waits until after rounding, so -0.04 gives "0.0" while -0.05 gives "-0.1".
  if (negative && (whole.find_first_not_of('0') != std::string::npos || tenth != 0)) out += '-';
  out += whole;
  out += decimalSeparator;
  out += static_cast<char>('0' + tenth);
  return out;
}

std::string formatMessage(const Catalogue& catalogue, std::uint32_t message,
                          std::span<const Arg> args, PluralRule rule, char decimalSeparator) {
  const MessageRef& m = catalogue.messages[message];
  std::string out;
  Formatter(catalogue, args, rule, decimalSeparator).run(m.first, m.count, out);
  return out;
}

}  // namespace quillet::l10n
