/*
 * Drives coroutine tasks on the event loop from the test's own thread and checks when they start,
 * suspend, resume and end. A call runs a coroutine up to its first wait; awaitTask and
 * runLoopUntil then turn the loop so that delays, worker results and given values can resume it.
 * The later tests tie such coroutines to objects that may be gone on resumption, through lifetime
 * tokens and watched pointers. Results are mostly seen through locals that the coroutines write by
 * reference, so those locals must outlast the loop's run.
 */
#include "platform/async.hpp"

#include <gtest/gtest.h>
#include <sigc++/trackable.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/loop_support.hpp"

using namespace quillet;
using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::runLoopUntil;

namespace {

Task<int> answerLater(int value, std::chrono::milliseconds wait) {
  co_await delay(wait);
  co_return value;
}

// The text is taken by value so that the coroutine's frame owns it across the delay; a reference
// to the caller's temporary would dangle by the time of the throw.
Task<int> failLater(std::string why) {
  co_await delay(1ms);
  throw std::runtime_error(why);
}

// The second task is only created once the first has ended, so the waits run one after the other:
// 20 + 22 gives 42.
Task<int> sumOfTwo() {
  int a = co_await answerLater(20, 5ms);
  int b = co_await answerLater(22, 0ms);
  co_return a + b;
}

TEST(AsyncTest, ATaskRunsAtOnceUntilItsFirstAwait) {
  std::vector<std::string> steps;
  // The vector comes in as a parameter, not a capture: captures live in the closure, which dies at
  // the end of this statement, while parameters stay in the coroutine's frame.
  auto task = [](std::vector<std::string>& out) -> Task<void> {
    out.push_back("started");
    co_await delay(1ms);
    out.push_back("resumed");
  }(steps);
  EXPECT_EQ(steps, std::vector<std::string>{"started"});
  EXPECT_FALSE(task.ready());
  awaitTask(task);
  EXPECT_EQ(steps, (std::vector<std::string>{"started", "resumed"}));
}

TEST(AsyncTest, ValuesAndExceptionsReachTheAwaiter) {
  EXPECT_EQ(awaitTask(sumOfTwo()), 42);

  // A failure inside an awaited task is thrown again at the co_await, so an ordinary try block
  // around it catches it.
  auto catcher = []() -> Task<std::string> {
    try {
      co_await failLater("no network");
    } catch (const std::runtime_error& e) {
      co_return std::string("caught: ") + e.what();
    }
    co_return "not thrown";
  };
  EXPECT_EQ(awaitTask(catcher()), "caught: no network");
  EXPECT_THROW(awaitTask(failLater("direct")), std::runtime_error);
}

TEST(AsyncTest, AFinishedTaskCanStillBeAwaited) {
  // With no co_await in its body this task has ended by the time the call returns.
  auto ready = []() -> Task<int> { co_return 7; }();
  EXPECT_TRUE(ready.ready());
  // The finished task is moved into the outer frame, which keeps its result alive while it is
  // awaited: 1 + 7 is 8.
  auto outer = [](Task<int> inner) -> Task<int> {
    int value = co_await inner;
    co_return 1 + value;
  }(std::move(ready));
  EXPECT_EQ(awaitTask(outer), 8);
}

TEST(AsyncTest, DroppingATaskDoesNotStopIt) {
  int done = 0;
  {
    // The task object goes at the end of this block, while its coroutine still waits; the counter
    // is declared outside, so the later increment has a live target.
    auto task = [](int& out) -> Task<void> {
      co_await delay(2ms);
      ++out;
    }(done);
  }
  EXPECT_TRUE(runLoopUntil([&] { return done == 1; }));
}

TEST(AsyncTest, ADetachedTaskThatThrowsIsReportedAndTheProgramGoesOn) {
  // Capturing starts before the first detach, because a task that has already failed may be
  // reported during the call itself.
  testing::internal::CaptureStderr();
  failLater("lost connection").detach();
  // One that failed before it was detached is reported too.
  [](std::string why) -> Task<void> {
    // The throw comes before any wait, so the failure is already stored when detach is called. The
    // co_return below is what makes this lambda a coroutine at all.
    if (!why.empty()) throw std::runtime_error(why);
    co_return;
  }("at once")
                             .detach();
  int after = 0;
  [](int& out) -> Task<void> {
    // Twenty milliseconds against the one in failLater: the earlier failure has been reported by
    // the time the loop stops.
    co_await delay(20ms);
    ++out;
  }(after)
                      .detach();
  EXPECT_TRUE(runLoopUntil([&] { return after == 1; }));
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("lost connection"), std::string::npos) << printed;
  EXPECT_NE(printed.find("at once"), std::string::npos) << printed;
}

// An object that awaits on its own behalf, as a page does.
class Page {
 public:
  // `resumed` counts the coroutine's resumptions; it lives outside the page.
  Task<void> refresh(int& resumed) {
    // The token is taken before the first wait, while the page surely exists, and is kept in the
    // coroutine's frame, so it can be read after the page has gone.
    auto alive = lifetime_.token();
    co_await delay(5ms);
    // Counted before the token is looked at, so that the test can tell a coroutine that resumed
    // and stopped from one that did not resume.
    ++resumed;
    if (!alive) co_return;
    text_ = "refreshed";  // AddressSanitizer fails the test if the page were gone here
  }
  std::string text_ = "new";

 private:
  Lifetime lifetime_;
};

TEST(AsyncTest, APageDestroyedWhileItAwaitsIsNeverTouchedAfterwards) {
  int resumed = 0;
  auto page = std::make_unique<Page>();
  page->refresh(resumed).detach();
  // refresh has already run up to its delay inside the call above, so the page is destroyed
  // exactly while its coroutine waits.
  page.reset();
  EXPECT_TRUE(runLoopUntil([&] { return resumed == 1; }));

  Page kept;
  awaitTask(kept.refresh(resumed));
  EXPECT_EQ(kept.text_, "refreshed");
}

TEST(AsyncTest, WorkersRunElsewhereAndHandTheirResultBackOnTheLoop) {
  const auto loopThread = std::this_thread::get_id();
  auto task = [](std::vector<int> input) -> Task<std::pair<long, bool>> {
    // The job holds its own copy of the numbers and returns the id of the thread it ran on beside
    // the sum, here 1 + 2 + 3 + 4 = 10.
    auto job = [input] {
      long sum = 0;
      for (int v : input) sum += v;
      return std::make_pair(sum, std::this_thread::get_id());
    };
    auto workerThread = co_await runInWorker(job);
    // This line runs after the resumption, so the id read here is that of the resuming thread; the
    // two must differ.
    co_return std::make_pair(workerThread.first, workerThread.second != std::this_thread::get_id());
  }({1, 2, 3, 4});
  auto [sum, elsewhere] = awaitTask(task);
  EXPECT_EQ(sum, 10);
  EXPECT_TRUE(elsewhere);
  EXPECT_EQ(std::this_thread::get_id(), loopThread);

  auto failing = []() -> Task<int> {
    // The exception is thrown on the worker's thread and must come out of the co_await with its
    // type kept.
    auto job = []() -> int { throw std::invalid_argument("bad input"); };
    int value = co_await runInWorker(job);
    co_return value;
  }();
  EXPECT_THROW(awaitTask(failing), std::invalid_argument);

  auto voidJob = []() -> Task<void> {
    auto job = [] {};
    co_await runInWorker(job);
  }();
  EXPECT_NO_THROW(awaitTask(voidJob));
}

TEST(AsyncTest, DelaysEndInTheirOrder) {
  std::vector<int> order;
  auto after = [](std::vector<int>& out, int id, std::chrono::milliseconds wait) -> Task<void> {
    co_await delay(wait);
    out.push_back(id);
  };
  // Started in the order 3, 1, 2 with waits of 30, 0 and 10 ms, so the expected 1, 2, 3 can only
  // come from the waits.
  after(order, 3, 30ms).detach();
  after(order, 1, 0ms).detach();
  after(order, 2, 10ms).detach();
  EXPECT_TRUE(runLoopUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// A screen that closes before it is destroyed, as a page that left the navigator does.
TEST(LifetimeTest, EndingALifetimeTurnsItsTokensFalseBeforeTheObjectGoes) {
  auto lifetime = std::make_unique<Lifetime>();
  const Lifetime::Token before = lifetime->token();
  EXPECT_TRUE(before);
  lifetime->end();
  EXPECT_FALSE(before);
  EXPECT_FALSE(lifetime->token()) << "a token taken after the end";
  lifetime.reset();
  EXPECT_FALSE(before);
}

// An object that holds no Lifetime, as every widget is: a sigc::trackable.
struct Trackable : sigc::trackable {
  int value = 0;
};

TEST(LifetimeTest, ATrackableObjectsTokenFollowsItsDestructionInEitherOrder) {
  // The object goes first: its tokens turn false, and it leaves nothing behind for them.
  auto first = std::make_unique<Trackable>();
  const Lifetime::Token outliving = Lifetime::of(*first);
  const Lifetime::Token copy = outliving;
  EXPECT_TRUE(outliving);
  first.reset();
  EXPECT_FALSE(outliving);
  EXPECT_FALSE(copy);

  // The tokens go first: the object's destruction then calls back into nothing (the
  // sanitizers fail the test when a freed watch is written or a watch leaks).
  auto second = std::make_unique<Trackable>();
  // Each token dies at the end of its pass, before the object does, so three watches are set up
  // and dropped on one living object.
  for (int i = 0; i < 3; ++i) {
    const Lifetime::Token passing = Lifetime::of(*second);
    EXPECT_TRUE(passing);
  }
  second.reset();
}

TEST(LifetimeTest, AWatchedPointerGivesTheObjectOnlyWhileItLives) {
  auto object = std::make_unique<Trackable>();
  const Watched<Trackable> watched = *object;
  const Watched<sigc::trackable> asBase = watched;
  EXPECT_EQ(watched.get(), object.get());
  EXPECT_EQ(asBase.get(), object.get());
  EXPECT_TRUE(watched);

  Lifetime lifetime;
  // This pointer follows the given token instead of the object: the object still lives when the
  // lifetime ends, yet get() must give null.
  const Watched<Trackable> byToken(*object, lifetime.token());
  lifetime.end();
  EXPECT_EQ(byToken.get(), nullptr) << "the token's owner ended first";

  object.reset();
  EXPECT_EQ(watched.get(), nullptr);
  EXPECT_EQ(asBase.get(), nullptr);
  EXPECT_FALSE(watched);
  const Watched<Trackable> none = static_cast<Trackable*>(nullptr);
  EXPECT_EQ(none.get(), nullptr);
}

// An object that awaits through a Watched pointer to itself.
Task<void> touchLater(Watched<Trackable> watched, int& resumed) {
  co_await delay(2ms);
  ++resumed;
  // The pointer is asked for after the wait, not before it, since one fetched earlier could have
  // gone stale meanwhile.
  if (Trackable* object = watched.get()) object->value = 42;  // ASan: never once it has gone
}

TEST(LifetimeTest, ACoroutineWithAWatchedPointerLeavesAGoneObjectAlone) {
  int resumed = 0;
  auto gone = std::make_unique<Trackable>();
  touchLater(*gone, resumed).detach();
  gone.reset();
  Trackable kept;
  touchLater(kept, resumed).detach();
  EXPECT_TRUE(runLoopUntil([&] { return resumed == 2; }));
  EXPECT_EQ(kept.value, 42);
}

TEST(LaterTest, TheAwaiterResumesFromTheLoopWithTheFirstValue) {
  Later<int> later;
  std::vector<std::string> steps;
  auto task = [](Later<int> answer, std::vector<std::string>& out) -> Task<int> {
    out.push_back("waiting");
    const int value = co_await answer;
    out.push_back("resumed");
    co_return value;
  }(later, steps);
  // The task waits on a copy of this Later, so the copies must share one state. The first value,
  // 7, stays and the 8 is ignored.
  later.give(7);
  later.give(8);
  // Landing before "resumed" shows that give() does not run the awaiter inside its own call.
  steps.push_back("given");
  EXPECT_EQ(awaitTask(task), 7);
  EXPECT_EQ(steps, (std::vector<std::string>{"waiting", "given", "resumed"}));

  // A value given before anyone awaits is there at once.
  Later<int> early;
  early.give(3);
  auto at = [](Later<int> answer) -> Task<int> {
    const int value = co_await answer;
    co_return value;
  };
  auto atOnce = at(early);
  EXPECT_TRUE(atOnce.ready());
  EXPECT_EQ(atOnce.get(), 3);
}

TEST(DetachTest, TheCallbackGetsTheValueOnceTheTaskHasEnded) {
  std::optional<int> got;
  detach(answerLater(5, 1ms), [&got](int value) { got = value; });
  EXPECT_FALSE(got);
  EXPECT_TRUE(runLoopUntil([&] { return got.has_value(); }));
  EXPECT_EQ(got, 5);

  bool ended = false;
  detach([]() -> Task<void> { co_await delay(1ms); }(), [&ended] { ended = true; });
  EXPECT_TRUE(runLoopUntil([&] { return ended; }));

  // An empty callback is passed over: nothing is reported.
  testing::internal::CaptureStderr();
  int after = 0;
  // Calling an empty std::function would throw std::bad_function_call. The second task ends later,
  // after 5 ms against 1 ms, so any report of the first would already be in the captured text.
  detach(answerLater(1, 1ms), std::function<void(int)>());
  detach(answerLater(2, 5ms), [&after](int value) { after = value; });
  EXPECT_TRUE(runLoopUntil([&] { return after == 2; }));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
