#pragma once

#include <nlohmann/json.hpp>

namespace quillet {

// Written JSON keeps its keys in the order in which the code inserts them.
using Json = nlohmann::ordered_json;

}  // namespace quillet
