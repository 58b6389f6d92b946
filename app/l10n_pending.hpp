#pragma once

// Messages whose tables have not reached the catalogue yet. Each uses the catalogue's
// message as soon as the catalogue has it, and its English text until then.

#include <string>
#include <string_view>

namespace quillet::pending {

template <class Messages>
std::string commonCancel(const Messages& m) {
  if constexpr (requires { m.commonCancel(); }) {
    return m.commonCancel();
  } else {
    return "Cancel";
  }
}

template <class Messages>
std::string solverSettingsNameHint(const Messages& m) {
  if constexpr (requires { m.solverSettingsNameHint(); }) {
    return m.solverSettingsNameHint();
  } else {
    return "Your name";
  }
}

template <class Messages>
std::string printCouldNotSave(const Messages& m, std::string_view error) {
  if constexpr (requires { m.printCouldNotSave(error); }) {
    return m.printCouldNotSave(error);
  } else {
    return "Could not save: " + std::string(error);
  }
}

}  // namespace quillet::pending
