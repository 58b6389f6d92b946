/*
 * Checks the daily notice about new puzzles with made-up feeds and no network. newPuzzlesSummary
 * turns counts per feed into a title and a text; findNewPuzzles asks the feeds, leaves out what
 * the log has already told and gives back a summary with the updated log. newPuzzlesCheck goes
 * round the whole path: it loads the log, looks, posts through the channel, and saves the log only
 * if the post was answered. The log is thus a value passed from run to run in one test and a file
 * in the others.
 */
#include "notify/new_puzzles.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "platform/json_in.hpp"
#include "platform/method_channel.hpp"
#include "settings/settings.hpp"
#include "support/local_noon.hpp"
#include "support/loop_support.hpp"
#include "support/state_folder.hpp"

using namespace quillet;
using quillet::testing_support::awaitTask;
using quillet::testing_support::localNoon;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::system_clock;

// A feed whose look answers `links`, or fails when `fails`; counts how often it is asked.
struct FakeFeed {
  std::string name;
  std::vector<std::string> links;
  bool fails = false;
  // Shared, so that the copy held by the lambda from belled and the feed in the test count in the
  // same place.
  std::shared_ptr<int> asked = std::make_shared<int>(0);

  // The lambda copies the name's links and flag as they are now, so later changes to the feed do
  // not reach it. Being a coroutine it reads its captures from the lambda object, which must
  // therefore live until the task has finished.
  BelledFeed belled() const {
    return {name,
            [links = links, fails = fails, asked = asked]() -> Task<std::vector<std::string>> {
              ++*asked;
              if (fails) throw std::runtime_error("the feed cannot be listed");
              co_return links;
            }};
  }
};

// Numbers from 0, so links("d", 3) ends in d0, d1 and d2. The same prefix gives the same links
// again, which is how a test offers something already told.
std::vector<std::string> links(const std::string& prefix, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("https://example.test/" + prefix + std::to_string(i));
  return out;
}

// Records the calls on the job's channel for as long as it lives.
class ChannelRecorder {
 public:
  ChannelRecorder() {
    // The handler points to this object, so a recorder must stay where it was built while it is
    // registered.
    MethodChannel::setHandler(std::string(newPuzzlesChannel), [this](const MethodCall& call) {
      calls.push_back(call);
      return MethodResponse::success();
    });
  }
  // Afterwards the channel has no handler, which the check test uses to stand for a platform that
  // does not answer.
  ~ChannelRecorder() { MethodChannel::setHandler(std::string(newPuzzlesChannel), nullptr); }

  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.method);
    return out;
  }
  std::vector<MethodCall> calls;
};

class NewPuzzlesTest : public quillet::testing_support::StateFolderTest {};

}  // namespace

TEST(NewPuzzlesSummary, TitlesAndTexts) {
  struct Case {
    std::vector<std::pair<std::string, int>> counts;
    std::optional<NewPuzzlesSummary> expected;
  };
  // The title adds up all the counts. The text leaves out feeds with none, puts larger counts
  // first and keeps the given order among equals. Up to three feeds are named; beyond that the
  // rest become a number, so A, B, C and D with 1 each and E with 2 read as E (2), A, B and 2
  // more.
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{{"Daily", 0}}, std::nullopt},
      {{{"Daily", 1}}, NewPuzzlesSummary{"A new puzzle is out", "From Daily. Tap to get them."}},
      {{{"Daily", 0}, {"Weekly", 3}},
       NewPuzzlesSummary{"3 new puzzles are out", "From Weekly (3). Tap to get them."}},
      {{{"Daily", 1}, {"Weekly", 2}},
       NewPuzzlesSummary{"3 new puzzles are out", "From Weekly (2) and Daily. Tap to get them."}},
      {{{"A", 1}, {"B", 4}, {"C", 2}},
       NewPuzzlesSummary{"7 new puzzles are out", "From B (4), C (2) and A. Tap to get them."}},
      {{{"A", 1}, {"B", 1}, {"Big", 5}, {"C", 1}},
       NewPuzzlesSummary{"8 new puzzles are out",
                         "From Big (5), A, B and 1 more. Tap to get them."}},
      {{{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}, {"E", 2}},
       NewPuzzlesSummary{"6 new puzzles are out", "From E (2), A, B and 2 more. Tap to get them."}},
  };
  for (const Case& c : cases) {
    const auto got = newPuzzlesSummary(c.counts);
    // Has to match before the texts are compared, since an expected value that is empty must not
    // be dereferenced.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.counts.size();
    if (got) {
      EXPECT_EQ(got->title, c.expected->title);
      EXPECT_EQ(got->text, c.expected->text);
    }
  }
}

TEST(NewPuzzlesSummary, EveryLanguageNamesFeedsWithTheirCountsByItsOwnWording) {
  // The current language is shared by the whole program. A destructor sets it back even when an
  // ASSERT leaves the test early.
  struct BackToEnglish {
    ~BackToEnglish() { L10n::setCurrent(Locale{"en", "US"}); }
  } backToEnglish;
  // Given in rising order, so the expected C, Big, A appears only if the counts are really sorted.
  const std::vector<std::pair<std::string, int>> counts = {{"A", 1}, {"Big", 5}, {"C", 12}};
  for (const Locale& locale : L10n::supportedLocales()) {
    SCOPED_TRACE(locale.languageCode);
    L10n::setCurrent(locale);
    const AppLocalizations& l10n = L10n::current();
    const auto got = newPuzzlesSummary(counts);
    ASSERT_TRUE(got.has_value());
    // Built from the same localized strings, so the test checks the order and the choice of
    // wording without holding a copy of each translation.
    EXPECT_EQ(got->text,
              l10n.notifyNewPuzzlesFromThree(l10n.notifyNewPuzzlesFeedCount("C", 12),
                                             l10n.notifyNewPuzzlesFeedCount("Big", 5), "A"));
    // A feed with more than one new puzzle is named with its count; one with one, alone.
    EXPECT_NE(l10n.notifyNewPuzzlesFeedCount("Big", 5).find("Big"), std::string::npos);
    // Catches a translation that has lost the place for its number.
    EXPECT_NE(l10n.notifyNewPuzzlesFeedCount("Big", 5).find('5'), std::string::npos);
  }
}

TEST_F(NewPuzzlesTest, FindsWhatWasNotToldAndRemembersIt) {
  const auto monday = localNoon(2026, 3, 2);
  const auto tuesday = localNoon(2026, 3, 3);
  FakeFeed daily{"Daily", links("d", 3)};
  FakeFeed broken{"Broken", links("b", 2), true};
  FakeFeed quiet{"Quiet", {}};
  NoticeLog log;
  // Only a told link is set and the day stays empty, so this first run is not taken for a second
  // one on the same day.
  log.told = {"https://example.test/d0"};

  auto found = awaitTask(
      findNewPuzzles(true, {daily.belled(), broken.belled(), quiet.belled()}, log, monday));
  ASSERT_TRUE(found.summary);
  EXPECT_EQ(found.summary->title, "2 new puzzles are out") << "d0 was told before";
  EXPECT_EQ(found.summary->text, "From Daily (2). Tap to get them.");
  EXPECT_EQ(found.log.day, "2026-03-02");
  // New links go after the old ones. The order matters, because saving a long log drops links from
  // its front.
  EXPECT_EQ(found.log.told,
            (std::vector<std::string>{"https://example.test/d0", "https://example.test/d1",
                                      "https://example.test/d2"}));
  EXPECT_EQ(*broken.asked, 1) << "a failing feed is skipped, not the check";

  // The same day again: nothing, whatever is new, and nothing is asked.
  FakeFeed more{"More", links("m", 4)};
  auto again = awaitTask(findNewPuzzles(true, {more.belled()}, found.log, monday));
  EXPECT_FALSE(again.summary);
  // The day is compared before any feed is asked, so a repeated check costs no requests.
  EXPECT_EQ(*more.asked, 0);
  EXPECT_EQ(again.log.told, found.log.told);

  // The next day: what was told is not counted again.
  auto next = awaitTask(findNewPuzzles(true, {daily.belled(), more.belled()}, found.log, tuesday));
  ASSERT_TRUE(next.summary);
  // All three links of Daily are in the log by now, so the four come from More alone.
  EXPECT_EQ(next.summary->title, "4 new puzzles are out");
  EXPECT_EQ(next.log.day, "2026-03-03");

  // Nothing new: no summary, the log as it was.
  auto none = awaitTask(findNewPuzzles(true, {daily.belled()}, next.log, localNoon(2026, 3, 4)));
  EXPECT_FALSE(none.summary);
  // A run without news leaves the day alone, so it does not use up the one notice that its day may
  // have.
  EXPECT_EQ(none.log.day, "2026-03-03");

  // Notifications off: nothing is looked at.
  FakeFeed off{"Off", links("o", 2)};
  // The log is empty and the links are new, so only the switch can be what stops this run.
  auto quietRun = awaitTask(findNewPuzzles(false, {off.belled()}, NoticeLog{}, tuesday));
  EXPECT_FALSE(quietRun.summary);
  EXPECT_EQ(*off.asked, 0);
}

TEST_F(NewPuzzlesTest, TheLogFileKeepsItsLast500AndSurvivesDamage) {
  const fs::path file = NoticeLog::file();
  EXPECT_EQ(file.filename(), "new-puzzles.json");
  EXPECT_EQ(file.parent_path(), Settings::file().parent_path());

  NoticeLog log;
  log.day = "2026-03-02";
  // Of t0 to t599 the last 500 are kept, so the file starts at t100: the oldest links are
  // forgotten first.
  log.told = links("t", 600);
  log.save();
  const NoticeLog back = NoticeLog::load();
  EXPECT_EQ(back.day, "2026-03-02");
  ASSERT_EQ(back.told.size(), 500u);
  EXPECT_EQ(back.told.front(), "https://example.test/t100");
  EXPECT_EQ(back.told.back(), "https://example.test/t599");
  std::ifstream in(file);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(text.find('\n'), std::string::npos) << "written without indentation";
  // Goes through the whole folder, so a leftover is found whatever the rest of its name is.
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
        << "a temporary left behind: " << entry.path();
  }

  struct Case {
    std::string text;
    std::string day;
    std::vector<std::string> told;
  };
  // Each key is read on its own: one of the wrong type counts as empty and does not spoil the
  // other. Within the list only texts are kept, so "a", 3, null, "b" and an object give a and b.
  const std::vector<Case> cases = {
      {"", "", {}},
      {"not json", "", {}},
      {"[1, 2]", "", {}},
      {R"({"day": 5, "told": "x"})", "", {}},
      {R"({"day": "2026-01-01", "told": ["a", 3, null, "b", {"c": 1}]})", "2026-01-01", {"a", "b"}},
      {R"({"told": {"a": "b"}})", "", {}},
  };
  for (const Case& c : cases) {
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before load reads it.
    std::ofstream(file, std::ios::trunc) << c.text;
    const NoticeLog read = NoticeLog::load();
    EXPECT_EQ(read.day, c.day) << c.text;
    EXPECT_EQ(read.told, c.told) << c.text;
  }
  fs::remove(file);
  // A missing file reads as an empty log, as on the very first run.
  EXPECT_TRUE(NoticeLog::load().told.empty());
}

TEST_F(NewPuzzlesTest, TheCheckPostsThroughItsChannelOnceADay) {
  const auto monday = localNoon(2026, 3, 2);
  FakeFeed daily{"Daily", links("d", 2)};
  FakeFeed weekly{"Weekly", links("w", 1)};
  // Captures the feeds by reference and builds the list anew on each call, so one lambda serves
  // several checks.
  const auto feeds = [&]() -> Task<std::vector<BelledFeed>> {
    co_return std::vector<BelledFeed>{daily.belled(), weekly.belled()};
  };
  {
    // Lives only in this block; once it is gone, the check for the 3rd runs with no handler on the
    // channel.
    ChannelRecorder channel;
    awaitTask(newPuzzlesCheck(feeds, monday));
    EXPECT_EQ(channel.methods(), (std::vector<std::string>{"post", "done"}));
    ASSERT_FALSE(channel.calls.empty());
    // The arguments travel as JSON in a string, so they have to be parsed before the title and
    // text can be compared.
    const auto* args = std::get_if<std::string>(&channel.calls[0].arguments);
    ASSERT_TRUE(args);
    const auto doc = JsonDocument::parse(*args, 1 << 16);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->root()["title"].str(), "3 new puzzles are out");
    EXPECT_EQ(doc->root()["text"].str(), "From Daily (2) and Weekly. Tap to get them.");
    EXPECT_EQ(NoticeLog::load().told.size(), 3u);
    EXPECT_EQ(NoticeLog::load().day, "2026-03-02");

    // The same day: done only.
    channel.calls.clear();
    awaitTask(newPuzzlesCheck(feeds, monday));
    EXPECT_EQ(channel.methods(), (std::vector<std::string>{"done"}));
  }
  // Nothing answers the channel (the desktop): no failure, and the log is not saved, so
  // the news is still news for the platform that does answer.
  FakeFeed later{"Later", links("l", 1)};
  const auto laterFeeds = [&]() -> Task<std::vector<BelledFeed>> {
    co_return std::vector<BelledFeed>{later.belled()};
  };
  EXPECT_NO_THROW(awaitTask(newPuzzlesCheck(laterFeeds, localNoon(2026, 3, 3))));
  // Still the day of the last answered post. Had the log been saved here, the link from Later
  // would count as told although no one saw it.
  EXPECT_EQ(NoticeLog::load().day, "2026-03-02");

  // A failure before anything is found (here the feeds cannot be had) still ends in done.
  ChannelRecorder channel;
  // The co_return is not reached, but it makes this lambda a coroutine, so the exception comes out
  // where the task is awaited and not at the call itself.
  const auto failing = []() -> Task<std::vector<BelledFeed>> {
    throw std::runtime_error("no catalogue");
    co_return std::vector<BelledFeed>{};
  };
  awaitTask(newPuzzlesCheck(failing, localNoon(2026, 3, 3)));
  EXPECT_EQ(channel.methods(), (std::vector<std::string>{"done"}));

  // Notifications off: nothing is looked at, nothing posted.
  Settings::live()->newPuzzleNotifications = false;
  channel.calls.clear();
  // A day that no run has used yet, so the date cannot be the reason for the silence.
  awaitTask(newPuzzlesCheck(laterFeeds, localNoon(2026, 3, 4)));
  EXPECT_EQ(channel.methods(), (std::vector<std::string>{"done"}));
  EXPECT_EQ(*later.asked, 1) << "asked only in the run whose post found no one";

  EXPECT_FALSE(awaitTask(NewPuzzleNotifications::takeLaunch()));
}
