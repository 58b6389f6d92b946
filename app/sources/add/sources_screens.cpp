#include "sources/add/sources_screens.hpp"

#include "sources/directory/directory_page.hpp"
#include "sources/link/link_import.hpp"

namespace quillet {

SourcesScreens sourcesScreens() {
  SourcesScreens screens;
  screens.openDirectory = directory_page::openDirectory;
  screens.fromLink = link_import::fromLink;
  screens.otherLanguageSections = directory_page::otherLanguageSections;
  // The browse page is plugged in here when it arrives; until then its doors stay closed.
  return screens;
}

}  // namespace quillet
