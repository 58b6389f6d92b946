/*
 * Fills the set of openers with the functions of the directory, link and browse modules, so that a
 * caller needs none of those modules' headers.
 */
#include "sources/add/sources_screens.hpp"

#include "sources/browse/browse_page.hpp"
#include "sources/directory/directory_page.hpp"
#include "sources/link/link_import.hpp"

namespace quillet {

SourcesScreens sourcesScreens() {
  SourcesScreens screens;
  screens.openDirectory = directory_page::openDirectory;
  screens.fromLink = link_import::fromLink;
  screens.openBrowse = browse_page::openBrowse;
  screens.otherLanguageSections = directory_page::otherLanguageSections;
  return screens;
}

}  // namespace quillet
