#pragma once

// The declaration of the program's JSON type, for headers that only name it; the
// code that builds or reads JSON includes platform/json.hpp.

#include <nlohmann/json_fwd.hpp>

namespace quillet {

// Written JSON keeps its keys in the order in which the code inserts them.
using Json = nlohmann::ordered_json;

}  // namespace quillet
