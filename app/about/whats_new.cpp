/*
 * Reads the release notes, picks their language and decides which entry to show. load hands the
 * asset's text to parse, which returns entries sorted newest first; latest depends on that order.
 * due only reports an entry that should be shown, and the caller confirms it with seen, which
 * saves the settings. Until then the same entry stays due.
 */
#include "about/whats_new.hpp"

#include <charconv>
#include <map>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "platform/assets.hpp"
#include "platform/files.hpp"
#include "platform/json_in.hpp"
#include "settings/settings.hpp"
#include "shell/version.hpp"

namespace quillet {

namespace {

constexpr std::size_t kMaxNotesBytes = 1 << 20;

// Takes the digits off the front of the text: "3.4.3" gives 3 and leaves ".4.3". Without a digit,
// or when the number overflows long long, it returns none and leaves the text untouched.
std::optional<long long> leadingNumber(std::string_view& text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  if (n == 0) return std::nullopt;
  long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + n, value);
  if (error != std::errc()) return std::nullopt;
  text.remove_prefix(n);
  return value;
}

// A missing part counts as 0, so "3" compares equal to "3.0".
std::pair<long long, long long> numbersOf(std::string_view release) {
  std::string_view rest = release;
  long long major = leadingNumber(rest).value_or(0);
  if (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
  long long minor = leadingNumber(rest).value_or(0);
  return {major, minor};
}

std::vector<WhatsNewItem> itemsOf(const JsonValue& entry) {
  std::vector<WhatsNewItem> items;
  JsonValue list = entry["items"];
  for (std::size_t i = 0; i < list.size() && list.isArray(); ++i) {
    JsonValue item = list.at(i);
    JsonValue title = item["title"];
    JsonValue line = item["line"];
    // Title and line are required, the icon is not; an incomplete item is dropped and the others
    // are kept.
    if (!item.isObject() || !title.isString() || !line.isString()) continue;
    JsonValue icon = item["icon"];
    items.push_back({std::string(icon.str()), std::string(title.str()), std::string(line.str())});
  }
  return items;
}

}  // namespace

std::optional<std::string> WhatsNew::releaseOf(std::string_view version) {
  std::string_view rest = version;
  auto major = leadingNumber(rest);
  if (!major || rest.empty() || rest.front() != '.') return std::nullopt;
  rest.remove_prefix(1);
  auto minor = leadingNumber(rest);
  if (!minor) return std::nullopt;
  return std::to_string(*major) + "." + std::to_string(*minor);
}

int WhatsNew::compareReleases(std::string_view a, std::string_view b) {
  auto x = numbersOf(a);
  auto y = numbersOf(b);
  if (x == y) return 0;
  // Pairs compare major first, then minor: (3, 10) is greater than (3, 4), where comparing the
  // text would say the opposite.
  return x < y ? -1 : 1;
}

std::string WhatsNew::current() {
  // The result is dereferenced unchecked, so kAppVersion must start with "<number>.<number>".
  return *releaseOf(kAppVersion);
}

std::vector<WhatsNew> WhatsNew::parse(std::string_view text, const AppLocalizations& messages) {
  std::vector<WhatsNew> entries;
  std::optional<JsonDocument> json = JsonDocument::parse(text, kMaxNotesBytes);
  if (!json || !json->root().isObject()) return entries;
  const JsonValue notes = json->root();
  const std::string& localeName = messages.localeName();
  // The full locale is tried before its bare language: "pt_BR" gives "pt_BR", then "pt". A name
  // without an underscore is tried once.
  std::vector<std::string> tries = {localeName};
  std::string language = localeName.substr(0, localeName.find('_'));
  if (language != localeName) tries.push_back(language);

  for (std::size_t i = 0; i < notes.size(); ++i) {
    std::string key(notes.nameAt(i));
    JsonValue entry = notes.valueAt(i);
    // Only keys already in normal form pass: "3.4" does, "3.4.3" and "03.4" do not. This lets due
    // compare entry.release with the running release as plain text.
    if (releaseOf(key) != key || !entry.isObject()) continue;
    std::vector<WhatsNewItem> items = itemsOf(entry);
    // An entry needs items of its own; one that has only translations is skipped here.
    if (items.empty()) continue;
    JsonValue title = entry["title"];
    std::string heading = title.isString() ? std::string(title.str()) : messages.whatsNewTitle(key);
    JsonValue l10n = entry["l10n"];
    for (const auto& name : tries) {
      JsonValue translation = l10n[name];
      if (!l10n.isObject() || !translation.isObject()) continue;
      std::vector<WhatsNewItem> translated = itemsOf(translation);
      if (translated.empty()) continue;
      // A translation replaces the whole item list, so languages are not mixed within an entry.
      // One without usable items is passed over for the next name.
      items = std::move(translated);
      JsonValue own = translation["title"];
      // A translation without a title gets the generated one, not the entry's untranslated title.
      heading = own.isString() ? std::string(own.str()) : messages.whatsNewTitle(key);
      break;
    }
    entries.push_back({key, std::move(heading), std::move(items)});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const WhatsNew& a, const WhatsNew& b) {
    return compareReleases(a.release, b.release) > 0;
  });
  return entries;
}

std::vector<WhatsNew> WhatsNew::load() {
  auto text = files::readText(assets::path("whats_new.json"), kMaxNotesBytes);
  if (!text) return {};
  return parse(*text, L10n::current());
}

std::optional<WhatsNew> WhatsNew::due(Settings& settings, const std::vector<WhatsNew>& entries) {
  const std::string now = current();
  std::optional<std::string> seen;
  // A stored value that is not a release counts as nothing seen.
  if (settings.whatsNewSeen) seen = releaseOf(*settings.whatsNewSeen);
  if (!seen && settings.fresh) {
    settings.whatsNewSeen = now;  // a first start shows nothing
    return std::nullopt;
  }
  // Nothing is due when the stored release equals the running one or is newer, as after a
  // downgrade.
  if (!seen || compareReleases(*seen, now) < 0) {
    for (const auto& entry : entries) {
      // Only notes for exactly the running release are due. whatsNewSeen is left alone here, so an
      // entry the caller could not show comes up again.
      if (entry.release == now) return entry;
    }
    // Without notes for this release there is nothing to wait for, so it counts as seen.
    settings.whatsNewSeen = now;
  }
  return std::nullopt;
}

void WhatsNew::seen(Settings& settings, const WhatsNew& entry) {
  std::optional<std::string> seen;
  if (settings.whatsNewSeen) seen = releaseOf(*settings.whatsNewSeen);
  if (seen && compareReleases(*seen, entry.release) >= 0) return;
  settings.whatsNewSeen = entry.release;
  settings.save();
}

std::optional<WhatsNew> WhatsNew::latest(const std::vector<WhatsNew>& entries) {
  if (entries.empty()) return std::nullopt;
  const std::string now = current();
  for (const auto& entry : entries) {
    // Newest first makes the first match the right one: with entries 3.5 and 3.3 and release 3.4
    // running, this returns 3.3.
    if (compareReleases(entry.release, now) <= 0) return entry;
  }
  return entries.front();
}

std::string_view whatsNewIcon(std::string_view name) {
  static const std::map<std::string_view, std::string_view> kIcons = {
      {"party", "celebration"},      {"tv", "tv"},
      {"assist", "support"},         {"marker", "bookmark"},
      {"library", "library_books"},  {"feeds", "rss_feed"},
      {"devices", "devices"},        {"pen", "draw"},
      {"files", "description"},      {"star", "star"},
      {"stats", "monitoring"},       {"streak", "local_fire_department"},
      {"language", "translate"},     {"globe", "public"},
      {"keyboard", "keyboard"},      {"grid", "grid_on"},
      {"favorite", "favorite"},      {"calendar", "date_range"},
      {"pdf", "picture_as_pdf"},     {"clue", "notes"},
      {"tidy", "cleaning_services"}, {"dice", "casino"},
      {"settings", "settings"},      {"combine", "call_merge"},
      {"intro", "waving_hand"},      {"info", "info"},
      {"check", "fact_check"},       {"swipe", "swipe"},
      {"sound", "volume_up"},        {"tune", "tune"},
  };
  auto it = kIcons.find(name);
  // The views point at string literals, so the result stays valid after the call. An empty name
  // also ends here.
  return it == kIcons.end() ? std::string_view("star_shine") : it->second;
}

}  // namespace quillet
