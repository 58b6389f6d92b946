// Any pair of records merges without failing (except the puzzle merge's type error for
// "feeds" that is no list), commutatively and idempotently under canonical text; any text
// read as a progress or own-grid file gives a record or none.

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "account/records/merge.hpp"
#include "account/sync/account_sync.hpp"
#include "platform/json.hpp"
#include "platform/json_parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using quillet::Json;
  if (const auto progress = quillet::AccountSync::_progressRecord(std::string(text))) {
    if (!progress->is_object() || !progress->contains("t")) std::abort();
  }
  if (const auto own = quillet::AccountSync::_ownRecord(std::string(text))) {
    if (!(*own)["own"].is_object()) std::abort();
  }
  const auto value = quillet::parseJson(text, 64);
  if (!value || !value->is_array() || value->size() != 2) return 0;
  const Json& a = (*value)[0];
  const Json& b = (*value)[1];
  namespace merge = quillet::merge;
  const Json ab = merge::mergeStamped(a, b);
  if (merge::canonical(ab) != merge::canonical(merge::mergeStamped(b, a))) std::abort();
  if (merge::canonical(merge::mergeStamped(ab, ab)) != merge::canonical(ab)) std::abort();
  try {
    const Json p = merge::mergePuzzle(a, b);
    if (p.size() != 4 || !p["feeds"].is_array()) std::abort();
    if (merge::canonical(merge::mergePuzzle(p, p)) != merge::canonical(p)) std::abort();
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
