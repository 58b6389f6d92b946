#include "sources/add/sources_screens.hpp"

namespace quillet {

SourcesScreens sourcesScreens() {
  SourcesScreens screens;
  // The feed directory, the browse page, adding from a link and the other-languages block
  // are plugged in here as their screens arrive; until then their doors stay closed.
  return screens;
}

}  // namespace quillet
