#pragma once

// The look of the library filters: the style sheet of the filter bar, its chips, search
// field, count and menus and of the no-matches view, with every text size under the
// program's text scaling (chip labels grow fully, as the bar's one-line rule measures
// them).

namespace quillet::home_filters {

// Installs the filters' style sheet once; it follows theme changes by itself.
void installStyle();

}  // namespace quillet::home_filters
