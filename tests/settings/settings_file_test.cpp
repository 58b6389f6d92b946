/*
 * Tests how Settings finds, loads and saves its file, above all that no damage or failure loses
 * data unnoticed. Each test gets a temporary folder, with QUILLET_SETTINGS pointing into it and
 * QUILLET_TEST_RUN guarding against writes elsewhere. Loading takes what it can from a damaged
 * file and leaves the disk alone; the first save afterwards moves the damaged file aside and
 * writes a whole new one. The table of damaged files runs through that path once per case, and the
 * last test lets two processes save while a third reads.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/json.hpp"
#include "settings/settings.hpp"
#include "support/scoped_env.hpp"

namespace fs = std::filesystem;
using namespace quillet;
using testing_support::ScopedEnv;

namespace {

class SettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so it needs an array that can be
    // changed and not a literal.
    char tmpl[] = "/tmp/quillet-settings-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // The "state" folder is not created here. Tests that need it call write() or create it
    // themselves, and the first save has to manage without it.
    file = dir / "state" / "settings.json";
    settingsEnv.emplace("QUILLET_SETTINGS", file.string());
    testRun.emplace("QUILLET_TEST_RUN", "true");
  }
  void TearDown() override {
    // The hook and the live settings are static and outlast the test. The hooks set here hold
    // references to local variables of the test, so one left in place would touch dead variables
    // at the next save.
    Settings::changeHook() = nullptr;
    Settings::setLive(nullptr);
    // Gives the owner full rights to the folder again, since remove_all needs them to empty it.
    fs::permissions(dir, fs::perms::owner_all);
    fs::remove_all(dir);
  }
  void write(const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  static std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
      out.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(out.begin(), out.end());
    return out;
  }
  // The copies kept aside beside the settings file.
  std::vector<fs::path> keptAside() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(file.parent_path())) {
      if (e.path().filename().string().starts_with("settings.json.damaged-"))
        out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir, file;
  std::optional<ScopedEnv> settingsEnv, testRun;
};

TEST_F(SettingsFile, FirstSaveCreatesTheFolderAndAnOwnerOnlyFile) {
  int hookCalls = 0, signals = 0;
  Settings::changeHook() = [&] { ++hookCalls; };
  Settings s;
  s.signal_changed().connect([&] { ++signals; });
  s.playerName = "Ada";
  s.party = std::make_unique<Json>(Json::parse(R"({"secret":"k"})"));
  s.save();
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(signals, 1);
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // Only the owner may read or write the file, and this holds from the first save on. The check is
  // on all nine permission bits, so a right for the group or others would fail it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto back = Settings::load();
  EXPECT_FALSE(back->fresh);
  EXPECT_EQ(back->playerName, "Ada");
  EXPECT_EQ(back->toJson(), s.toJson());
  EXPECT_EQ(files::readText(file).value(), s.toJson().dump(2));
}

TEST_F(SettingsFile, SaveLeavesNoTemporaryBehind) {
  write(R"({"playerName":"Old"})");
  Settings s;
  s.playerName = "New";
  s.save();
  s.save();
  EXPECT_EQ(Settings::load()->playerName, "New");
  EXPECT_EQ(namesIn(file.parent_path()), std::vector<std::string>{"settings.json"});
}

TEST_F(SettingsFile, FailingSaveIsReportedAndKeepsTheOldFile) {
  // A folder with something in it stands where the file goes: it cannot be replaced.
  fs::create_directories(file / "kept");
  bool hooked = false;
  Settings::changeHook() = [&] { hooked = true; };
  Settings s;
  s.playerName = "New";
  // A plain file cannot take the place of a folder, so the last step of the save fails. The hook
  // must then stay silent, as nothing was saved, and the name list below shows that the temporary
  // file is cleared away.
  EXPECT_THROW(s.save(), std::system_error);
  EXPECT_FALSE(hooked);
  EXPECT_TRUE(fs::is_directory(file / "kept"));
  EXPECT_EQ(namesIn(file.parent_path()), std::vector<std::string>{"settings.json"});

  // A data folder that cannot be created.
  std::ofstream(dir / "blocker") << "x";
  // "blocker" is a regular file, so no folder can be made or found below it.
  ScopedEnv blocked("QUILLET_SETTINGS", (dir / "blocker" / "settings.json").string());
  EXPECT_THROW(s.save(), std::system_error);
}

// A file name from a Latin-1 file system is no UTF-8: the file is still written whole.
TEST_F(SettingsFile, InvalidUtf8IsWrittenReplaced) {
  Settings s;
  // In UTF-8 the byte E9 must be followed by two continuation bytes, and here a dot follows. It
  // comes back as U+FFFD, the bytes EF BF BD, while the rest of the name is unchanged.
  s.completed["Feed/caf\xe9.puz"] = "2026-12-14";
  s.save();
  auto back = Settings::load();
  EXPECT_FALSE(back->fresh);
  EXPECT_EQ(back->completed,
            (FlatStringMap<std::string>{{"Feed/caf\xEF\xBF\xBD.puz", "2026-12-14"}}));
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
  // This path starts with the same letters as /tmp but lies outside it, so comparing the text
  // alone would wrongly let it pass.
  EXPECT_THROW(Settings::guardTestWrite("/tmpfoo/settings.json"), StateError);
  // The guard is on for the value "true"; with "1" the same path is let through.
  ScopedEnv off("QUILLET_TEST_RUN", "1");
  EXPECT_NO_THROW(Settings::guardTestWrite("/var/quillet/settings.json"));
}

TEST_F(SettingsFile, BrokenFilesGiveDefaults) {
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
  // The offset of 3 keeps the opening quote and the letters n and y, so the text ends inside a
  // string that is itself inside the keymap object.
  write(text.substr(0, cut));
  auto back = Settings::load();
  EXPECT_TRUE(back->fresh);
  EXPECT_EQ(back->playerName, "Ada");
  EXPECT_TRUE(back->hideCompleted);
  EXPECT_EQ(back->keymap.preset, KeyPreset::quillet);  // the damaged member
  EXPECT_TRUE(back->jumpAtWordEnd());                  // the loose keys before it still apply
  EXPECT_EQ(back->themeMode, "system");                // after the damage
}

TEST_F(SettingsFile, PathsFollowTheEnvironment) {
  ScopedEnv xdg("XDG_DATA_HOME", (dir / "xdg").string());
  // The settings file, the progress folder and the state files follow QUILLET_SETTINGS together.
  // folder() does not: it follows XDG_DATA_HOME even while the settings file lies elsewhere.
  EXPECT_EQ(Settings::file(), file);
  EXPECT_EQ(Settings::progressFolder(), file.parent_path() / "progress");
  EXPECT_EQ(Settings::stateFile("stats.json"), file.parent_path() / "stats.json");
  EXPECT_EQ(Settings::folder(), dir / "xdg" / "Quillet");
  {
    // An empty variable counts as unset here, and so does the empty XDG_DATA_HOME below.
    ScopedEnv empty("QUILLET_SETTINGS", "");
    EXPECT_EQ(Settings::file(), dir / "xdg" / "Quillet" / "settings.json");
  }
  {
    ScopedEnv emptyXdg("XDG_DATA_HOME", "");
    ScopedEnv home("HOME", "/home/ada");
    EXPECT_EQ(Settings::folder(), fs::path("/home/ada/.local/share/Quillet"));
    // With neither variable there is no home to start from, and the path is built on the current
    // folder. The two HOME overrides end in reverse order when the block closes.
    ScopedEnv noHome("HOME", std::nullopt);
    EXPECT_EQ(Settings::folder(), fs::current_path() / ".local/share/Quillet");
  }
}

TEST_F(SettingsFile, LiveReloadsWhenThePathChanges) {
  write(R"({"playerName":"First"})");
  auto live = Settings::live();
  EXPECT_EQ(live->playerName, "First");
  // The same object is returned as long as the path stays the same. A changed path makes live()
  // load anew, and setLive() puts a given object in its place.
  EXPECT_EQ(Settings::live(), live);
  fs::path other = dir / "other.json";
  std::ofstream(other) << R"({"playerName":"Second"})";
  ScopedEnv moved("QUILLET_SETTINGS", other.string());
  EXPECT_EQ(Settings::live()->playerName, "Second");
  auto mine = std::make_shared<Settings>();
  Settings::setLive(mine);
  EXPECT_EQ(Settings::live(), mine);
}

TEST_F(SettingsFile, ProposedLibraryFolder) {
  ScopedEnv xdg("XDG_DATA_HOME", (dir / "xdg").string());
  ScopedEnv home("QUILLET_HOME", (dir / "app").string());
  // The folder beside the program comes first if it can be written to. The second check makes sure
  // that the file used to try this out is gone again.
  EXPECT_EQ(settings::defaultLibraryPath(), dir / "app" / "puzzles");
  EXPECT_FALSE(fs::exists(dir / "app" / "puzzles" / ".quillet-write-test"));

  std::ofstream(dir / "file") << "x";  // a program folder that cannot hold folders
  ScopedEnv blocked("QUILLET_HOME", (dir / "file").string());
  // A regular file stands where the program folder should be, so the proposal falls back to the
  // data folder. That one is only named and not created, as the next check shows.
  EXPECT_EQ(settings::defaultLibraryPath(), dir / "xdg" / "Quillet" / "puzzles");
  EXPECT_FALSE(fs::exists(dir / "xdg" / "Quillet" / "puzzles"));

  ScopedEnv empty("QUILLET_HOME", "");
  // With QUILLET_HOME empty the program's folder is taken from its own executable, which
  // /proc/self/exe links to.
  EXPECT_EQ(settings::appHome(), fs::read_symlink("/proc/self/exe").parent_path());
}

// Builds valid JSON with one member nested too deep. The theme comes after it, so a test can see
// whether reading went on behind that member.
std::string deepParty(std::size_t depth) {
  return R"({"playerName":"Ada","party":{"x":)" + std::string(depth, '[') +
         std::string(depth, ']') + R"(},"themeMode":"dark"})";
}

// One damaged settings file: how it is put in place and what must be read from it.
struct DamagedCase {
  const char* name;
  std::function<void(const fs::path&)> make;
  std::function<void(const Settings&)> loaded;
  // Cases marked with this are skipped for root, who can read a file whatever its permissions are.
  bool needsPermissions = false;  // permissions do not hold for root
};

// GoogleTest finds this function by its name and prints the case with it; otherwise it would show
// the raw bytes of the struct.
void PrintTo(const DamagedCase& c, std::ostream* os) {
  *os << c.name;
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// fresh is true although a value was saved from the file: it tells that the file could not be read
// whole, not that nothing was found.
void salvagedAda(const Settings& s) {
  EXPECT_TRUE(s.fresh);
  EXPECT_EQ(s.playerName, "Ada");
}

void defaults(const Settings& s) {
  EXPECT_TRUE(s.fresh);
  EXPECT_EQ(s.playerName, "");
  EXPECT_EQ(s.themeMode, "system");
}

class DamagedSettingsFile : public SettingsFile, public testing::WithParamInterface<DamagedCase> {};

// Every damaged file loads (what can be salvaged, else the defaults), and the first
// save keeps the very file that was found aside before it writes a whole new one.
TEST_P(DamagedSettingsFile, LoadsAndKeepsTheOriginalAside) {
  const DamagedCase& c = GetParam();
  if (c.needsPermissions && ::geteuid() == 0) {
    GTEST_SKIP() << "running as root: a file without read permission is still readable";
  }
  fs::create_directories(file.parent_path());
  c.make(file);
  // lstat looks at the entry itself and does not open it, so it also works for the FIFO and for
  // the file without read permission.
  struct stat found {};
  ASSERT_EQ(::lstat(file.c_str(), &found), 0);
  // This can come back empty, for example for the file without read permission or the one over 64
  // MiB, which exceeds the limit of 1 MiB given here. The inode and the size must then prove that
  // the file is the same. With no writer on the FIFO, a plain blocking open would wait forever.
  std::optional<std::string> bytes = files::readText(file, 1u << 20);

  auto loaded = Settings::load();
  c.loaded(*loaded);
  EXPECT_TRUE(keptAside().empty()) << "loading never writes";

  testing::internal::CaptureStderr();
  loaded->save();
  std::string said = testing::internal::GetCapturedStderr();

  auto aside = keptAside();
  ASSERT_EQ(aside.size(), 1u);
  struct stat kept {};
  ASSERT_EQ(::lstat(aside[0].c_str(), &kept), 0);
  // An equal inode number means that the file was moved and not copied. That also keeps a file
  // that could not be read, where a copy would have failed.
  EXPECT_EQ(kept.st_ino, found.st_ino) << "the original itself is kept";
  EXPECT_EQ(kept.st_size, found.st_size);
  if (bytes) {
    EXPECT_EQ(files::readText(aside[0]), bytes);
  }
  // One line on stderr, and it names the path of the file kept aside, so the user can find it.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find(aside[0].string()), std::string::npos) << said;

  // The new file is whole and keeps what was read; later saves keep nothing more.
  auto again = Settings::load();
  EXPECT_FALSE(again->fresh);
  EXPECT_EQ(again->toJson(), loaded->toJson());
  // This object was loaded from a whole file, so saving it must not put a second file aside.
  again->save();
  EXPECT_EQ(keptAside().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedSettingsFile,
    testing::Values(
        DamagedCase{"BrokenJson",
                    [](const fs::path& f) {
                      writeFile(f, R"({"playerName":"Ada","hideCompleted":true,"themeMode":dark})");
                    },
                    [](const Settings& s) {
                      salvagedAda(s);
                      EXPECT_TRUE(s.hideCompleted);
                    }},
        DamagedCase{"CutOff",
                    [](const fs::path& f) {
                      // The cut is inside the date of the first entry. The whole "completed"
                      // member is dropped then, since it was never closed, while the name before
                      // it is kept.
                      writeFile(f, R"({"playerName":"Ada","completed":{"Feed/a.puz":"2026-)");
                    },
                    [](const Settings& s) {
                      salvagedAda(s);
                      EXPECT_TRUE(s.completed.empty());
                    }},
        DamagedCase{"NotAnObject", [](const fs::path& f) { writeFile(f, R"(["Ada"])"); }, defaults},
        // Members after the one nesting too deep are still read.
        DamagedCase{"DeepNestingUnderParty",
                    [](const fs::path& f) { writeFile(f, deepParty(100000)); },
                    [](const Settings& s) {
                      salvagedAda(s);
                      EXPECT_EQ(s.party, nullptr);
                      EXPECT_EQ(s.themeMode, "dark");
                    }},
        DamagedCase{"DeepNestingCutOff",
                    [](const fs::path& f) {
                      // Here 100000 brackets open and none closes, so the depth and the cut have
                      // to be handled at once.
                      writeFile(f, R"({"playerName":"Ada","party":)" + std::string(100000, '['));
                    },
                    salvagedAda},
        DamagedCase{"PartyOfTheWrongShape",
                    [](const fs::path& f) {
                      writeFile(f, R"({"playerName":"Ada","party":{"partyId":"ABCDEFGH",
                        "online":"true","id":"abcd","peers":{"address":"10.0.0.1"}}})");
                    },
                    [](const Settings& s) {
                      // The JSON is whole, so fresh stays false. Yet "online" is a text and
                      // "peers" an object, and both are dropped from the party. Something would be
                      // lost by saving, so the test still expects the original to be kept aside.
                      EXPECT_FALSE(s.fresh);
                      EXPECT_EQ(s.playerName, "Ada");
                      ASSERT_NE(s.party, nullptr);
                      EXPECT_EQ(*s.party, Json::parse(R"({"partyId":"ABCDEFGH","id":"abcd"})"));
                    }},
        DamagedCase{"Fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
                    defaults},
        DamagedCase{"OverTheSizeCap",
                    [](const fs::path& f) {
                      writeFile(f, R"({"playerName":"Ada","x":")");
                      // Extending the file fills it with 0 bytes up to one byte over 64 MiB.
                      // Nothing is salvaged from a file of that size, not even the name at its
                      // start, so the defaults are expected.
                      fs::resize_file(f, (64u << 20) + 1);
                    },
                    defaults},
        DamagedCase{"Unreadable",
                    [](const fs::path& f) {
                      writeFile(f, R"({"playerName":"Ada"})");
                      fs::permissions(f, fs::perms::none);
                    },
                    defaults, true}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsFile, NothingIsKeptAsideWithoutALoss) {
  // A huge file that is whole loads whole, and is written back the same.
  Settings big;
  for (int i = 0; i < 60000; ++i) {
    std::string name = "Feed/" + std::to_string(i) + ".puz";
    big.completed[name] = "2026-12-14";
    big.solvedHere.insert(name);
  }
  big.save();
  std::string text = files::readText(file).value();
  auto back = Settings::load();
  EXPECT_FALSE(back->fresh);
  EXPECT_EQ(back->completed.size(), 60000u);
  back->save();
  EXPECT_EQ(files::readText(file).value(), text);

  // An empty file holds nothing to keep.
  write("");
  // An empty file also loads as fresh, so fresh alone must not decide that a file is kept aside.
  Settings::load()->save();

  // A damaged file that another instance has replaced by a whole one since.
  write(R"({"playerName":"Ada",)");
  auto salvaged = Settings::load();
  Settings other;
  other.playerName = "Grace";
  // This object never loaded the damaged file and replaces it with a whole one. When the salvaged
  // object saves next, the file it finds is no longer the one it read, so there is nothing damaged
  // left to keep.
  other.save();
  salvaged->save();

  EXPECT_TRUE(keptAside().empty());
}

TEST_F(SettingsFile, EachDamagedFileGetsACopyOfItsOwn) {
  for (const char* text : {R"({"playerName":"Ada",)", R"({"playerName":"Grace",)"}) {
    write(text);
    testing::internal::CaptureStderr();
    Settings::load()->save();
    // The text is thrown away, but the call is needed: it ends the capture, and GoogleTest allows
    // only one at a time.
    testing::internal::GetCapturedStderr();
  }
  auto aside = keptAside();
  ASSERT_EQ(aside.size(), 2u);
  std::vector<std::string> texts{files::readText(aside[0]).value(),
                                 files::readText(aside[1]).value()};
  // The names of the kept files need not sort in the order they were made, so the contents are
  // sorted before the comparison.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts,
            (std::vector<std::string>{R"({"playerName":"Ada",)", R"({"playerName":"Grace",)"}));
}

TEST_F(SettingsFile, RepeatedKeysKeepTheLastValue) {
  auto s = Settings::fromText(
      R"({"playerName":"Ada","completed":{"a":"2026-01-01","b":"2026-01-02","a":"2026-01-03"},)"
      R"("playerName":"Grace"})");
  EXPECT_EQ(s->playerName, "Grace");
  EXPECT_EQ(s->completed, (FlatStringMap<std::string>{{"a", "2026-01-03"}, {"b", "2026-01-02"}}));
  EXPECT_FALSE(s->fresh);
}

// Two programs saving at the same moment: a reader only ever finds one whole version.
TEST_F(SettingsFile, ConcurrentSavesNeverTearTheFile) {
  auto version = [](const char* name) {
    auto s = std::make_shared<Settings>();
    s->playerName = name;
    // Thousands of entries make the file long enough that a save takes a while, which gives the
    // reader a chance to catch it half done.
    for (int i = 0; i < 3000; ++i) s->completed[name + std::to_string(i)] = "2026-12-14";
    return s;
  };
  auto ada = version("Ada"), grace = version("Grace");
  const std::string adaText = ada->toJson().dump(2), graceText = grace->toJson().dump(2);
  // The file has to exist before the reading loop starts, since a failed read counts as torn.
  ada->save();

  std::vector<pid_t> children;
  for (auto* s : {ada.get(), grace.get()}) {
    // The child catches what save() throws and leaves through _exit. If it returned into
    // GoogleTest, it would run the teardown and delete the folder while the others still use it.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      try {
        for (int i = 0; i < 150; ++i) s->save();
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  int reads = 0, torn = 0;
  std::vector<int> statuses;
  // The parent reads without a pause until both children have ended. WNOHANG lets waitpid return
  // at once when no child is done, so that the reading goes on between the checks.
  while (statuses.size() < children.size()) {
    auto text = files::readText(file);
    ++reads;
    if (!text || (*text != adaText && *text != graceText)) ++torn;
    int status = 0;
    if (::waitpid(-1, &status, WNOHANG) > 0) statuses.push_back(status);
  }
  for (int status : statuses) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  // With only a few reads the result would prove little, so the test also asks that the reader
  // really ran beside the writers.
  EXPECT_GT(reads, 10);
  EXPECT_EQ(namesIn(file.parent_path()), std::vector<std::string>{"settings.json"});
}

}  // namespace
