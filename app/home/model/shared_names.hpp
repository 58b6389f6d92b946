#pragma once

// Where a puzzle received from a party host is kept: "Shared/<stem>.puz" in the library
// folder, numbered " (2)", " (3)" … when the name is taken.

#include <functional>
#include <string>
#include <string_view>

namespace quillet::home_model {

// The file stem for a shared puzzle's title: a safe file stem, "Shared puzzle" when the
// title gives none.
std::string sharedStem(std::string_view title);

// The first free path in `folder` for `stem`; `exists` tells whether a path is taken.
std::string sharedPath(std::string_view folder, std::string_view stem,
                       const std::function<bool(const std::string&)>& exists);

}  // namespace quillet::home_model
