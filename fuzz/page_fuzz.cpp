// Looking into any page either finds nothing, one puzzle-file link on the web, or an
// embedded puzzle the .puz reader reads back; every refusal is a translated message or
// a format error. The listing scan of the same page keeps to its limits.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "platform/user_message.hpp"
#include "puzzle/puz_file.hpp"
#include "puzzle/read_problem.hpp"
#include "sources/engine/fetcher.hpp"
#include "sources/engine/page_import.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::string base = "https://pages.example/a/page.html";
  (void)quillet::looksLikePage(bytes);
  try {
    if (auto found = quillet::findInPage(base, bytes)) {
      if (const auto* link = std::get_if<quillet::PageLink>(&*found)) {
        if (!link->link.starts_with("https://") && !link->link.starts_with("http://")) std::abort();
        if (link->link.find('#') != std::string::npos) std::abort();
      } else {
        (void)quillet::PuzFile::parse(std::get<quillet::PagePuzzle>(*found).bytes);
      }
    }
  } catch (const quillet::UserMessage&) {
  } catch (const quillet::FormatError&) {
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const quillet::PuzzleSource feed{.name = "Fuzz",
                                   .kind = quillet::SourceKind::listing,
                                   .url = base,
                                   .pattern = "/(\\d+)",
                                   .order = "first"};
  const auto items = quillet::listingItems(feed, text, base);
  if (items.size() > 1000) std::abort();
  for (const auto& item : items) {
    // A listing takes web links, https or http, on the page's own host.
    if (item.links.size() != 1 || !(item.links[0].starts_with("https://pages.example/") ||
                                    item.links[0].starts_with("http://pages.example/")))
      std::abort();
  }
  return 0;
}
