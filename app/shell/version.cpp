/*
 * Fills the localized label with the version and build constants.
 */
#include "shell/version.hpp"

#include "l10n/l10n.hpp"

namespace quillet {

std::string appVersionLabel() {
  return L10n::current().aboutVersion(kAppVersion, kAppBuild);
}

}  // namespace quillet
