#pragma once

// The build's switches, asked at run time. They are compiled into this one translation
// unit only (see app/CMakeLists.txt), so that everything else, accounts included, builds
// and is tested in every build; the accounts bundle links the same objects with this unit
// built the other way.

#include <string_view>

namespace quillet::build {

// Accounts and sync are part of this build: start-up makes the sync engine and the
// settings show their "Sync" section.
bool accountsOn();
// The store this build is sold through: "direct", "play", "microsoft" or "steam".
std::string_view store();

}  // namespace quillet::build
