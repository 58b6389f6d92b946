#pragma once

// Names that other people see: the filter that finds an offensive word in a player's or a
// team's name, the harmless replacements that depend only on the rejected name, and the
// cleaning of a player name that arrives from outside.

#include <string>
#include <string_view>

namespace quillet {
class JsonValue;
}

namespace quillet::names {

// Whether `name` holds a listed word: written with look-alikes ("0" for o, "$" for s),
// with letters doubled, spread out one letter at a time ("s.h.o.u.t"), or as one part of
// a camel-case name. A listed word of at most four letters counts only as a whole word.
bool isOffensiveName(std::string_view name);

// `name` itself, or, when it is offensive, a random player (or team) name drawn from a
// generator seeded by the name alone, so that every member makes the same replacement.
std::string safeName(std::string_view name);
std::string safeTeamName(std::string_view name);

// The seed of a rejected name's replacement: 7, then seed × 31 + each UTF-16 code unit,
// keeping the low 31 bits.
unsigned nameSeed(std::string_view name);

// A player name fit to show: a text cleaned to at most 24 characters, "Player" when that
// leaves nothing (or the value is no text), else `safeName` of it.
std::string cleanName(const JsonValue& value);
std::string cleanName(std::string_view text);

}  // namespace quillet::names
