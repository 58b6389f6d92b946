#include "platform/async.hpp"

#include <glib.h>
#include <openssl/crypto.h>
#include <sigc++/trackable.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace quillet::detail {

void reportEscaped(std::exception_ptr error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "QUILLET: a background task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "QUILLET: a background task failed\n");
  }
}

namespace {
gboolean runPosted(gpointer data) {
  auto* job = static_cast<std::function<void()>*>(data);
  (*job)();
  return G_SOURCE_REMOVE;
}
void deletePosted(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

gboolean resumeWaiter(gpointer data) {
  std::coroutine_handle<>::from_address(data).resume();
  return G_SOURCE_REMOVE;
}
}  // namespace

void postToLoop(std::function<void()> job) {
  // g_idle_add_full is safe from any thread; the job runs where the default context runs.
  g_idle_add_full(G_PRIORITY_DEFAULT, runPosted, new std::function<void()>(std::move(job)),
                  deletePosted);
}

void resumeAfter(std::coroutine_handle<> waiter, long long ms) {
  if (ms <= 0) {
    g_idle_add_full(G_PRIORITY_DEFAULT, resumeWaiter, waiter.address(), nullptr);
  } else {
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(std::min<long long>(ms, G_MAXUINT)),
                       resumeWaiter, waiter.address(), nullptr);
  }
}

void resumeWhenIdle(std::coroutine_handle<> waiter) {
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, resumeWaiter, waiter.address(), nullptr);
}

void startWorker(std::function<void()> job) {
  // A shared pool: its threads are kept for the next job, not made and ended for each, and
  // an idle one ends after a while.
  static GThreadPool* pool = g_thread_pool_new(
      [](gpointer data, gpointer) {
        auto* work = static_cast<std::function<void()>*>(data);
        (*work)();
        delete work;
        // What OpenSSL keeps for this thread (its error queue, its random generators) goes
        // with each job. A thread that ends while the program exits would otherwise free it
        // after OpenSSL's own clean-up at exit has dropped the means to, and the leak
        // checker of the test builds reports it, failing a process that went well.
        OPENSSL_thread_stop();
      },
      nullptr, -1, FALSE, nullptr);
  g_thread_pool_push(pool, new std::function<void()>(std::move(job)), nullptr);
}

}  // namespace quillet::detail

namespace quillet {

Lifetime::Token Lifetime::of(const sigc::trackable& object) {
  // The flag lives while a token does; the object clears it when it is destroyed, and the
  // last token takes the object's callback away while the object still lives.
  struct Watch {
    bool alive = true;
    const sigc::trackable* object;
  };
  auto* watch = new Watch{true, &object};
  object.add_destroy_notify_callback(watch, [](void* data) -> void* {
    static_cast<Watch*>(data)->alive = false;
    return nullptr;
  });
  std::shared_ptr<Watch> shared(watch, [](Watch* w) {
    if (w->alive) w->object->remove_destroy_notify_callback(w);
    delete w;
  });
  return Token(std::shared_ptr<const bool>(shared, &shared->alive));
}

}  // namespace quillet
