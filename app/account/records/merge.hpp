#pragma once

// The merge rules of synced records: the canonical text that tells whether two copies are
// the same, and the pure functions that combine the local copy of a record (always the
// first argument) with the server's. No files, no clock, no state: every device that runs
// them on the same two inputs gets the same result, which is what makes devices converge.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json_fwd.hpp"

namespace quillet::merge {

// The JSON text of `value` with the keys of every object sorted (UTF-16 order), no white
// space outside strings; only for telling values apart, never stored or sent.
std::string canonical(const Json& value);
// Whether two values have the same canonical text.
bool same(const Json& a, const Json& b);

// Of two stamped values {"v": …, "t": …} (either may be null or no object), the one that
// wins, or null.
Json laterStamp(const Json& a, const Json& b);
// Entry by entry, the later stamp of each; entries that are no object on either side drop.
Json mergeStamped(const Json& local, const Json& remote);
// {"p", "done", "stars", "feeds"} of two puzzle records. Throws std::invalid_argument when
// "feeds" is present on either side but is no list.
Json mergePuzzle(const Json& local, const Json& remote);
// Of two progress values, the one that wins, or null.
Json mergeProgress(const Json& local, const Json& remote);

// The stamp of a value: its integer "t", else -1.
std::int64_t _t(const Json& value);
// True when the value is an object whose "solved" is exactly true.
bool _solved(const Json& value);

// Plain text order of two UTF-8 texts as UTF-16 code units compare (a shorter prefix first).
int compareUtf16(std::string_view a, std::string_view b);

}  // namespace quillet::merge
