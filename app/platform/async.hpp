#pragma once

// Asynchronous work on the GLib main loop, written as C++20 coroutines.
//
//   Task<std::string> fetchName();          // a coroutine: co_await inside, co_return a value
//   Task<void> Page::refresh() {
//     auto alive = lifetime_.token();       // taken before the first co_await
//     std::string name = co_await fetchName();
//     if (!alive) co_return;                // the page went away meanwhile: touch nothing
//     label_.set_text(name);
//   }
//   refresh().detach();                     // started without waiting for it
//
// A task starts at once and runs until its first co_await, like a future; dropping the
// Task does not stop it. Awaiting it gives its value or rethrows its exception. A
// detached task that ends with an exception prints one line and the program goes on.
// Coroutines resume only on the main loop: timers, I/O callbacks and the hand-back of
// background workers all arrive there, so no application state is ever touched by
// another thread.
//
// One idiom tells whether an object is still alive after an await or in a deferred
// callback: a Lifetime::Token, taken from the object's Lifetime (or, for a widget that holds
// none, from Lifetime::of), and tested before the object is touched.
//
// Pitfalls: a coroutine lambda must not capture by reference what dies before it ends;
// pass values as parameters instead (parameters live in the coroutine's frame), never
// references: a widget, a page or a Game goes in as a Watched pointer or as a pointer with
// a token, other data by value or in a shared_ptr. g++ 12
// mishandles temporaries in `co_return co_await …` (await into a local first) and
// lambdas or braced aggregates with owning members made inside a co_await expression
// (their destructor runs twice): name them before the co_await.

#include <chrono>
#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace sigc {
struct trackable;
}

namespace quillet {

template <typename T = void>
class Task;

namespace detail {

// Prints the one line of an exception that escaped a detached task.
void reportEscaped(std::exception_ptr error) noexcept;
// Runs `job` on the main loop in one of its next iterations; callable from any thread.
void postToLoop(std::function<void()> job);
// Resumes `waiter` on the main loop after `ms` milliseconds.
void resumeAfter(std::coroutine_handle<> waiter, long long ms);
// Resumes `waiter` on the main loop once it is idle: after the events and redraws that
// are pending.
void resumeWhenIdle(std::coroutine_handle<> waiter);
// Starts `job` on a background thread of its own.
void startWorker(std::function<void()> job);

class PromiseBase {
 public:
  std::suspend_never initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <typename P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> self) noexcept {
      PromiseBase& p = self.promise();
      p.finished_ = true;
      std::coroutine_handle<> next = std::exchange(p.continuation_, nullptr);
      if (p.detached_ && p.error_) reportEscaped(p.error_);
      // The frame goes when neither the running coroutine nor a Task holds it.
      if (p.release()) self.destroy();
      return next ? next : std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { error_ = std::current_exception(); }

  bool finished() const { return finished_; }
  void setContinuation(std::coroutine_handle<> waiter) { continuation_ = waiter; }
  void rethrowIfFailed() const {
    if (error_) std::rethrow_exception(error_);
  }
  // Marks the task detached; reports an exception it already ended with.
  void detach() {
    detached_ = true;
    if (finished_ && error_) reportEscaped(error_);
  }
  // Drops one of the two holders (the running coroutine and its Task); true for the last.
  bool release() { return --holders_ == 0; }

 private:
  std::coroutine_handle<> continuation_;
  std::exception_ptr error_;
  int holders_ = 2;
  bool finished_ = false;
  bool detached_ = false;
};

template <typename T>
class Promise : public PromiseBase {
 public:
  Task<T> get_return_object();
  template <typename U>
  void return_value(U&& value) {
    value_.emplace(std::forward<U>(value));
  }
  T take() {
    rethrowIfFailed();
    return std::move(*value_);
  }

 private:
  std::optional<T> value_;
};

template <>
class Promise<void> : public PromiseBase {
 public:
  Task<void> get_return_object();
  void return_void() {}
  void take() { rethrowIfFailed(); }
};

}  // namespace detail

// The handle of a running or finished coroutine; see the top of this file.
template <typename T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      drop();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { drop(); }

  // Whether the coroutine has ended (with a value or an exception).
  bool ready() const { return handle_ && handle_.promise().finished(); }
  // The value of an ended task, or its exception rethrown. Only when ready().
  T get() { return handle_.promise().take(); }

  // Lets the task run on without anyone waiting for it.
  void detach() && {
    handle_.promise().detach();
    drop();
  }

  // Awaiting: once per task.
  bool await_ready() const noexcept { return ready(); }
  void await_suspend(std::coroutine_handle<> waiter) noexcept {
    handle_.promise().setContinuation(waiter);
  }
  T await_resume() { return handle_.promise().take(); }

 private:
  friend class detail::Promise<T>;
  explicit Task(Handle handle) : handle_(handle) {}
  void drop() {
    if (handle_ && handle_.promise().release()) handle_.destroy();
    handle_ = nullptr;
  }
  Handle handle_;
};

namespace detail {
template <typename T>
Task<T> Promise<T>::get_return_object() {
  return Task<T>(Task<T>::Handle::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() {
  return Task<void>(Task<void>::Handle::from_promise(*this));
}
}  // namespace detail

// Awaitable: resumes on the main loop after `duration` (at the next iteration for 0).
struct delay {
  explicit delay(std::chrono::milliseconds duration) : ms(duration.count()) {}
  long long ms;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) const { detail::resumeAfter(waiter, ms); }
  void await_resume() const noexcept {}
};

namespace detail {
template <typename R>
struct WorkerAwaiter {
  struct Outcome {
    std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
    std::exception_ptr error;
  };
  std::function<R()> job;
  std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) {
    startWorker([job = std::move(job), outcome = outcome, waiter]() mutable {
      try {
        if constexpr (std::is_void_v<R>) {
          job();
          outcome->value.emplace(true);
        } else {
          outcome->value.emplace(job());
        }
      } catch (...) {
        outcome->error = std::current_exception();
      }
      job = nullptr;  // the job's captures end on the worker
      postToLoop([waiter] { waiter.resume(); });
    });
  }
  R await_resume() {
    if (outcome->error) std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<R>) return std::move(*outcome->value);
  }
};
}  // namespace detail

// Awaitable: runs `job` on a background thread and gives its result back on the main
// loop. The job gets its input by value (captured by value, never by reference),
// touches no application state and returns its result by value; an exception it
// throws reaches the awaiter.
//   auto scan = [path] { return scanFolder(path); };
//   std::vector<Entry> entries = co_await runInWorker(scan);
// The job is named first: g++ 12 destroys a lambda temporary inside a co_await
// expression twice, so a temporary job does not compile.
template <typename F, typename R = std::invoke_result_t<F&>>
detail::WorkerAwaiter<R> runInWorker(F& job) {
  return detail::WorkerAwaiter<R>{std::function<R()>(job)};
}
template <typename F>
void runInWorker(F&& job) = delete;

// Tells a coroutine that awaits on behalf of an object, or a callback that runs later,
// whether the object still lives. The object holds a Lifetime; the coroutine takes a
// token before its first co_await and tests it after each one.
class Lifetime {
 public:
  class Token {
   public:
    explicit operator bool() const { return *alive_; }

   private:
    friend class Lifetime;
    explicit Token(std::shared_ptr<const bool> alive) : alive_(std::move(alive)) {}
    std::shared_ptr<const bool> alive_;
  };

  Lifetime() = default;
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  ~Lifetime() { end(); }
  Token token() const { return Token(alive_); }
  // Ends the object's life before it is destroyed, for an object that closes first (a
  // screen that left the navigator): every token is false from now on.
  void end() { *alive_ = false; }

  // The token of an object that holds no Lifetime of its own but is a sigc::trackable, as
  // every widget is: false once the object has been destroyed. Main loop only.
  static Token of(const sigc::trackable& object);

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A pointer that a coroutine may keep across its awaits: the object with the token of its
// life. get() gives the object while it lives and null once it has gone (or when it was
// made from a null pointer).
//   Task<void> report(Watched<Gtk::Widget> from) {
//     co_await work();
//     if (Gtk::Widget* widget = from.get()) showMessageBar(*widget, "Done");
//   }
template <typename T>
class Watched {
 public:
  Watched() = default;
  Watched(std::nullptr_t) {}
  // An object that holds no Lifetime: a widget or another sigc::trackable.
  template <typename U>
  requires std::convertible_to<U*, T*> Watched(U& object)
      : object_(&object), alive_(Lifetime::of(object)) {}
  template <typename U>
  requires std::convertible_to<U*, T*> Watched(U* object) {
    if (object) *this = Watched(*object);
  }
  Watched(T& object, Lifetime::Token alive) : object_(&object), alive_(std::move(alive)) {}
  template <typename U>
  requires std::convertible_to<U*, T*> Watched(const Watched<U>& other)
      : object_(other.object_), alive_(other.alive_) {}

  T* get() const { return alive_ && *alive_ ? object_ : nullptr; }
  explicit operator bool() const { return get() != nullptr; }

 private:
  template <typename U>
  friend class Watched;
  T* object_ = nullptr;
  std::optional<Lifetime::Token> alive_;
};

// A value that a callback gives later, awaited by one coroutine:
//   Later<Result> finished;
//   operation.onDone([finished](Result result) mutable { finished.give(result); });
//   Result result = co_await finished;
// The first value given counts. The coroutine resumes on the main loop after the callback
// has returned.
template <typename T>
class Later {
 public:
  void give(T value) {
    if (state_->value) return;
    state_->value.emplace(std::move(value));
    if (auto waiter = std::exchange(state_->waiter, nullptr)) detail::resumeWhenIdle(waiter);
  }
  bool await_ready() const noexcept { return state_->value.has_value(); }
  void await_suspend(std::coroutine_handle<> waiter) { state_->waiter = waiter; }
  T await_resume() { return std::move(*state_->value); }

 private:
  struct State {
    std::optional<T> value;
    std::coroutine_handle<> waiter;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Lets `task` run on without waiting for it; `done` gets its value (nothing for a
// Task<void>) when it ends, unless `done` is an empty std::function. An exception of the
// task or of `done` is reported as a detached task's is.
template <typename T, typename Done>
void detach(Task<T> task, Done done) {
  auto then = [](Task<T> task, Done done) -> Task<void> {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      if constexpr (std::is_constructible_v<bool, Done&>) {
        if (!done) co_return;
      }
      done();
    } else {
      T value = co_await task;
      if constexpr (std::is_constructible_v<bool, Done&>) {
        if (!done) co_return;
      }
      done(std::move(value));
    }
  };
  then(std::move(task), std::move(done)).detach();
}

}  // namespace quillet
