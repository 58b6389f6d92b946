// Any text read as an SSDP answer, a device description or an app status never fails;
// what is read keeps the rules the readers promise.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cast/caster/screen_code.hpp"
#include "cast/dial/dial_text.hpp"
#include "platform/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (std::optional<std::string> location = quillet::ssdpDialLocation(text)) {
    if (!quillet::dial::parseHttpUrl(*location)) std::abort();
  }
  quillet::DialDescription d = quillet::parseDialDescription(text);
  for (const std::string* s : {&d.friendlyName, &d.manufacturer, &d.modelName, &d.udn})
    if (s->size() > size * 4 + 4) std::abort();
  quillet::DialApp app = quillet::parseDialApp(text);
  if (app.screen && !quillet::isScreenCode(*app.screen)) std::abort();
  if (app.launch && app.launch->empty()) std::abort();
  // The entity rule never writes U+0000 or a surrogate of its own.
  if (quillet::text::isValidUtf8(text)) {
    const std::string decoded = quillet::dial::xmlText(text);
    if (!quillet::text::isValidUtf8(decoded)) std::abort();
    if (text.find('\0') == std::string_view::npos && decoded.find('\0') != std::string::npos)
      std::abort();
  }
  return 0;
}
