#pragma once

// The one place where the openers of the sources screens come together: the home page
// hands this set to the add-puzzles page. An opener left empty hides or disables what
// would open its screen.

#include "sources/add/add_puzzles_hooks.hpp"

namespace quillet {

SourcesScreens sourcesScreens();

}  // namespace quillet
