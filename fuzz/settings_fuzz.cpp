// Reading any settings file never fails, what it yields is written and read back
// unchanged, and the one-pass reading of a whole file agrees with the reading of a
// damaged one, member by member.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/json.hpp"
#include "settings/settings.hpp"

namespace {

// The written object without the two keys that a new object draws at random and keeps
// when the text gives no value of their type.
quillet::Json held(const quillet::Settings& settings) {
  quillet::Json j = settings.toJson();
  j.erase("playerColor");
  j.erase("teamName");
  return j;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto settings = quillet::Settings::fromText(text);
  auto salvaged = quillet::Settings::salvagingRead(text);
  if (held(*settings) != held(*salvaged) || settings->fresh != salvaged->fresh) std::abort();
  quillet::Json written = settings->toJson();
  auto again = quillet::Settings::fromText(
      written.dump(2, ' ', false, quillet::Json::error_handler_t::replace));
  if (again->toJson() != written) std::abort();
  return 0;
}
