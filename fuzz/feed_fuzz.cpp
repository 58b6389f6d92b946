// Reading any feed document either refuses it with a format error or yields items that
// hold only absolute web addresses, within the reader's limits; the sniffing test and
// the link rule take any text.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text.hpp"
#include "puzzle/read_problem.hpp"
#include "sources/engine/feed.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)quillet::looksLikeFeed(bytes);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto link = quillet::crosswordLink(text, "https://feeds.example/a/b.xml")) {
    if (!link->starts_with("https://") && !link->starts_with("http://")) std::abort();
  }
  try {
    const quillet::Feed feed = quillet::parseFeed(bytes, "https://feeds.example/a/b.xml");
    if (feed.items.size() > 1000) std::abort();
    if (quillet::text::codePointCount(feed.title) > 81) std::abort();
    for (const auto& item : feed.items) {
      if (item.links.empty() || quillet::text::codePointCount(item.title) > 121) std::abort();
      for (const auto& link : item.links) {
        if (!link.starts_with("https://") && !link.starts_with("http://")) std::abort();
      }
    }
  } catch (const quillet::FormatError&) {
  }
  return 0;
}
