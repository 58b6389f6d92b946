// Reading any text as the browser's return address never fails, and a return it accepts
// always has a well-formed "r" and nothing but "r", "code" and "error".

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "account/signin/browser_sign_in.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto map = quillet::authReturnIn(text);
  if (!map) return 0;
  const auto r = map->find("r");
  if (r == map->end() || r->second.size() != 32) std::abort();
  for (char c : r->second) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) std::abort();
  }
  for (const auto& [name, value] : *map) {
    if (name != "r" && name != "code" && name != "error") std::abort();
  }
  const std::string escaped = quillet::htmlEscaped(text);
  if (escaped.find('<') != std::string::npos || escaped.find('>') != std::string::npos)
    std::abort();
  return 0;
}
