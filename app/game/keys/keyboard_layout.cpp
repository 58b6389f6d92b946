/*
 * Turns a layout id into the rows of keys to draw, a letter into its long-press forms, and a
 * stored choice with a puzzle's language into a layout id. Any id that keyboardLayoutFor returns
 * is one that keyboardRows knows, and keyboardUnits then measures the rows that come out.
 * Everything is read from constant tables of UTF-8 text, cut into one string per code point on the
 * way out, and no call changes any state.
 */
#include "game/keys/keyboard_layout.hpp"

#include <algorithm>
#include <iterator>

#include "platform/text.hpp"
#include "puzzle/answer_check.hpp"

namespace quillet {

namespace {

struct Layout {
  std::string_view id;
  std::string_view rows[3];
};

// The first entry is the fallback of keyboardRows, so qwerty has to stay first.
constexpr Layout kLayouts[] = {
    {"qwerty", {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"}},
    {"azerty", {"AZERTYUIOP", "QSDFGHJKLM", "WXCVBN"}},
    {"qwertz", {"QWERTZUIOP", "ASDFGHJKL", "YXCVBNM"}},
    {"dvorak", {"PYFGCRL", "AOEUIDHTNS", "QJKXBMWVZ"}},
    {"colemak", {"QWFPGJLUY", "ARSTDHNEIO", "ZXCVBKM"}},
    {"spanish", {"QWERTYUIOP", "ASDFGHJKL\u00D1", "ZXCVBNM"}},
    {"portuguese", {"QWERTYUIOP", "ASDFGHJKL\u00C7", "ZXCVBNM"}},
    {"russian",
     {"\u0419\u0426\u0423\u041A\u0415\u041D\u0413\u0428\u0429\u0417\u0425\u042A",
      "\u0424\u042B\u0412\u0410\u041F\u0420\u041E\u041B\u0414\u0416\u042D",
      "\u042F\u0427\u0421\u041C\u0418\u0422\u042C\u0411\u042E"}},
    {"swedish", {"QWERTYUIOP\u00C5", "ASDFGHJKL\u00D6\u00C4", "ZXCVBNM"}},
    {"norwegian", {"QWERTYUIOP\u00C5", "ASDFGHJKL\u00D8\u00C6", "ZXCVBNM"}},
    {"danish", {"QWERTYUIOP\u00C5", "ASDFGHJKL\u00C6\u00D8", "ZXCVBNM"}},
};
static_assert(std::size(kLayouts) == 11);

struct Accents {
  std::string_view letter, offered;
};

// Letters are matched as whole strings in upper case, so "a" gets no forms. The characters come
// out in the order written here, and a second row for the same letter would never be reached.
constexpr Accents kAccents[] = {
    {"A", "\u00C1\u00C0\u00C2\u00C4\u00C3\u00C5\u00C6\u0104"},
    {"C", "\u00C7\u010C\u0106"},
    {"E", "\u00C9\u00C8\u00CA\u00CB\u0118\u011A"},
    {"I", "\u00CD\u00CC\u00CE\u00CF"},
    {"N", "\u00D1\u0147\u0143"},
    {"O", "\u00D3\u00D2\u00D4\u00D6\u00D5\u00D8\u0152"},
    {"U", "\u00DA\u00D9\u00DB\u00DC\u016E"},
    {"Y", "\u00DD\u0178"},
    {"S", "\u1E9E\u0160\u015A"},
    {"Z", "\u017D\u0179\u017B"},
    {"L", "\u0141"},
    {"R", "\u0158"},
    {"G", "\u011E"},
    {"\u00D1", "N"},
    {"\u00C7", "C"},
    {"\u0415", "\u0401"},
    {"\u042C", "\u042A"},
};

// One string per code point.
std::vector<std::string> characters(std::string_view text) {
  std::vector<std::string> out;
  // Going by code point keeps a two-byte letter on one key: the spanish middle row is eleven bytes
  // but ten strings.
  for (char32_t c : text::codePoints(text)) {
    std::string one;
    text::appendUtf8(one, c);
    out.push_back(std::move(one));
  }
  return out;
}

const Layout* layoutNamed(std::string_view id) {
  auto it = std::find_if(std::begin(kLayouts), std::end(kLayouts),
                         [&](const Layout& l) { return l.id == id; });
  return it == std::end(kLayouts) ? nullptr : &*it;
}

}  // namespace

KeyboardRows keyboardRows(std::string_view layout) {
  const Layout* l = layoutNamed(layout);
  if (!l) l = &kLayouts[0];
  return {characters(l->rows[0]), characters(l->rows[1]), characters(l->rows[2])};
}

std::vector<std::string> keyboardAccents(std::string_view letter) {
  for (const auto& a : kAccents) {
    if (a.letter == letter) return characters(a.offered);
  }
  return {};
}

std::string keyboardLayoutFor(std::string_view choice,
                              const std::optional<std::string>& puzzleLanguage) {
  if (choice != "auto") return layoutNamed(choice) ? std::string(choice) : "qwerty";
  auto code = puzzleLanguage ? answer_check::languageCode(*puzzleLanguage) : std::nullopt;
  if (!code) return "qwerty";
  struct ByLanguage {
    std::string_view language, layout;
  };
  // A layout named here must also be in kLayouts, or keyboardRows would quietly draw qwerty.
  static constexpr ByLanguage byLanguage[] = {
      {"fr", "azerty"},    {"de", "qwertz"},    {"es", "spanish"}, {"pt", "portuguese"},
      {"ru", "russian"},   {"sv", "swedish"},   {"fi", "swedish"}, {"nb", "norwegian"},
      {"nn", "norwegian"}, {"no", "norwegian"}, {"da", "danish"},
  };
  for (const auto& b : byLanguage) {
    if (b.language == *code) return std::string(b.layout);
  }
  return "qwerty";
}

// For dvorak the rows hold 7, 10 and 9 letters: 14, 20 and 18 + 6 = 24 units, so the total is 24
// and the pads are 5, 2 and 0. Each row's width is even, so the halving loses nothing.
KeyboardUnits keyboardUnits(const KeyboardRows& rows) {
  std::array<int, 3> units{};
  for (std::size_t i = 0; i < 3; ++i) units[i] = 2 * static_cast<int>(rows[i].size());
  units[2] += 6;  // the rebus and delete keys beside the last letter row
  int total = *std::max_element(units.begin(), units.end());
  KeyboardUnits out{total, {}};
  for (std::size_t i = 0; i < 3; ++i) out.pad[i] = (total - units[i]) / 2;
  return out;
}

}  // namespace quillet
