/*
 * Runs the settings through saving, loading, path lookup and the live instance, against real files
 * in a fresh folder under /tmp. The fixture points QUILLET_SETTINGS into that folder before each
 * test, so that save() and load() meet in the same file, and marks the process as a test run,
 * which makes the write guard refuse paths outside the temporary folder. The change hook and the
 * live instance are static and outlast a test, so the teardown clears both.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "platform/files.hpp"
#include "settings.hpp"
#include "support/scoped_env.hpp"

namespace fs = std::filesystem;
using namespace quillet;
using testing_support::ScopedEnv;

namespace {

class SettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the six X, so the template has to be a writable array.
    char tmpl[] = "/tmp/quillet-settings-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // The state folder is only named here: the first save has to create it, and write() does so
    // for tests that need a file beforehand.
    file = dir / "state" / "settings.json";
    settingsEnv.emplace("QUILLET_SETTINGS", file.string());
    testRun.emplace("QUILLET_TEST_RUN", "true");
  }
  void TearDown() override {
    // Hooks set by the tests capture their locals by reference; one left in place would touch dead
    // variables at the next save.
    Settings::changeHook() = nullptr;
    Settings::setLive(nullptr);
    fs::permissions(dir, fs::perms::owner_all);
    fs::remove_all(dir);
  }
  void write(const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  fs::path dir, file;
  // Optional because the path is known only once SetUp has made the folder. Both last until the
  // fixture is destroyed, after TearDown.
  std::optional<ScopedEnv> settingsEnv, testRun;
};

TEST_F(SettingsFile, FirstSaveCreatesTheFolderAndAnOwnerOnlyFile) {
  int hookCalls = 0, signals = 0;
  Settings::changeHook() = [&] { ++hookCalls; };
  Settings s;
  s.signal_changed().connect([&] { ++signals; });
  s.playerName = "Ada";
  s.party = Json::parse(R"({"secret":"k"})");
  s.save();
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(signals, 1);
  // The text goes through a neighbour with the suffix .tmp, which must be gone once the save is
  // done.
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The party data can hold a secret, so group and others get no rights. The mask strips the file
  // type bits from st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto back = Settings::load();
  EXPECT_FALSE(back->fresh);
  EXPECT_EQ(back->playerName, "Ada");
  EXPECT_EQ(back->toJson(), s.toJson());
  EXPECT_EQ(files::readText(file).value(), s.toJson().dump(2));
}

TEST_F(SettingsFile, SaveReplacesAStaleTemporaryAndLeavesNoTornFile) {
  write(R"({"playerName":"Old"})");
  std::ofstream(file.string() + ".tmp") << "{\"playerName\":\"half";
  Settings s;
  s.playerName = "New";
  s.save();
  EXPECT_EQ(Settings::load()->playerName, "New");
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST_F(SettingsFile, FailingSaveIsReportedAndKeepsTheOldFile) {
  write(R"({"playerName":"Old"})");
  // A folder under that name makes the open fail even for root, whom file permissions would not
  // stop.
  fs::create_directory(file.string() + ".tmp");  // the temporary cannot be written
  bool hooked = false;
  Settings::changeHook() = [&] { hooked = true; };
  Settings s;
  s.playerName = "New";
  EXPECT_THROW(s.save(), std::system_error);
  // The hook announces a finished save, so it must not run when the write has failed.
  EXPECT_FALSE(hooked);
  EXPECT_EQ(Settings::load()->playerName, "Old");

  // A data folder that cannot be created.
  std::ofstream(dir / "blocker") << "x";
  // The blocker is a regular file, so no folder can be created at its path.
  ScopedEnv blocked("QUILLET_SETTINGS", (dir / "blocker" / "settings.json").string());
  EXPECT_THROW(s.save(), std::system_error);
}

TEST_F(SettingsFile, TestRunsMayWriteOnlyIntoTheTemporaryFolder) {
  EXPECT_NO_THROW(Settings::guardTestWrite(file));
  EXPECT_NO_THROW(Settings::guardTestWrite(fs::temp_directory_path()));
  try {
    Settings::guardTestWrite("/var/quillet/settings.json");
    FAIL() << "no error";
  } catch (const StateError& e) {
    EXPECT_EQ(std::string(e.what()),
              "A test tried to write /var/quillet/settings.json, outside the temp folder. Set "
              "Settings.fileForTests (or QUILLET_SETTINGS) to a file in a temp directory before "
              "anything saves.");
  }
  // As text this path begins with /tmp, but it lies in another folder: the guard has to compare
  // whole path components.
  EXPECT_THROW(Settings::guardTestWrite("/tmpfoo/settings.json"), StateError);
  // Only the exact value "true" turns the guard on; "1" leaves it off.
  ScopedEnv off("QUILLET_TEST_RUN", "1");
  EXPECT_NO_THROW(Settings::guardTestWrite("/var/quillet/settings.json"));
}

TEST_F(SettingsFile, BrokenFilesGiveDefaults) {
  // Valid JSON is not enough: an array or a bare string is refused like broken text, since the
  // settings are an object.
  for (const char* text : {"", "not json", "[1,2]", "\"text\"", "{\"a\":"}) {
    write(text);
    auto s = Settings::load();
    EXPECT_TRUE(s->fresh) << text;
    EXPECT_EQ(s->playerName, "") << text;
    EXPECT_EQ(s->keymap, Keymap()) << text;
  }
  fs::remove(file);
  EXPECT_TRUE(Settings::load()->fresh);
}

// A file cut off in the middle keeps what was complete before the cut.
TEST_F(SettingsFile, HalfWrittenFileKeepsTheCompleteKeys) {
  Settings s;
  s.playerName = "Ada";
  s.hideCompleted = true;
  s.keymap.choose(KeyPreset::nyt);
  s.themeMode = "dark";
  std::string text = s.toJson().dump(2);
  // Cut inside the keymap object.
  std::size_t cut = text.find("\"nyt\"") + 3;
  // The match starts at the opening quote and three characters of it are kept, so the file ends in
  // "ny, an unfinished string inside two unclosed objects.
  write(text.substr(0, cut));
  auto back = Settings::load();
  // Recovered keys do not make the load count as whole: fresh stays true although the name was
  // read.
  EXPECT_TRUE(back->fresh);
  EXPECT_EQ(back->playerName, "Ada");
  EXPECT_TRUE(back->hideCompleted);
  EXPECT_EQ(back->keymap.preset, KeyPreset::quillet);  // the damaged member
  EXPECT_TRUE(back->jumpAtWordEnd());                  // the loose keys before it still apply
  EXPECT_EQ(back->themeMode, "system");                // after the damage
}

TEST_F(SettingsFile, PathsFollowTheEnvironment) {
  ScopedEnv xdg("XDG_DATA_HOME", (dir / "xdg").string());
  EXPECT_EQ(Settings::file(), file);
  EXPECT_EQ(Settings::progressFolder(), file.parent_path() / "progress");
  EXPECT_EQ(Settings::stateFile("stats.json"), file.parent_path() / "stats.json");
  // The general data folder ignores QUILLET_SETTINGS, while the progress folder and the state
  // files move along with the settings file.
  EXPECT_EQ(Settings::folder(), dir / "xdg" / "Quillet");
  {
    // An empty variable counts as unset, so the path falls back to the data folder.
    ScopedEnv empty("QUILLET_SETTINGS", "");
    EXPECT_EQ(Settings::file(), dir / "xdg" / "Quillet" / "settings.json");
  }
  {
    ScopedEnv emptyXdg("XDG_DATA_HOME", "");
    ScopedEnv home("HOME", "/home/ada");
    EXPECT_EQ(Settings::folder(), fs::path("/home/ada/.local/share/Quillet"));
    ScopedEnv noHome("HOME", std::nullopt);
    EXPECT_EQ(Settings::folder(), fs::current_path() / ".local/share/Quillet");
  }
}

TEST_F(SettingsFile, LiveReloadsWhenThePathChanges) {
  write(R"({"playerName":"First"})");
  auto live = Settings::live();
  EXPECT_EQ(live->playerName, "First");
  // Compares pointers: as long as the path stays the same, callers share one object.
  EXPECT_EQ(Settings::live(), live);
  fs::path other = dir / "other.json";
  std::ofstream(other) << R"({"playerName":"Second"})";
  ScopedEnv moved("QUILLET_SETTINGS", other.string());
  EXPECT_EQ(Settings::live()->playerName, "Second");
  auto mine = std::make_shared<Settings>();
  Settings::setLive(mine);
  // An instance set by hand wins over the file, although the path still leads to "Second".
  EXPECT_EQ(Settings::live(), mine);
}

TEST_F(SettingsFile, ProposedLibraryFolder) {
  ScopedEnv xdg("XDG_DATA_HOME", (dir / "xdg").string());
  ScopedEnv home("QUILLET_HOME", (dir / "app").string());
  EXPECT_EQ(settings::defaultLibraryPath(), dir / "app" / "puzzles");
  EXPECT_FALSE(fs::exists(dir / "app" / "puzzles" / ".quillet-write-test"));

  std::ofstream(dir / "file") << "x";  // a program folder that cannot hold folders
  ScopedEnv blocked("QUILLET_HOME", (dir / "file").string());
  EXPECT_EQ(settings::defaultLibraryPath(), dir / "xdg" / "Quillet" / "puzzles");
  // The fallback is only proposed: asking for it must not create the folder.
  EXPECT_FALSE(fs::exists(dir / "xdg" / "Quillet" / "puzzles"));

  ScopedEnv empty("QUILLET_HOME", "");
  EXPECT_EQ(settings::appHome(), fs::read_symlink("/proc/self/exe").parent_path());
}

}  // namespace
