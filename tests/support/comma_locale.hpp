#pragma once

#include <clocale>
#include <string>

#include "support/scoped_env.hpp"

namespace quillet::testing_support {

// Sets the C library's number format (LC_NUMERIC) to German, whose decimal mark is a comma,
// for the life of the object, and restores the one before. The locale comes from the system
// or, where the system has none, from the test build's own folder (QUILLET_LOCALE_DIR).
class CommaLocale {
 public:
  CommaLocale() : old_(std::setlocale(LC_NUMERIC, nullptr)) {
    active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
#ifdef QUILLET_LOCALE_DIR
    if (!active_) {
      // The C library reads LOCPATH while it loads a locale, not afterwards.
      ScopedEnv path("LOCPATH", std::string(QUILLET_LOCALE_DIR));
      active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
#endif
  }
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, old_.c_str());
  }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  bool active() const {
    return active_;
  }

 private:
  std::string old_;
  bool active_ = false;
};

}  // namespace quillet::testing_support
