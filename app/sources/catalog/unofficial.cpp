/*
 * Holds one replaceable test for unofficial feeds and fetches their texts on each call.
 */
#include "sources/catalog/unofficial.hpp"

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"

namespace quillet::unofficial {

std::function<bool()>& unofficialAllowed() {
  // Callers get a reference to this single object, so assigning to it changes the test everywhere.
  static std::function<bool()> allowed = [] { return Settings::live()->unofficialFeeds; };
  return allowed;
}

std::string unofficialSwitchTitle() {
  return L10n::current().unofficialSwitchTitle();
}
std::string unofficialSwitchLine() {
  return L10n::current().unofficialSwitchLine();
}
std::string unofficialHeadingNote() {
  return L10n::current().unofficialHeadingNote();
}

}  // namespace quillet::unofficial
