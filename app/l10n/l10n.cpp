/*
 * Picks the interface language and holds the catalogue in use. A stored choice goes through
 * resolve(), which looks for it among the offered languages and then tries the device's locales
 * through matchDevice(); the locale found is meant for setCurrent(), which swaps the catalogue
 * behind current(). That state is one object per process without a lock, so reading and switching
 * belong on one thread. Separately, l10nSlot() and l10nSpans() mark and find the places of inline
 * elements in translated texts.
 */
#include "l10n/l10n.hpp"

#include <glib.h>

#include <algorithm>
#include <array>

namespace quillet {

namespace {

struct Current {
  // Shared, so a holder from currentShared() keeps its catalogue after the language changes.
  std::shared_ptr<const AppLocalizations> catalogue;
  Locale locale{"en", "US"};
};

Current& current() {
  // Built on first use, so there is a catalogue even before setCurrent() is called. As the locale
  // starts as en_US, a first setCurrent() with en_US returns early and keeps this catalogue.
  static Current c{
      std::shared_ptr<const AppLocalizations>(lookupAppLocalizations(Locale{"en", ""})),
      Locale{"en", "US"}};
  return c;
}

bool contains(std::initializer_list<std::string_view> list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+E000, the first slot, becomes EE 80 80: the top four bits go in the first byte, then six
    // in each of the others.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

const std::vector<LanguageEntry>& L10n::languages() {
  // The order counts beyond the menu: Message::recognise tries the languages in this order and
  // takes the first match.
  static const std::vector<LanguageEntry> table = {
      {"en_US", {"en", "US"}, "English (US)"},
      {"en_GB", {"en", "GB"}, "English (UK)"},
      {"fr", {"fr", ""}, "Français"},
      {"fr_CA", {"fr", "CA"}, "Français (Canada)"},
      {"it", {"it", ""}, "Italiano"},
      {"de", {"de", ""}, "Deutsch"},
      {"es", {"es", ""}, "Español"},
      {"pt_BR", {"pt", "BR"}, "Português (Brasil)"},
      {"pt_PT", {"pt", "PT"}, "Português (Portugal)"},
      {"ru", {"ru", ""}, "Русский"},
      {"nl", {"nl", ""}, "Nederlands"},
      {"da", {"da", ""}, "Dansk"},
      {"nb", {"nb", ""}, "Norsk bokmål"},
      {"sv", {"sv", ""}, "Svenska"},
      {"fi", {"fi", ""}, "Suomi"},
      {"pl", {"pl", ""}, "Polski"},
  };
  return table;
}

std::vector<Locale> L10n::supportedLocales() {
  std::vector<Locale> out;
  for (const auto& entry : languages()) out.push_back(entry.locale);
  return out;
}

ValueNotifier<std::string>& L10n::choice() {
  static ValueNotifier<std::string> value("system");
  return value;
}

Locale L10n::resolve(std::string_view choice,
                     const std::optional<std::vector<Locale>>& deviceLocales) {
  for (const auto& entry : languages()) {
    if (entry.id == choice) return entry.locale;
  }
  // "system" is no id, so it ends up here. A list that is given but empty is not replaced by the
  // platform's, and leads to en_US.
  const std::vector<Locale> device = deviceLocales ? *deviceLocales : platformLocales();
  for (const Locale& locale : device) {
    if (auto match = matchDevice(locale)) return *match;
  }
  return Locale{"en", "US"};
}

std::optional<Locale> L10n::matchDevice(const Locale& requested) {
  // Canonical codes come first, because the comparisons below are exact and case-sensitive.
  const Locale locale = l10n::canonicalLocale(requested);
  const std::string& language = locale.languageCode;
  const std::string& country = locale.countryCode;
  if (language == "en") {
    // These countries get British English; others, such as CA, and English without a country get
    // en_US.
    if (contains({"GB", "IE", "AU", "NZ", "ZA", "IN", "MT", "SG", "HK"}, country))
      return Locale{"en", "GB"};
    return Locale{"en", "US"};
  }
  if (language == "fr") return country == "CA" ? Locale{"fr", "CA"} : Locale{"fr", ""};
  // Portuguese without a country, or from anywhere but Brazil, becomes pt_PT.
  if (language == "pt") return country == "BR" ? Locale{"pt", "BR"} : Locale{"pt", "PT"};
  // The country is dropped: de_AT is served by de.
  if (contains({"it", "de", "es", "ru", "nl", "da", "sv", "fi", "pl"}, language))
    return Locale{language, ""};
  // Norwegian under any of its three codes is served by Bokmål.
  if (contains({"nb", "no", "nn"}, language)) return Locale{"nb", ""};
  return std::nullopt;
}

bool L10n::isLanguage(std::string_view value) {
  if (value == "system") return true;
  return std::any_of(languages().begin(), languages().end(),
                     [&](const auto& e) { return e.id == value; });
}

bool L10n::isEnglish(const Locale& locale) {
  return l10n::canonicalLocale(locale).languageCode == "en";
}

bool L10n::isSupported(const Locale& locale) {
  return contains({"da", "de", "en", "es", "fi", "fr", "it", "nb", "nl", "pl", "pt", "ru", "sv"},
                  l10n::canonicalLocale(locale).languageCode);
}

const AppLocalizations& L10n::current() {
  // The reference holds only while the catalogue lives; code that may outlast a setCurrent()
  // should keep currentShared() instead.
  return *quillet::current().catalogue;
}

std::shared_ptr<const AppLocalizations> L10n::currentShared() {
  return quillet::current().catalogue;
}

Locale L10n::currentLocale() {
  return quillet::current().locale;
}

void L10n::setCurrent(const Locale& locale) {
  Current& c = quillet::current();
  // Makes repeated calls with the same locale cheap, and keeps references to the catalogue valid
  // across them.
  if (c.locale == locale && c.catalogue) return;
  c.catalogue = lookupAppLocalizations(locale);
  c.locale = locale;
}

std::vector<Locale> L10n::platformLocales() {
  std::vector<Locale> out;
  // GLib owns this null-terminated list, ordered by preference. It names variants of one locale:
  // de_DE.UTF-8, de_DE, de and C come out as de_DE and de, since the first two parse alike and C
  // is skipped.
  for (const gchar* const* name = g_get_language_names(); name && *name; ++name) {
    const std::string_view text(*name);
    if (text == "C" || text == "POSIX" || text.empty()) continue;
    Locale locale = Locale::parse(text);
    if (std::find(out.begin(), out.end(), locale) == out.end()) out.push_back(std::move(locale));
  }
  return out;
}

std::string l10nSlot(std::size_t index) {
  std::string out;
  // Indexes must stay below 4096 to be read back, as l10nSpans() knows slots only up to U+EFFF.
  appendUtf8(out, static_cast<char32_t>(0xE000 + index));
  return out;
}

std::vector<L10nSpan> l10nSpans(std::string_view text, std::size_t elementCount) {
  std::vector<L10nSpan> out;
  std::string collected;
  std::size_t i = 0;
  while (i < text.size()) {
    // Slots are three-byte sequences EE 80..BF xx (U+E000 … U+EFFF); anything else is copied.
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 == 0xEE && i + 2 < text.size()) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      const auto b2 = static_cast<unsigned char>(text[i + 2]);
      if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
        // EE 80 81 gives U+E001, the slot of element 1; with only one element given it stays text.
        const char32_t cp = ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
        if (cp >= 0xE000 && cp - 0xE000 < elementCount) {
          if (!collected.empty()) {
            out.push_back({L10nSpan::Kind::text, std::move(collected), 0});
            // A moved-from string has no defined content, so it is cleared before it collects
            // again.
            collected.clear();
          }
          out.push_back({L10nSpan::Kind::element, {}, static_cast<std::size_t>(cp - 0xE000)});
          i += 3;
          continue;
        }
      }
    }
    // Copying single bytes keeps other UTF-8 characters whole, as all their bytes pass through in
    // order.
    collected += text[i];
    ++i;
  }
  if (!collected.empty()) out.push_back({L10nSpan::Kind::text, std::move(collected), 0});
  return out;
}

}  // namespace quillet
