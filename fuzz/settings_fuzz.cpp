// Reading any settings file never fails, and what it yields is written and read back
// unchanged.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/json.hpp"
#include "settings/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto settings = quillet::Settings::fromText(text);
  quillet::Json written = settings->toJson();
  auto again = quillet::Settings::fromText(
      written.dump(2, ' ', false, quillet::Json::error_handler_t::replace));
  if (again->toJson() != written) std::abort();
  return 0;
}
