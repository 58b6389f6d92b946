/*
 * Runs a callback once from a GLib timeout; the timeout and the returned canceller share one
 * Pending, whose cleared fields tell the later one that nothing is left to do.
 */
#include "platform/one_shot_timer.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace quillet {

std::function<void()> startOneShotTimer(std::int64_t delayMs, std::function<void()> fire) {
  struct Pending {
    std::function<void()> fire;
    guint source = 0;
  };
  auto pending = std::make_shared<Pending>();
  pending->fire = std::move(fire);
  // The source owns this copy of the pointer; the destroy notify frees it after firing or
  // cancelling.
  auto* held = new std::shared_ptr<Pending>(pending);
  pending->source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(delayMs, 0)),
      [](gpointer data) -> gboolean {
        auto& self = *static_cast<std::shared_ptr<Pending>*>(data);
        // Cleared before the callback runs, so a cancel from inside it leaves the source to
        // G_SOURCE_REMOVE.
        self->source = 0;
        if (auto fire = std::exchange(self->fire, nullptr)) fire();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::shared_ptr<Pending>*>(data); });
  return [pending] {
    pending->fire = nullptr;
    if (pending->source) g_source_remove(std::exchange(pending->source, 0));
  };
}

}  // namespace quillet
