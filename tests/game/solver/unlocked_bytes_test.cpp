#include "game/solver/unlocked_bytes.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "game/model/game.hpp"
#include "support/game_support.hpp"

using namespace quillet;

namespace {

// A library write that fails while `failing` is set, and counts its calls.
struct FakeLibrary {
  bool failing = false;
  int writes = 0;
  std::vector<std::uint8_t> stored;
  std::vector<std::string> reports;

  UnlockedBytesSaver saver() {
    return UnlockedBytesSaver(
        [this](std::vector<std::uint8_t> bytes) -> Task<void> {
          ++writes;
          if (failing) throw std::runtime_error("disk full");
          stored = std::move(bytes);
          co_return;
        },
        [this](const std::string& error) { reports.push_back(error); });
  }
};

}  // namespace

TEST(UnlockedBytes, MarkedSavedOnlyAfterTheWriteSucceeds) {
  Game game(quillet::testing::gridPuzzle({"CAT"}));
  FakeLibrary library;
  UnlockedBytesSaver saver = library.saver();

  saver.changed(game);  // nothing unlocked yet: nothing to write
  EXPECT_EQ(library.writes, 0);

  game.newPuzBytes = std::vector<std::uint8_t>{1, 2, 3};
  library.failing = true;
  saver.changed(game);
  EXPECT_EQ(library.writes, 1);
  EXPECT_FALSE(saver.saved());
  EXPECT_EQ(library.reports, std::vector<std::string>{"disk full"});

  // The next change tries again; once it succeeds the bytes are written no more.
  library.failing = false;
  saver.changed(game);
  EXPECT_EQ(library.writes, 2);
  EXPECT_TRUE(saver.saved());
  EXPECT_EQ(library.stored, (std::vector<std::uint8_t>{1, 2, 3}));
  saver.changed(game);
  EXPECT_EQ(library.writes, 2);
  EXPECT_EQ(library.reports.size(), 1u);
}

TEST(UnlockedBytes, OneWriteAtATime) {
  Game game(quillet::testing::gridPuzzle({"CAT"}));
  game.newPuzBytes = std::vector<std::uint8_t>{7};
  int writes = 0;
  std::optional<std::coroutine_handle<>> pending;
  struct Hold {
    std::optional<std::coroutine_handle<>>& slot;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { slot = h; }
    void await_resume() const noexcept {}
  };
  UnlockedBytesSaver saver(
      [&](std::vector<std::uint8_t>) -> Task<void> {
        ++writes;
        co_await Hold{pending};
      },
      {});
  saver.changed(game);
  saver.changed(game);  // a change while the write is under way starts no second one
  EXPECT_EQ(writes, 1);
  EXPECT_TRUE(saver.writing());
  ASSERT_TRUE(pending);
  pending->resume();
  EXPECT_TRUE(saver.saved());
  EXPECT_FALSE(saver.writing());
}
