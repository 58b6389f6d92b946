#pragma once

// Pieces for the state files' own JSON writers, which write straight into a string.

#include <string>
#include <string_view>

namespace quillet::json_write {

// Appends `text` as a JSON string, as nlohmann writes it (malformed UTF-8 replaced).
void appendJsonString(std::string& out, std::string_view text);

}  // namespace quillet::json_write
