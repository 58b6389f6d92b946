/*
 * Keeps the one store alive together with its upload timer: construction publishes the store and
 * starts a flush, and each tick starts another until destruction.
 */
#include "stats/ratings/ratings_upkeep.hpp"

namespace quillet {

RatingsUpkeep::RatingsUpkeep(std::filesystem::path file, Ratings::Options options,
                             std::chrono::milliseconds every)
    : ratings_(std::make_unique<Ratings>(std::move(file), std::move(options))) {
  Ratings::setGlobal(ratings_.get());
  flush();
  timer_ = g_timeout_add(static_cast<guint>(every.count()), &RatingsUpkeep::tick, this);
}

RatingsUpkeep::~RatingsUpkeep() {
  // The timer holds a bare `this`, so it goes before the store does.
  if (timer_) g_source_remove(timer_);
  if (Ratings::global() == ratings_.get()) Ratings::setGlobal(nullptr);
}

gboolean RatingsUpkeep::tick(gpointer self) {
  static_cast<RatingsUpkeep*>(self)->flush();
  return G_SOURCE_CONTINUE;
}

void RatingsUpkeep::flush() {
  ++flushes_;
  ratings_->flush().detach();
}

}  // namespace quillet
