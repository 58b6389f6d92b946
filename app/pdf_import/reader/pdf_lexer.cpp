/*
 * Turns PDF bytes into values, one object or operator per call of next(). That method skips white
 * space, looks at the first byte and hands over to a private reader, which starts at pos and
 * leaves pos behind what it consumed; dictionaries and arrays call next() again for their items.
 * References are formed only inside those two, so a bare "12 0 R" outside them comes back as three
 * results. Unclosed strings give what was read, while an unclosed dictionary or array throws.
 */
#include "pdf_import/reader/pdf_lexer.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace quillet {

namespace {

int hexDigit(std::uint8_t byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  return -1;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Counts one budget step per KiB of a single token, so that one huge string or name
// costs like the many tokens it could have been.
class TokenSteps {
 public:
  void byte() {
    if (++count_ == 1024) {
      count_ = 0;
      PdfBudget::check();
    }
  }

 private:
  int count_ = 0;
};

// An optional sign, then digits with an optional point and fraction, or a point and a
// fraction, then an optional exponent.
bool isRealLiteral(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == text.size();
}

// from_chars takes no leading plus, so it is cut off first. Text beyond the range of double leaves
// value at 0.
double readReal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

bool PdfLexer::isDelimiter(std::uint8_t byte) {
  switch (byte) {
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

void PdfLexer::skipWhite() {
  while (!atEnd()) {
    if (isWhite(bytes[pos])) {
      ++pos;
    } else if (bytes[pos] == '%') {
      while (!atEnd() && bytes[pos] != '\r' && bytes[pos] != '\n') ++pos;
    } else {
      return;
    }
  }
}

std::optional<PdfValue> PdfLexer::next(int depth) {
  if (depth > maxDepth) throw PdfProblem("damaged", "nesting");
  PdfBudget::check();
  skipWhite();
  if (atEnd()) return std::nullopt;
  const std::uint8_t byte = bytes[pos];
  switch (byte) {
    case '(':
      return literal();
    case ')':
    case '>':
    case ']':
    case '{':
    case '}':
      // A stray closing delimiter or a brace becomes a one-character operator; stepping over it
      // lets the next call make progress.
      ++pos;
      return PdfValue(PdfOp{std::string(1, static_cast<char>(byte))});
    case '/':
      return name();
    case '<':
      if (pos + 1 < bytes.size() && bytes[pos + 1] == '<') return dictionary(depth);
      return hex();
    case '[':
      return array(depth);
    default:
      return regular();
  }
}

PdfValue PdfLexer::dictionary(int depth) {
  pos += 2;
  auto dict = std::make_shared<PdfDict>();
  for (;;) {
    skipWhite();
    if (atEnd()) throw PdfProblem("damaged", "dictionary");
    if (bytes[pos] == '>' && pos + 1 < bytes.size() && bytes[pos + 1] == '>') {
      pos += 2;
      return PdfValue(std::shared_ptr<const PdfDict>(std::move(dict)));
    }
    std::optional<PdfValue> key = next(depth + 1);
    if (!key) throw PdfProblem("damaged", "dictionary");
    const PdfName* keyName = key->name();
    if (!keyName) continue;  // a stray key is dropped
    std::optional<PdfValue> value = next(depth + 1);
    PdfValue item = value ? maybeRef(std::move(*value)) : PdfValue();
    // regular() has no case for null and returns it as an operator. Inside a dictionary or array
    // it is turned into a null value, while a direct caller of next() sees the operator.
    if (item.isOp("null")) item = PdfValue();
    dict->set(keyName->name, std::move(item));
  }
}

PdfValue PdfLexer::array(int depth) {
  ++pos;
  PdfArray items;
  for (;;) {
    skipWhite();
    if (atEnd()) throw PdfProblem("damaged", "array");
    if (bytes[pos] == ']') {
      ++pos;
      return PdfValue(std::make_shared<const PdfArray>(pdf_lexer::refsIn(std::move(items))));
    }
    std::optional<PdfValue> item = next(depth + 1);
    if (!item) throw PdfProblem("damaged", "array");
    if (item->isOp("null")) item = PdfValue();
    items.push_back(std::move(*item));
  }
}

// Looks two tokens ahead for an integer and the operator R. If either does not fit, pos goes back
// to just after the first integer, so the tokens are read again in their own right: in "/A 12 /B
// 5", 12 stays an integer and /B is the next key.
PdfValue PdfLexer::maybeRef(PdfValue value) {
  const std::int64_t* num = value.integer();
  if (!num) return value;
  const std::size_t mark = pos;
  std::optional<PdfValue> gen = next();
  if (gen && gen->integer()) {
    std::optional<PdfValue> r = next();
    if (r && r->isOp("R")) return PdfValue(PdfRef{*num, *gen->integer()});
  }
  pos = mark;
  return value;
}

// Returns the bytes between the outer parentheses, with balanced inner pairs kept: "(a(b)c)" gives
// a(b)c. An escaped parenthesis is consumed by the escape branch and so does not change nesting. A
// string that is never closed runs to the end of the bytes.
PdfValue PdfLexer::literal() {
  ++pos;
  PdfString out;
  TokenSteps steps;
  int nesting = 1;
  while (!atEnd()) {
    steps.byte();
    const std::uint8_t byte = bytes[pos++];
    if (byte == '\\') {
      if (atEnd()) break;
      const std::uint8_t escaped = bytes[pos++];
      switch (escaped) {
        // A backslash before a line end joins the two lines: nothing is added, and CR LF counts as
        // one line end.
        case '\n':
          break;
        case '\r':
          if (!atEnd() && bytes[pos] == '\n') ++pos;
          break;
        case 'n':
          out.bytes.push_back(10);
          break;
        case 'r':
          out.bytes.push_back(13);
          break;
        case 't':
          out.bytes.push_back(9);
          break;
        case 'b':
          out.bytes.push_back(8);
          break;
        case 'f':
          out.bytes.push_back(12);
          break;
        default:
          if (escaped >= '0' && escaped <= '7') {
            unsigned value = escaped - '0';
            // At most two more octal digits are taken, so "\0533" is byte 43 followed by the
            // character 3. The mask keeps the low eight bits: "\777" is 511 and becomes 255.
            for (int more = 0; more < 2 && !atEnd() && bytes[pos] >= '0' && bytes[pos] <= '7';
                 ++more) {
              value = value * 8 + (bytes[pos++] - '0');
            }
            out.bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
          } else {
            out.bytes.push_back(escaped);
          }
      }
    } else if (byte == '(') {
      out.bytes.push_back(byte);
      ++nesting;
    } else if (byte == ')') {
      if (nesting == 1) break;
      out.bytes.push_back(byte);
      --nesting;
    } else {
      out.bytes.push_back(byte);
    }
  }
  return PdfValue(std::move(out));
}

// Bytes that are not hex digits are passed over, so white space may split a pair. An odd last
// digit gets a 0 below it: <901FA> gives 0x90, 0x1F, 0xA0.
PdfValue PdfLexer::hex() {
  ++pos;
  PdfString out;
  TokenSteps steps;
  int high = -1;
  while (!atEnd() && bytes[pos] != '>') {
    steps.byte();
    const int digit = hexDigit(bytes[pos++]);
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      out.bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  if (!atEnd()) ++pos;
  if (high >= 0) out.bytes.push_back(static_cast<std::uint8_t>(high * 16));
  return PdfValue(std::move(out));
}

PdfValue PdfLexer::name() {
  ++pos;
  std::vector<std::uint8_t> raw;
  TokenSteps steps;
  while (!atEnd() && !isWhite(bytes[pos]) && !isDelimiter(bytes[pos])) {
    steps.byte();
    const std::uint8_t byte = bytes[pos];
    // "/A#20B" is the name "A B": the loop tests only raw bytes, so a decoded space or delimiter
    // does not end the name. A # without two hex digits after it stays an ordinary character.
    if (byte == '#' && pos + 2 < bytes.size() && hexDigit(bytes[pos + 1]) >= 0 &&
        hexDigit(bytes[pos + 2]) >= 0) {
      raw.push_back(
          static_cast<std::uint8_t>(hexDigit(bytes[pos + 1]) * 16 + hexDigit(bytes[pos + 2])));
      pos += 3;
    } else {
      raw.push_back(byte);
      ++pos;
    }
  }
  return PdfValue(PdfName{PdfString{std::move(raw)}.latin1Text()});
}

// next() comes here only at a byte that is neither white space nor a delimiter, so at least one
// byte is consumed. What is no number and neither true nor false becomes an operator.
PdfValue PdfLexer::regular() {
  const std::size_t start = pos;
  TokenSteps steps;
  while (!atEnd() && !isWhite(bytes[pos]) && !isDelimiter(bytes[pos])) {
    steps.byte();
    ++pos;
  }
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data() + start), pos - start);
  if (std::optional<PdfValue> value = pdf_lexer::number(raw)) return *value;
  if (raw == "true") return PdfValue(true);
  if (raw == "false") return PdfValue(false);
  return PdfValue(PdfOp{PdfString{{bytes.begin() + start, bytes.begin() + pos}}.latin1Text()});
}

namespace pdf_lexer {

std::optional<PdfValue> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // An integer literal that fits in 64 bits.
  {
    std::string_view digits = text;
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    bool allDigits = !digits.empty();
    for (char c : digits) allDigits = allDigits && isDigit(c);
    if (allDigits) {
      std::string_view parse = text.front() == '+' ? text.substr(1) : text;
      std::int64_t value = 0;
      const auto [end, error] = std::from_chars(parse.data(), parse.data() + parse.size(), value);
      // Digits too many for 64 bits fail here and go on to be read as a real:
      // "99999999999999999999" becomes 1e20.
      if (error == std::errc() && end == parse.data() + parse.size()) return PdfValue(value);
    }
  }
  if (isRealLiteral(text)) return PdfValue(readReal(text));
  for (char c : text) {
    if (!isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  // A malformed number: a leading run of signs becomes one minus, then the first run of
  // an optional sign, digits, an optional point and at least one digit is read.
  std::string fixed;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i > 0) fixed = "-";
  fixed.append(text.substr(i));
  // Tries each start until one matches: "1.2.3" gives 1.2, "--5" has become "-5" above, and ".+3"
  // passes over the lone point and gives 3. When nothing matches, as in "-", the result is 0.
  for (std::size_t at = 0; at < fixed.size(); ++at) {
    std::size_t j = at;
    if (fixed[j] == '+' || fixed[j] == '-') ++j;
    std::size_t digitsEnd = j;
    while (digitsEnd < fixed.size() && isDigit(fixed[digitsEnd])) ++digitsEnd;
    std::size_t end = digitsEnd;
    if (end < fixed.size() && fixed[end] == '.') {
      std::size_t fraction = end + 1;
      while (fraction < fixed.size() && isDigit(fixed[fraction])) ++fraction;
      // The point is included only with a digit after it, so "4.-2" matches just "4" and stays an
      // integer.
      if (fraction > end + 1) end = fraction;
    }
    // At least one digit: either before the point or in the fraction.
    if (end == j) continue;
    std::string_view match(fixed.data() + at, end - at);
    if (match.find('.') == std::string_view::npos) {
      std::string_view parse = match.front() == '+' ? match.substr(1) : match;
      std::int64_t value = 0;
      const auto [ptr, error] = std::from_chars(parse.data(), parse.data() + parse.size(), value);
      if (error == std::errc() && ptr == parse.data() + parse.size()) return PdfValue(value);
    }
    const double value = readReal(match);
    if (std::isfinite(value)) return PdfValue(value);
    return PdfValue(std::int64_t{0});
  }
  return PdfValue(std::int64_t{0});
}

}  // namespace pdf_lexer

PdfArray pdf_lexer::refsIn(PdfArray items) {
  bool hasR = false;
  for (const PdfValue& item : items) hasR = hasR || item.isOp("R");
  if (!hasR) return items;
  PdfArray out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size();) {
    // The test moves on one item at a time until it fits, so [1 2 3 R] becomes the integer 1 and a
    // reference made of 2 and 3. An R without two integers before it stays an operator.
    if (i + 2 < items.size() && items[i].integer() && items[i + 1].integer() &&
        items[i + 2].isOp("R")) {
      out.push_back(PdfValue(PdfRef{*items[i].integer(), *items[i + 1].integer()}));
      i += 3;
    } else {
      out.push_back(std::move(items[i]));
      ++i;
    }
  }
  return out;
}

}  // namespace quillet
