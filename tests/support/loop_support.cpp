#include "support/loop_support.hpp"

#include <glib.h>

namespace quillet::testing_support {

bool runLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  bool expired = false;
  guint timer = g_timeout_add_full(
      G_PRIORITY_HIGH, static_cast<guint>(timeout.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired, nullptr);
  // Wakes the loop now and then: a condition may change on another thread.
  guint poll = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(poll);
  if (!expired) g_source_remove(timer);
  return done();
}

}  // namespace quillet::testing_support
