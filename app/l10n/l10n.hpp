#pragma once

// The localisation runtime: the offered languages, the user's language choice, resolving it (or
// the device's languages) to one supported locale, and the catalogue in use.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "l10n/locale.hpp"
#include "platform/value_notifier.hpp"

namespace quillet {

struct LanguageEntry {
  std::string id;    // the stored choice: "en_US", "fr_CA" …
  Locale locale;     // language and optional country
  std::string name;  // the language's own name, shown untranslated
};

class L10n {
 public:
  // The 16 offered languages, in menu order.
  static const std::vector<LanguageEntry>& languages();
  // Their locales, in the same order.
  static std::vector<Locale> supportedLocales();

  // "system" or one of the 16 ids; the application frame rebuilds when it changes.
  static ValueNotifier<std::string>& choice();

  // The locale for a choice: an id gives its locale; anything else follows the device locales
  // given (or the platform's when none are given), and falls back to en_US.
  static Locale resolve(std::string_view choice,
                        const std::optional<std::vector<Locale>>& deviceLocales = std::nullopt);
  // The supported locale that serves one device locale, if any.
  static std::optional<Locale> matchDevice(const Locale& locale);
  // True for "system" and the 16 ids.
  static bool isLanguage(std::string_view value);
  static bool isEnglish(const Locale& locale);
  // The language codes that have a catalogue (the country is not looked at).
  static bool isSupported(const Locale& locale);

  // The catalogue in use, for code without a screen; English until the application frame sets one.
  static const AppLocalizations& current();
  static std::shared_ptr<const AppLocalizations> currentShared();
  static Locale currentLocale();
  // Called by the application frame on every build with the locale of the screen.
  static void setCurrent(const Locale& locale);

  // The user's preferred locales as the platform reports them, in order.
  static std::vector<Locale> platformLocales();
};

// The slot character of the i-th inline element: U+E000 + i, as UTF-8.
std::string l10nSlot(std::size_t index = 0);

// A piece of a translated text: a run of text, or the inline element at a slot.
struct L10nSpan {
  enum class Kind { text, element };
  Kind kind;
  std::string text;         // for text pieces
  std::size_t element = 0;  // for element pieces: its index among the elements
  bool operator==(const L10nSpan&) const = default;
};

// Splits a translated text at the slots of `elementCount` inline elements. A private-use
// character past the elements given stays ordinary text.
std::vector<L10nSpan> l10nSpans(std::string_view text, std::size_t elementCount);

// The same with the elements and the style of the text pieces; Piece must be constructible
// from either an element or (text, style).
template <class Piece, class Element, class Style>
std::vector<Piece> l10nSpans(std::string_view text, const std::vector<Element>& elements,
                             const Style& style) {
  std::vector<Piece> out;
  for (const L10nSpan& span : l10nSpans(text, elements.size())) {
    if (span.kind == L10nSpan::Kind::element) {
      out.emplace_back(elements[span.element]);
    } else {
      out.emplace_back(span.text, style);
    }
  }
  return out;
}

}  // namespace quillet
