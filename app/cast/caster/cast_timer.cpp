/*
 * Runs one callback from a single GLib timeout, with the source id doubling as the pending flag.
 */
#include "cast/caster/cast_timer.hpp"

#include <glib.h>

#include <utility>

namespace quillet {

void CastTimer::start(std::chrono::milliseconds after, std::function<void()> fire) {
  cancel();
  fire_ = std::move(fire);
  source_ = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(after.count()),
                               reinterpret_cast<GSourceFunc>(&CastTimer::onTimeout), this, nullptr);
}

void CastTimer::cancel() {
  if (source_) g_source_remove(std::exchange(source_, 0));
  fire_ = nullptr;
}

int CastTimer::onTimeout(void* data) {
  auto* self = static_cast<CastTimer*>(data);
  // GLib drops this source through the return value below, so the id is cleared first; otherwise a
  // start() or cancel() in the callback would remove it too.
  self->source_ = 0;
  // The callback may restart or destroy this timer.
  std::function<void()> fire = std::move(self->fire_);
  self->fire_ = nullptr;
  if (fire) fire();
  return G_SOURCE_REMOVE;
}

}  // namespace quillet
