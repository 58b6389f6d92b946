#pragma once

// The release notes shown once after an update ("assets/whats_new.json"), and the rules
// of when they are due. Releases are compared by major and minor number only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

class AppLocalizations;
class Settings;

struct WhatsNewItem {
  std::string icon;  // a name of the icon table, or ""
  std::string title;
  std::string line;
  bool operator==(const WhatsNewItem&) const = default;
};

struct WhatsNew {
  std::string release;  // "3.4"
  std::string title;
  std::vector<WhatsNewItem> items;

  // "3.4" of "3.4.3" (and of "03.04"); none without a leading "<number>.<number>".
  static std::optional<std::string> releaseOf(std::string_view version);
  // Negative, zero or positive, comparing numbers (3.10 is newer than 3.4).
  static int compareReleases(std::string_view a, std::string_view b);
  // The entries of a notes file, newest first, in the language of `messages`.
  static std::vector<WhatsNew> parse(std::string_view json, const AppLocalizations& messages);
  // The notes among the assets; empty on any failure.
  static std::vector<WhatsNew> load();
  // The entry to show now, or none; may set `whatsNewSeen` in memory (not saved).
  static std::optional<WhatsNew> due(Settings& settings, const std::vector<WhatsNew>& entries);
  // Records the entry's release as seen (never lowering it) and saves the settings.
  static void seen(Settings& settings, const WhatsNew& entry);
  // The entry the about page shows: the newest not newer than the running release,
  // else the first. None when there are no entries.
  static std::optional<WhatsNew> latest(const std::vector<WhatsNew>& entries);

  // The running release ("3.4" for version 3.4.3).
  static std::string current();
};

// The Material Symbols name of an item's icon name (the sparkle for an unknown one).
std::string_view whatsNewIcon(std::string_view name);

}  // namespace quillet
