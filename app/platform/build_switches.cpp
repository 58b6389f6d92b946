/*
 * Turns preprocessor macros into constants returned at run time.
 */
#include "platform/build_switches.hpp"

namespace quillet::build {

namespace {

#if defined(QUILLET_ACCOUNTS) && QUILLET_ACCOUNTS
// Defining QUILLET_ACCOUNTS as 0 leaves accounts off too.
constexpr bool kAccounts = true;
#else
constexpr bool kAccounts = false;
#endif

#if defined(QUILLET_STORE_PLAY)
// The first macro found wins; with none of them the store is "direct".
constexpr std::string_view kStore = "play";
#elif defined(QUILLET_STORE_MICROSOFT)
constexpr std::string_view kStore = "microsoft";
#elif defined(QUILLET_STORE_STEAM)
constexpr std::string_view kStore = "steam";
#else
constexpr std::string_view kStore = "direct";
#endif

}  // namespace

bool accountsOn() {
  return kAccounts;
}

std::string_view store() {
  return kStore;
}

}  // namespace quillet::build
