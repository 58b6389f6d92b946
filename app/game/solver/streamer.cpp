/*
 * Decides whether other people's names appear whole or as initials, for a single name and for
 * running text. Both uses ask the same settings test first and shorten through the same routine,
 * so a name reads alike on its own and inside a sentence.
 */
#include "game/solver/streamer.hpp"

#include <glib.h>

#include <algorithm>
#include <vector>

#include "net/session/session.hpp"
#include "platform/text.hpp"
#include "settings/settings.hpp"

namespace quillet::streamer {

namespace {

bool namesHidden(const Settings& settings) {
  return settings.streamerMode || !settings.showOtherNames;
}

}  // namespace

std::string shownName(const Settings& settings, std::string_view name) {
  return namesHidden(settings) ? initials(name) : std::string(name);
}

std::string initials(std::string_view name) {
  std::u32string cps = text::codePoints(name);
  // Words: runs of non-space, with a split between an ASCII lower-case letter and a
  // following ASCII capital ("adaLovelace").
  std::vector<char32_t> firsts;
  bool inWord = false;
  char32_t previous = 0;
  for (char32_t c : cps) {
    if (g_unichar_isspace(c)) {
      inWord = false;
    } else {
      // In "adaLovelace" the L follows a lower-case a and so starts a second word; "USA" has no
      // such step and gives just "U".
      bool split = inWord && previous >= 'a' && previous <= 'z' && c >= 'A' && c <= 'Z';
      if (!inWord || split) firsts.push_back(c);
      inWord = true;
    }
    previous = c;
  }
  if (firsts.empty()) return "?";
  // The first two words count, not the first and last: "Ada King Lovelace" gives "AK".
  std::u32string two(firsts.begin(), firsts.begin() + std::min<std::size_t>(2, firsts.size()));
  std::string out;
  for (char32_t c : two) out += text::toUpper(text::toUtf8(std::u32string_view(&c, 1)));
  return out;
}

std::string shownText(const Settings& settings, std::string_view text, const Session* session) {
  if (!namesHidden(settings) || !session) return std::string(text);
  std::vector<std::string> names;
  for (const Player& p : session->players()) {
    // An empty name would match at every position and advance by nothing, so the loop below would
    // never end.
    if (!p.name.empty() && std::find(names.begin(), names.end(), p.name) == names.end()) {
      names.push_back(p.name);
    }
  }
  if (names.empty()) return std::string(text);
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto found = std::find_if(names.begin(), names.end(), [&](const std::string& n) {
      return text.compare(i, n.size(), n) == 0;
    });
    if (found != names.end()) {
      out += initials(*found);
      i += found->size();
    } else {
      // Text outside names is copied byte by byte, which keeps multi-byte characters whole.
      out += text[i++];
    }
  }
  return out;
}

}  // namespace quillet::streamer
