#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "game/model/game.hpp"
#include "game/model/local_time.hpp"
#include "game/model/progress.hpp"
#include "platform/files.hpp"
#include "platform/json.hpp"
#include "settings/settings.hpp"
#include "support/game_support.hpp"
#include "support/read_count.hpp"
#include "support/state_folder.hpp"

namespace fs = std::filesystem;
using namespace quillet;
using quillet::testing::gridPuzzle;

namespace {

const std::vector<std::string> kCat = {"CAT", "A.O", "BEE"};

class ProgressFiles : public quillet::testing_support::StateFolderTest {
 protected:
  void TearDown() override {
    Progress::onChange() = nullptr;
    StateFolderTest::TearDown();
  }
  fs::path fileOf(const Game& g) const { return Progress::fileOf(g.puz().key()); }
  void write(const Game& g, const std::string& text) const {
    fs::create_directories(fileOf(g).parent_path());
    std::ofstream(fileOf(g), std::ios::binary) << text;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(Settings::progressFolder()))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// A valid file for the CAT puzzle with one key replaced by `patch` (a JSON object whose
// members replace or, when null, remove the file's).
std::string file(const Json& patch = Json::object()) {
  Json f = Json::parse(R"({"version":1,"key":"k","libraryId":"lib","title":"T",
      "fill":["C","A","","","","o","","","E"],"marks":[0,0,0,0,0,2,0,0,0],
      "pencil":[1],"verified":[0],"cursor":5,"across":false,"elapsed":42,"solved":false,
      "progress":0.5,"updated":"2026-03-05T14:07:09.120"})");
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    if (it.value().is_null()) {
      f.erase(it.key());
    } else {
      f[it.key()] = it.value();
    }
  }
  return f.dump();
}

}  // namespace

TEST_F(ProgressFiles, RoundTrip) {
  int hooks = 0;
  Progress::onChange() = [&] { ++hooks; };
  Game g(gridPuzzle(kCat));
  g.type("c");
  g.type("x");
  g.toggleUnsure(1);
  g.check(Scope::puzzle);
  g.selectCell(5);
  g.setElapsedSeconds(77);
  Progress::save(g, "library-7");
  Progress::save(g, "library-7");
  EXPECT_EQ(hooks, 1);  // the second save had nothing to write
  EXPECT_EQ(names(), std::vector<std::string>{g.puz().key() + ".json"});  // no temporary left

  Game back(gridPuzzle(kCat));
  ASSERT_TRUE(Progress::load(back));
  EXPECT_EQ(back.fill(), g.fill());
  EXPECT_EQ(back.marks(), g.marks());
  EXPECT_EQ(back.pencil(), g.pencil());
  EXPECT_EQ(back.verified(), g.verified());
  EXPECT_EQ(back.cursor(), 5);
  EXPECT_FALSE(back.across());
  EXPECT_EQ(back.elapsedSeconds(), 77);

  const auto summaries = Progress::summaries();
  ASSERT_EQ(summaries.count(g.puz().key()), 1u);
  EXPECT_DOUBLE_EQ(summaries.at(g.puz().key()).progress, 2.0 / 8.0);
  EXPECT_EQ(summaries.at(g.puz().key()).elapsed, 77);
}

TEST_F(ProgressFiles, ReadsEntriesAsTheyShouldBe) {
  Game g(gridPuzzle(kCat));
  write(g, file(Json{{"fill",
                      Json::array({"abc", std::string(41, 'a'), 7, nullptr, "x", "", "", "", ""})},
                     {"marks", Json::array({7, -3, 0, 0, 0, 0, 0, 0, 0})},
                     {"pencil", Json::array({0, 0, -1, 99999})},
                     {"verified", Json::array({0, 4})}}));
  ASSERT_TRUE(Progress::load(g));
  EXPECT_EQ(g.fill()[0], "ABC");
  EXPECT_EQ(g.fill()[1], "");
  EXPECT_EQ(g.fill()[2], "");
  EXPECT_EQ(g.fill()[4], "");  // a block
  EXPECT_EQ(g.marks()[0], Mark::revealed);
  EXPECT_EQ(g.marks()[1], Mark::none);
  EXPECT_TRUE(g.pencil()[0]);
  EXPECT_FALSE(g.verified()[0]);  // ABC is not the answer
  EXPECT_EQ(g.cursor(), 5);

  Game other(gridPuzzle(kCat));
  write(other, file(Json{{"marks", Json::array({1, 1})}, {"cursor", 4}, {"across", nullptr}}));
  ASSERT_TRUE(Progress::load(other));
  EXPECT_EQ(other.marks(), std::vector<Mark>(9, Mark::none));  // wrong length: no marks
  EXPECT_EQ(other.cursor(), 0);                                // a block: unchanged
  EXPECT_TRUE(other.across());
  EXPECT_EQ(other.fill()[5], "O");
  EXPECT_TRUE(other.verified()[0]);
}

TEST_F(ProgressFiles, DamagedFilesChangeNothingAndAreKeptAside) {
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"fill one short", file(Json{{"fill", Json::array({"C", "A", "", "", "", "", "", ""})}})},
      {"fill not an array", file(Json{{"fill", "CAT"}})},
      {"marks missing", file(Json{{"marks", nullptr}})},
      {"marks with a float", file(Json{{"marks", Json::array({0, 0.5, 0, 0, 0, 0, 0, 0, 0})}})},
      {"pencil a string", file(Json{{"pencil", "1"}})},
      {"cursor a float", file(Json{{"cursor", 1.5}})},
      {"across a number", file(Json{{"across", 1}})},
      {"elapsed with a point", file(Json{{"elapsed", 12.0}})},
      {"elapsed huge", file(Json{{"elapsed", 1e300}})},
      {"solved a string", file(Json{{"solved", "true"}})},
      {"not an object", "[1,2,3]"},
      {"truncated", file().substr(0, 60)},
      {"empty", ""},
  };
  for (const auto& [name, text] : damaged) {
    Game g(gridPuzzle(kCat));
    fs::remove_all(Settings::progressFolder());
    write(g, text);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Progress::load(g)) << name;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.fill(), std::vector<std::string>(9)) << name;
    EXPECT_EQ(g.elapsedSeconds(), 0) << name;
    // The file is still there, and a second name keeps it past the next save.
    g.type("c");
    Progress::save(g, "lib");
    const auto files = names();
    ASSERT_EQ(files.size(), 2u) << name;
    EXPECT_TRUE(files[1].starts_with(g.puz().key() + ".json.unread-")) << name;
    // One line says where the file went.
    EXPECT_NE(said.find(files[1]), std::string::npos) << name << ": " << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << name << ": " << said;
    EXPECT_EQ(files::readText(Settings::progressFolder() / files[1]), text) << name;
  }
  // A huge elapsed integer is clamped, not wrapped.
  Game g(gridPuzzle(kCat));
  write(g, file(Json{{"elapsed", 1LL << 40}}));
  ASSERT_TRUE(Progress::load(g));
  EXPECT_EQ(g.elapsedSeconds(), std::numeric_limits<int>::max());
  // No file: false, and nothing is written.
  Game none(gridPuzzle({"AB"}));
  EXPECT_FALSE(Progress::load(none));
}

// Only playing makes progress newer: a save that changes no letter, mark or flag since
// the file was read keeps the file's time, and writes nothing when nothing differs, so that
// opening a puzzle on one device never outdates what was played on another.
TEST_F(ProgressFiles, ASaveWithoutPlayKeepsTheFileAndItsTime) {
  // A file as the solver leaves it, saved a while ago.
  std::string stored;
  {
    Game first(gridPuzzle(kCat));
    first.type("c");
    first.type("a");
    first.selectCell(5);
    first.type("o");
    first.setElapsedSeconds(42);
    Progress::save(first, "lib");
    Json saved = Json::parse(*files::readText(fileOf(first)));
    saved["updated"] = "2026-03-05T14:07:09.120";
    stored = saved.dump();
  }
  const auto stamp = [](const std::optional<std::string>& text) {
    return text ? Json::parse(*text).value("updated", "") : std::string("(no file)");
  };
  struct Case {
    const char* name;
    std::function<void(Game&)> between;  // what happens while the puzzle is open
    bool written;                        // the file is written again
    bool newer;                          // with the time of this save
  };
  const std::vector<Case> cases = {
      {"opened and closed", [](Game&) {}, false, false},
      {"opened from another entry", nullptr, true, false},
      {"the clock ran", [](Game& g) { g.setElapsedSeconds(50); }, true, false},
      {"the cursor moved", [](Game& g) { g.selectCell(g.cursor() == 0 ? 1 : 0); }, true, false},
      {"a letter typed and taken back",
       [](Game& g) {
         const int at = g.cursor();
         g.type("t");
         ASSERT_TRUE(g.undo());
         ASSERT_EQ(g.cursor(), at);
       },
       false, false},
      {"a letter typed",
       [](Game& g) {
         g.selectCell(2);
         g.type("t");
       },
       true, true},
      {"a letter erased",
       [](Game& g) {
         g.selectCell(0);
         g.clearSquare();
       },
       true, true},
      {"a square checked", [](Game& g) { g.check(Scope::puzzle); }, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Settings::progressFolder());
    Game g(gridPuzzle(kCat));
    write(g, stored);
    fs::last_write_time(fileOf(g), fs::last_write_time(fileOf(g)) - std::chrono::hours(1));
    const auto modified = fs::last_write_time(fileOf(g));
    ASSERT_TRUE(Progress::load(g));
    if (c.between) c.between(g);
    int hooks = 0;
    Progress::onChange() = [&] { ++hooks; };
    Progress::save(g, c.between ? "lib" : "elsewhere");
    const std::optional<std::string> now = files::readText(fileOf(g));
    ASSERT_TRUE(now);
    EXPECT_EQ(*now != stored, c.written);
    EXPECT_EQ(hooks, c.written ? 1 : 0);
    EXPECT_EQ(fs::last_write_time(fileOf(g)) != modified, c.written);
    EXPECT_EQ(stamp(now) != stamp(stored), c.newer) << stamp(now);
    // What was written reads back as the game; a second save finds nothing to write.
    Game back(gridPuzzle(kCat));
    ASSERT_TRUE(Progress::load(back));
    EXPECT_EQ(back.fill(), g.fill());
    EXPECT_EQ(back.elapsedSeconds(), g.elapsedSeconds());
    Progress::save(g, c.between ? "lib" : "elsewhere");
    EXPECT_EQ(files::readText(fileOf(g)), now);
  }
}

// An untouched puzzle leaves no file; progress that arrived while the puzzle was open (from
// account sync) is not replaced by the unplayed game, nor brought back once cleared there.
TEST_F(ProgressFiles, AnUnplayedGameLeavesNoFileAndWhatArrivedMeanwhileStands) {
  Game fresh(gridPuzzle(kCat));
  EXPECT_FALSE(Progress::load(fresh));
  fresh.selectCell(5);
  fresh.setElapsedSeconds(30);
  Progress::save(fresh, "lib");
  EXPECT_FALSE(fs::exists(fileOf(fresh)));
  fresh.type("o");
  Progress::save(fresh, "lib");
  ASSERT_TRUE(fs::exists(fileOf(fresh)));

  const std::string arrived =
      file(Json{{"fill", Json::array({"C", "A", "T", "", "", "", "", "", ""})},
                {"updated", "2030-01-01T00:00:00.000"}});
  for (const bool cleared : {false, true}) {
    SCOPED_TRACE(cleared ? "cleared" : "replaced");
    Game g(gridPuzzle(kCat));
    write(g, file());
    ASSERT_TRUE(Progress::load(g));
    g.setElapsedSeconds(90);
    if (cleared) {
      Progress::clear(g.puz().key());
    } else {
      write(g, arrived);
    }
    Progress::save(g, "lib");
    if (cleared) {
      EXPECT_FALSE(fs::exists(fileOf(g)));
    } else {
      EXPECT_EQ(files::readText(fileOf(g)), arrived);
    }
  }
}

TEST_F(ProgressFiles, SummariesAndClear) {
  const fs::path folder = Settings::progressFolder();
  fs::create_directories(folder / "own");
  auto put = [&](const std::string& name, const std::string& text) {
    std::ofstream(folder / name) << text;
  };
  put("a.json", R"({"key":"other","solved":true,"progress":0.3,"elapsed":12.7})");
  put("b.json", R"({"key":"b","progress":0.25})");
  put("c.json", R"({"key":5})");
  put("d.json.tmp", R"({"key":"d"})");
  put("e.json", R"({"key":"e","updated":"2026-03-05T14:07:09.120"})");
  put("f.json", "{broken");
  // A member that is there with the wrong type, null included, skips the file.
  put("g.json", R"({"key":"g","solved":null})");
  put("h.json", R"({"key":"h","progress":"0.5"})");
  put("i.json", R"({"key":"i","elapsed":null})");
  put("j.json", R"({"key":"j","updated":7})");
  put("k.json", R"(["key","k"])");
  const auto s = Progress::summaries();
  EXPECT_EQ(s.size(), 3u);
  EXPECT_DOUBLE_EQ(s.at("other").progress, 1.0);
  EXPECT_EQ(s.at("other").elapsed, 12);
  EXPECT_DOUBLE_EQ(s.at("b").progress, 0.25);
  EXPECT_EQ(s.at("b").updated,
            std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                std::chrono::file_clock::to_sys(fs::last_write_time(folder / "b.json"))));
  EXPECT_EQ(local_time::isoText(s.at("e").updated), "2026-03-05T14:07:09.120");

  // A rescan reads again what changed, however soon, and forgets what went.
  put("b.json", R"({"key":"b","progress":0.75})");
  fs::remove(folder / "e.json");
  const auto again = Progress::summaries();
  EXPECT_EQ(again.size(), 2u);
  EXPECT_DOUBLE_EQ(again.at("b").progress, 0.75);
  EXPECT_FALSE(again.count("e"));

  // Files unchanged for a while are not read again at the next rescan.
  for (const auto& entry : fs::directory_iterator(folder)) {
    fs::last_write_time(entry.path(), fs::last_write_time(entry.path()) - std::chrono::hours(1));
  }
  Progress::summaries();
  // Looking costs a read of its own, which the next look counts.
  const std::uint64_t probe = quillet::testing::bytesReadSoFar();
  const std::uint64_t before = quillet::testing::bytesReadSoFar();
  const auto cached = Progress::summaries();
  EXPECT_LE(quillet::testing::bytesReadSoFar() - before, before - probe + 8);
  EXPECT_EQ(cached.size(), 2u);
  EXPECT_DOUBLE_EQ(cached.at("b").progress, 0.75);
  EXPECT_EQ(cached.at("other").elapsed, 12);

  Progress::clear("b");
  Progress::clear("../a");
  EXPECT_FALSE(fs::exists(folder / "b.json"));
  EXPECT_TRUE(fs::exists(folder / "a.json"));
}

// What the listing takes as progress files: names ending in ".json", also through a
// link; not a folder or a FIFO of such a name (the FIFO never waited on), a hidden
// ".json", a left-over ".tmp", another case, or a file over the size cap. A rescan that
// takes what it read before gives the same.
TEST_F(ProgressFiles, SummariesTakeOnlyProgressFiles) {
  const fs::path folder = Settings::progressFolder();
  fs::create_directories(folder);
  auto put = [](const fs::path& path, const std::string& key, std::size_t padding = 0) {
    std::ofstream(path, std::ios::binary)
        << R"({"key":")" + key + R"(","title":")" + std::string(padding, 't') + R"(","elapsed":3})";
  };
  put(folder / "plain.json", "plain");
  put(dir / "elsewhere.txt", "linked");
  fs::create_symlink(dir / "elsewhere.txt", folder / "linked.json");
  fs::create_directory(folder / "folder.json");
  ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0600), 0);
  put(folder / ".json", "hidden");
  put(folder / "left.json.tmp", "tmp");
  put(folder / "UPPER.JSON", "upper");
  put(folder / "big.json", "big", 8u << 20);
  put(folder / "edge.json", "edge", (8u << 20) - 40);  // just under the cap
  const std::vector<std::string> expected = {"edge", "linked", "plain"};
  for (int pass = 0; pass < 2; ++pass) {
    const auto s = Progress::summaries();
    std::vector<std::string> keys;
    for (const auto& [key, summary] : s) {
      keys.push_back(key);
      EXPECT_EQ(summary.elapsed, 3) << key;
    }
    EXPECT_EQ(keys, expected) << "pass " << pass;
    // Saved long ago: the second pass may take what the first read.
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.is_regular_file() && !entry.is_symlink())
        fs::last_write_time(entry.path(),
                            fs::last_write_time(entry.path()) - std::chrono::hours(1));
    }
  }
}

TEST(LocalTime, IsoTextsAndKeys) {
  const auto t = local_time::parseIso("2026-03-05T14:07:09.120250");
  ASSERT_TRUE(t);
  EXPECT_EQ(local_time::isoText(*t), "2026-03-05T14:07:09.120250");
  EXPECT_EQ(local_time::parseIso("2026-03-05T14:07:09Z"),
            local_time::parseIso("2026-03-05T15:07:09+01:00"));
  EXPECT_TRUE(local_time::parseIso("2026-03-05"));
  EXPECT_FALSE(local_time::parseIso("2026-13-05"));
  EXPECT_FALSE(local_time::parseIso("yesterday"));
  EXPECT_FALSE(local_time::parseIso("2026-03-05T14"));
  EXPECT_TRUE(local_time::validKey(std::string(64, 'a')));
  for (std::string bad :
       {std::string(65, 'a'), std::string("a/b"), std::string("a.b"), std::string()}) {
    EXPECT_FALSE(local_time::validKey(bad)) << bad;
  }
}
