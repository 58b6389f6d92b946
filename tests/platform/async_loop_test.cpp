#include "platform/async.hpp"

#include <gtest/gtest.h>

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

Task<int> failLater(std::string why) {
  co_await delay(1ms);
  throw std::runtime_error(why);
}

Task<int> sumOfTwo() {
  int a = co_await answerLater(20, 5ms);
  int b = co_await answerLater(22, 0ms);
  co_return a + b;
}

TEST(AsyncTest, ATaskRunsAtOnceUntilItsFirstAwait) {
  std::vector<std::string> steps;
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
  auto ready = []() -> Task<int> { co_return 7; }();
  EXPECT_TRUE(ready.ready());
  auto outer = [](Task<int> inner) -> Task<int> {
    int value = co_await inner;
    co_return 1 + value;
  }(std::move(ready));
  EXPECT_EQ(awaitTask(outer), 8);
}

TEST(AsyncTest, DroppingATaskDoesNotStopIt) {
  int done = 0;
  {
    auto task = [](int& out) -> Task<void> {
      co_await delay(2ms);
      ++out;
    }(done);
  }
  EXPECT_TRUE(runLoopUntil([&] { return done == 1; }));
}

TEST(AsyncTest, ADetachedTaskThatThrowsIsReportedAndTheProgramGoesOn) {
  testing::internal::CaptureStderr();
  failLater("lost connection").detach();
  // One that failed before it was detached is reported too.
  [](std::string why) -> Task<void> {
    if (!why.empty()) throw std::runtime_error(why);
    co_return;
  }("at once")
                             .detach();
  int after = 0;
  [](int& out) -> Task<void> {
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
    auto alive = lifetime_.token();
    co_await delay(5ms);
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
  page.reset();
  EXPECT_TRUE(runLoopUntil([&] { return resumed == 1; }));

  Page kept;
  awaitTask(kept.refresh(resumed));
  EXPECT_EQ(kept.text_, "refreshed");
}

TEST(AsyncTest, WorkersRunElsewhereAndHandTheirResultBackOnTheLoop) {
  const auto loopThread = std::this_thread::get_id();
  auto task = [](std::vector<int> input) -> Task<std::pair<long, bool>> {
    auto job = [input] {
      long sum = 0;
      for (int v : input) sum += v;
      return std::make_pair(sum, std::this_thread::get_id());
    };
    auto workerThread = co_await runInWorker(job);
    co_return std::make_pair(workerThread.first, workerThread.second != std::this_thread::get_id());
  }({1, 2, 3, 4});
  auto [sum, elsewhere] = awaitTask(task);
  EXPECT_EQ(sum, 10);
  EXPECT_TRUE(elsewhere);
  EXPECT_EQ(std::this_thread::get_id(), loopThread);

  auto failing = []() -> Task<int> {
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
  after(order, 3, 30ms).detach();
  after(order, 1, 0ms).detach();
  after(order, 2, 10ms).detach();
  EXPECT_TRUE(runLoopUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

}  // namespace
