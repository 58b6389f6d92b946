#pragma once

// Feed languages: the short code on a feed's badge, the localised name of a language,
// an accent-folding sort key, whether a list of feeds spans languages, and the split of
// feeds into the app's language and groups of other languages. "nb" and "nn" count as
// "no" (Norwegian) everywhere here.

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet {

class AppLocalizations;

namespace feed_badge {

// The code on a badge: the language part of `code` (before a "-"), Norwegian as "NO",
// upper case. "pt-BR" gives "PT".
std::string languageBadgeCode(std::string_view code);

}  // namespace feed_badge

namespace feed_languages {

// "nb" and "nn" as "no"; every other code unchanged.
std::string normalized(std::string_view code);

// The language's name in the catalogue's language; a code without its own name (one
// with a region too) gives "Other languages".
std::string languageName(const AppLocalizations& l10n, std::string_view code);

// The name lower-cased, with the accented Latin letters folded to their plain letters
// (ç as c, ø as o), so that names sort by their letters.
std::string sortKey(std::string_view name);

// True when two neighbouring items differ in language; an item without one counts as
// `defaultLanguage`.
template <class Item>
bool spansLanguages(const std::vector<Item>& items, std::string_view defaultLanguage,
                    const std::function<std::optional<std::string>(const Item&)>& languageOf) {
  std::optional<std::string> previous;
  for (const Item& item : items) {
    std::string code = normalized(languageOf(item).value_or(std::string(defaultLanguage)));
    if (previous && *previous != code) return true;
    previous = std::move(code);
  }
  return false;
}

template <class Item>
struct LanguageGroup {
  std::string code;  // normalised
  std::vector<Item> feeds;
  std::string name;
};

template <class Item>
struct LanguageSplit {
  std::vector<LanguageGroup<Item>> groups;  // by folded name, then by code
  std::vector<Item> same;                   // the app's language, or none known
};

// Splits `items` into the app language's items and one group per other language, in
// input order within each. Without `grouped`, or for an item without a language, the
// item stays with the app's language.
template <class Item>
LanguageSplit<Item> byLanguage(
    const std::vector<Item>& items, std::string_view appLanguage,
    const std::function<std::optional<std::string>(const Item&)>& languageOf,
    const std::function<std::string(const std::string&)>& nameOf, bool grouped = true) {
  LanguageSplit<Item> out;
  const std::string app = normalized(appLanguage);
  std::vector<std::string> order;
  std::map<std::string, std::vector<Item>> lists;
  for (const Item& item : items) {
    std::optional<std::string> code = grouped ? languageOf(item) : std::nullopt;
    if (code) {
      std::string own = normalized(*code);
      if (own != app) {
        auto [it, fresh] = lists.try_emplace(own);
        if (fresh) order.push_back(own);
        it->second.push_back(item);
        continue;
      }
    }
    out.same.push_back(item);
  }
  std::vector<std::pair<std::string, LanguageGroup<Item>>> keyed;
  keyed.reserve(order.size());
  for (const std::string& code : order) {
    LanguageGroup<Item> group{code, std::move(lists[code]), nameOf(code)};
    keyed.emplace_back(sortKey(group.name), std::move(group));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second.code < b.second.code;
  });
  for (auto& [key, group] : keyed) out.groups.push_back(std::move(group));
  return out;
}

}  // namespace feed_languages
}  // namespace quillet
