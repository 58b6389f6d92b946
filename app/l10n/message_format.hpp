#pragma once

// The message formatter: walks a message that the catalogue generator has already parsed into
// segments, inserting arguments and choosing plural and select forms. No text is parsed here.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillet::l10n {

// Plural rule sets for whole numbers, named by the locales that use them:
// A da de en en_GB fi nb nl sv; B es it pt pt_BR pt_PT; C fr fr_CA; D pl; E ru.
enum class PluralRule : std::uint8_t { A, B, C, D, E };

// Plural categories, in the order the forms of a message are written.
enum class PluralCategory : std::uint8_t { zero, one, two, few, many, other };

PluralCategory pluralCategory(PluralRule rule, long long n);

// "4.3" / "4,3": one fraction digit, halves away from zero, no grouping.
std::string formatOneDecimal(double value, char decimalSeparator);

// A message argument: a text, a whole number or a real number.
struct Arg {
  enum class Kind : std::uint8_t { text, integer, real };
  Kind kind;
  std::string_view text;
  long long integer = 0;
  double real = 0;

  Arg(std::string_view t) : kind(Kind::text), text(t) {}
  Arg(const std::string& t) : kind(Kind::text), text(t) {}
  Arg(const char* t) : kind(Kind::text), text(t) {}
  Arg(long long n) : kind(Kind::integer), integer(n) {}
  Arg(int n) : kind(Kind::integer), integer(n) {}
  Arg(double x) : kind(Kind::real), real(x) {}
};

// Pre-parsed message data, emitted by the generator.
enum class SegmentKind : std::uint8_t { text, string, integer, real, plural, select };

struct Segment {
  std::uint8_t kind;  // SegmentKind
  std::uint8_t arg;   // argument index (not for text)
  std::uint32_t a;    // text: pool offset; plural/select: first form
  std::uint32_t n;    // text: byte length; plural/select: number of forms
};

struct Form {
  std::uint8_t tag;       // plural: PluralCategory; select: 0 a case value, 1 other
  std::uint32_t valueAt;  // select case value: pool offset
  std::uint32_t valueLen;
  std::uint32_t first;  // first segment of the form's text
  std::uint32_t count;
};

struct MessageRef {
  std::uint32_t first;
  std::uint32_t count;
};

struct TableInfo {
  const char* localeName;
  PluralRule rule;
  char decimalSeparator;
};

struct Catalogue {
  const char* pool;
  std::size_t poolSize;
  const Segment* segments;
  const Form* forms;
  const MessageRef* messages;
};

std::string formatMessage(const Catalogue& catalogue, std::uint32_t message,
                          std::span<const Arg> args, PluralRule rule, char decimalSeparator);

}  // namespace quillet::l10n
