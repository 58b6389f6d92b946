/*
 * Recognises ten-character TV codes in typed text and in claim links, using plain ASCII tests that
 * do not depend on the locale. codeRunAt does the strict check at one position, and tvClaimCodeIn
 * slides over the text to find a link in front of such a run. tvCodeOf judges finished input and
 * rejects what does not fit, while formatTvCode serves a field still being edited and drops it
 * instead.
 */
#include "party/tv_code.hpp"

namespace quillet {

namespace {

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool codeChar(char c) {
  c = upper(c);
  if (c >= '2' && c <= '9') return true;
  return c >= 'A' && c <= 'Z' && c != 'I' && c != 'L' && c != 'O';
}

// Wider than codeChar: it also accepts 0, 1, I, L and O, so these count as part of a run and are
// not mistaken for separators.
bool alnum(char c) {
  c = upper(c);
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Case-blind comparison of `text` at `at` with the lower-case `word`.
bool wordAt(std::string_view text, std::size_t at, std::string_view word) {
  if (at + word.size() > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

std::optional<std::string> codeAt(std::string_view text, std::size_t at) {
  return codeRunAt(text, at, 10);
}

}  // namespace

bool isCodeChar(char c) {
  return codeChar(c);
}

std::optional<std::string> codeRunAt(std::string_view text, std::size_t at, std::size_t length) {
  // Testing `at` first keeps the unsigned subtraction from wrapping round.
  if (at > text.size() || text.size() - at < length) return std::nullopt;
  std::string code;
  for (std::size_t i = 0; i < length; ++i) {
    if (!codeChar(text[at + i])) return std::nullopt;
    code.push_back(upper(text[at + i]));
  }
  if (at + length < text.size() && alnum(text[at + length])) return std::nullopt;
  return code;
}

std::optional<std::string> tvCodeOf(std::string_view text) {
  std::string code;
  for (char c : text) {
    if (!alnum(c)) continue;
    // An eleventh letter or digit rejects the text rather than being cut off. K7PM2-XQRHT passes,
    // but claim=K7PM2XQRHT has fifteen and gives none.
    if (code.size() == 10) return std::nullopt;
    code.push_back(upper(c));
  }
  if (code.size() != 10) return std::nullopt;
  for (char c : code)
    if (!codeChar(c)) return std::nullopt;
  return code;
}

std::optional<std::string> tvClaimCodeIn(std::string_view text) {
  // The first place, left to right, where one of the two link forms holds a code.
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (wordAt(text, at, "tv/claim")) {
      std::size_t p = at + 8;
      // "/" then "/" or "#", or just one "/" or "#".
      for (std::size_t skip : {std::size_t{1}, std::size_t{0}}) {
        // The longer form goes first: for tv/claim//CODE, skip 1 steps over one slash and the code
        // follows the second. For tv/claim/CODE that try finds no second separator, and skip 0
        // matches.
        std::size_t q = p;
        if (skip == 1) {
          if (q >= text.size() || text[q] != '/') continue;
          ++q;
        }
        if (q < text.size() && (text[q] == '/' || text[q] == '#')) {
          if (auto code = codeAt(text, q + 1)) return code;
        }
      }
    }
    if (wordAt(text, at, "claim=")) {
      if (auto code = codeAt(text, at + 6)) return code;
    }
  }
  return std::nullopt;
}

std::string formatTvCode(std::string_view text) {
  // Links go first because their own letters would otherwise enter the code: from "claim=" the
  // loop below would keep C, A and M.
  if (auto code = tvClaimCodeIn(text)) return code->substr(0, 5) + " " + code->substr(5);
  std::string code;
  for (char c : text) {
    if (code.size() == 10) break;
    if (codeChar(c)) code.push_back(upper(c));
  }
  // The space waits for a sixth character, so deleting the X of "K7PM2 X" leaves "K7PM2" with no
  // trailing space.
  if (code.size() > 5) code.insert(5, " ");
  return code;
}

}  // namespace quillet
