#pragma once

// The program's one ratings store and its upload schedule: made at start-up, it uploads
// at once without being waited for, then again at a fixed period on the main loop.

#include <glib.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "stats/ratings/ratings.hpp"

namespace quillet {

class RatingsUpkeep {
 public:
  static constexpr std::chrono::milliseconds period{std::chrono::seconds(300)};

  // Makes the store on `file` the global one, starts a flush and schedules one every
  // `every`.
  explicit RatingsUpkeep(std::filesystem::path file, Ratings::Options options = {},
                         std::chrono::milliseconds every = period);
  // Removes the schedule; the global store goes with this.
  ~RatingsUpkeep();
  RatingsUpkeep(const RatingsUpkeep&) = delete;
  RatingsUpkeep& operator=(const RatingsUpkeep&) = delete;

  Ratings& ratings() { return *ratings_; }
  // Flushes started so far, the first one at start included.
  int flushes() const { return flushes_; }

 private:
  static gboolean tick(gpointer self);
  void flush();

  std::unique_ptr<Ratings> ratings_;
  guint timer_ = 0;
  int flushes_ = 0;
};

}  // namespace quillet
