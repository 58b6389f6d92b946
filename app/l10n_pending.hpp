#pragma once

// A message whose table has not reached the catalogue yet: the catalogue's message as
// soon as the catalogue has it, its English text until then.

#include <string>
#include <string_view>

namespace quillet::pending {

template <class Messages>
std::string printCouldNotSave(const Messages& m, std::string_view error) {
  if constexpr (requires { m.printCouldNotSave(error); }) {
    return m.printCouldNotSave(error);
  } else {
    return "Could not save: " + std::string(error);
  }
}

}  // namespace quillet::pending
