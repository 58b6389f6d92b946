/*
 * Joins the stamp's five fields with slashes, so that stamps can be compared as text.
 */
#include "home/model/streak_cache.hpp"

namespace quillet::home_model {

std::string StreakStamp::text() const {
  return std::to_string(solves) + "/" + std::to_string(preferenceTimes) + "/" +
         std::to_string(entries) + "/" + std::to_string(dayOfMonth) + "/" +
         (shown ? "true" : "false");
}

}  // namespace quillet::home_model
