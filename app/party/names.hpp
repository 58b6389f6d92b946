#pragma once

// Random names for new players and new parties.

#include <random>
#include <string>

namespace quillet::names {

// "The" or "Team", one of 35 words and one of 29 animals, joined with single blanks
// ("The Cryptic Otters"). Draws a bool, then the word, then the animal.
std::string randomTeamName(std::mt19937& random);
std::string randomTeamName();

// One of 122 animals and one of 118 fruits or vegetables run together ("OtterQuince").
std::string randomPlayerName(std::mt19937& random);
std::string randomPlayerName();

}  // namespace quillet::names
