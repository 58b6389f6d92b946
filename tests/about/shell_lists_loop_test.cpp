// The what's-new notes, the supporters and playtesters lists and the tip jar.
#include <gtest/gtest.h>

#include <filesystem>

#include "about/playtesters.hpp"
#include "about/supporters.hpp"
#include "about/tip_jar.hpp"
#include "about/whats_new.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "platform/user_message.hpp"
#include "settings/settings.hpp"
#include "support/http_server.hpp"
#include "support/loop_support.hpp"
#include "support/scoped_env.hpp"

using namespace quillet;
using testing_support::awaitTask;
using testing_support::ScopedEnv;
using testing_support::TestHttpServer;
namespace fs = std::filesystem;

namespace {

// A parsed document (kept alive for the full expression that reads its root).
JsonDocument json(const std::string& text) {
  // A text that does not parse has no value to take, so a broken fixture stops the test here
  // instead of running on with an empty document.
  return JsonDocument::parse(text, 1 << 20).value();
}

// ---- What's new ----

TEST(WhatsNewTest, ReleasesAreMajorAndMinorNumbers) {
  // The patch number is dropped and leading zeros go, so "3.4.3" and "03.04" both come down to
  // "3.4". A lone major number or a "v" in front gives no release at all.
  EXPECT_EQ(WhatsNew::releaseOf("3.4.3"), "3.4");
  EXPECT_EQ(WhatsNew::releaseOf("03.04"), "3.4");
  EXPECT_EQ(WhatsNew::releaseOf("3"), std::nullopt);
  EXPECT_EQ(WhatsNew::releaseOf("v3.4"), std::nullopt);
  // The parts compare as numbers: as text "3.10" would sort before "3.4", but 10 is more than 4.
  // The major number decides first, so 2.99 stays below 3.0.
  EXPECT_GT(WhatsNew::compareReleases("3.10", "3.4"), 0);
  EXPECT_LT(WhatsNew::compareReleases("2.99", "3.0"), 0);
  EXPECT_EQ(WhatsNew::compareReleases("3.4", "3.4"), 0);
  // The release is pinned here, and the due and latest tests below are built around 3.4 as the
  // running one. All of them need new numbers when it moves.
  EXPECT_EQ(WhatsNew::current(), "3.4");
}

// Three of the six keys survive. "3.4.0" and "03.4" are not written in the plain major.minor form
// and are dropped, although releaseOf would turn both into "3.4"; "3.5" has no complete item and
// so no entry.
const char* kNotes = R"({
  "3.3": {"items": [{"title": "Old", "line": "Older notes"}]},
  "3.4.0": {"items": [{"title": "Patch", "line": "ignored"}]},
  "03.4": {"items": [{"title": "Padded", "line": "ignored"}]},
  "3.5": {"items": [{"title": "No line"}]},
  "3.10": {"title": "Ten", "items": [{"icon": "party", "title": "T", "line": "L"}, 5]},
  "3.4": {"title": "English title", "items": [{"icon": "sound", "title": "Sounds", "line": "Hear them"}],
          "l10n": {"pt": {"items": [{"title": "Sons", "line": "Ouça"}]},
                   "pt_BR": {"items": [{"title": "Sons BR", "line": "Ouça BR"}], "title": "Novidades BR"},
                   "de": {"items": []},
                   "fr": {"items": [{"title": "Sons", "line": "Écoutez"}]}}}
})";

TEST(WhatsNewTest, ParsesTheNotesNewestFirstInTheCatalogueLanguage) {
  auto en = lookupAppLocalizations("en_US");
  auto entries = WhatsNew::parse(kNotes, *en);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].release, "3.10");
  // The stray number 5 in the items is skipped without costing the entry its valid item.
  EXPECT_EQ(entries[0].items.size(), 1u);
  EXPECT_EQ(entries[1].release, "3.4");
  EXPECT_EQ(entries[1].title, "English title");
  EXPECT_EQ(entries[1].items[0], (WhatsNewItem{"sound", "Sounds", "Hear them"}));
  // The 3.3 notes carry no title, so the catalogue's default for that release stands in.
  EXPECT_EQ(entries[2].title, en->whatsNewTitle("3.3"));

  // pt_BR wins over pt; pt serves pt_PT; a translation without items is passed over;
  // a translation without a title gets the translated default, not the English title.
  EXPECT_EQ(WhatsNew::parse(kNotes, *lookupAppLocalizations("pt_BR"))[1].title, "Novidades BR");
  // There is no pt_PT translation in the notes, so this lookup shows the step from a regional
  // language to its base language.
  auto pt = lookupAppLocalizations("pt_PT");
  EXPECT_EQ(WhatsNew::parse(kNotes, *pt)[1].items[0].title, "Sons");
  EXPECT_EQ(WhatsNew::parse(kNotes, *pt)[1].title, pt->whatsNewTitle("3.4"));
  EXPECT_EQ(WhatsNew::parse(kNotes, *lookupAppLocalizations("de"))[1].items[0].title, "Sounds");

  // A root that is not an object and text that is not JSON both give an empty list, not an
  // exception.
  EXPECT_TRUE(WhatsNew::parse("[1]", *en).empty());
  EXPECT_TRUE(WhatsNew::parse("{oops", *en).empty());
  EXPECT_EQ(whatsNewIcon("party"), "celebration");
  // An unknown name gets the fallback icon; the test of the shipped notes uses that to detect
  // misspelt names.
  EXPECT_EQ(whatsNewIcon("nonsense"), "star_shine");
}

TEST(WhatsNewTest, TheShippedNotesHoldThisRelease) {
  auto entries = WhatsNew::load();
  ASSERT_FALSE(entries.empty());
  // The newest shipped entry must be the running release itself, so notes added ahead of a version
  // change fail here, as does a version change without notes.
  EXPECT_EQ(entries.front().release, WhatsNew::current());
  for (const auto& item : entries.front().items) {
    EXPECT_NE(whatsNewIcon(item.icon), "star_shine") << item.icon;  // every icon name is known
  }
}

// Gives each test its own settings file in a fresh temporary folder, so that what due and seen
// save stays out of the user's settings.
class WhatsNewDueTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/quillet-whatsnew-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    file.emplace("QUILLET_SETTINGS", (dir / "settings.json").string());
  }
  void TearDown() override { fs::remove_all(dir); }
  // Entries keep the order given, so callers list the releases newest first, as parse returns
  // them.
  std::vector<WhatsNew> notes(std::initializer_list<const char*> releases) {
    std::vector<WhatsNew> out;
    for (const char* r : releases) out.push_back({r, "t", {{"", "a", "b"}}});
    return out;
  }
  fs::path dir;
  // Optional because the path is known only once SetUp has made the folder.
  std::optional<ScopedEnv> file;
  ScopedEnv testRun{"QUILLET_TEST_RUN", "true"};
};

TEST_F(WhatsNewDueTest, ShowsOnceAfterAnUpdateAndNeverOnAFirstStart) {
  Settings first;
  EXPECT_EQ(WhatsNew::due(first, notes({"3.4"})), std::nullopt);
  // Nothing is shown on a first start, yet the release is marked as seen, which gives the next
  // update something to compare with.
  EXPECT_EQ(first.whatsNewSeen, "3.4");

  Settings updated;
  // Default settings count as a first start; clearing the flag makes them those of an existing
  // user.
  updated.fresh = false;
  updated.whatsNewSeen = "3.3";
  // 3.5 is newer than the running release and is passed over; 3.4 is chosen because it lies above
  // the 3.3 already seen.
  auto entry = WhatsNew::due(updated, notes({"3.5", "3.4", "3.3"}));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->release, "3.4");
  WhatsNew::seen(updated, *entry);
  // Read back from disk with no loop turn in between: seen must have written the file by the time
  // it returns.
  EXPECT_EQ(Settings::loadFrom(dir / "settings.json")->whatsNewSeen, "3.4");
  EXPECT_EQ(WhatsNew::due(updated, notes({"3.4"})), std::nullopt);

  Settings noEntry;
  noEntry.fresh = false;
  noEntry.whatsNewSeen = "3.3";
  // The running release has no notes and 3.3 was seen already, so nothing is due, but the mark
  // still moves up to 3.4.
  EXPECT_EQ(WhatsNew::due(noEntry, notes({"3.3"})), std::nullopt);
  EXPECT_EQ(noEntry.whatsNewSeen, "3.4");

  Settings newer;
  newer.fresh = false;
  // Settings left by a later release: 3.10 is above 3.4 by number, though not as text.
  newer.whatsNewSeen = "3.10";
  EXPECT_EQ(WhatsNew::due(newer, notes({"3.4"})), std::nullopt);
  WhatsNew::seen(newer, notes({"3.4"})[0]);  // never lowered
  EXPECT_EQ(newer.whatsNewSeen, "3.10");

  Settings word;
  word.fresh = false;
  // A mark that is not a release number does not count as seen, so the notes are shown.
  word.whatsNewSeen = "lately";
  EXPECT_TRUE(WhatsNew::due(word, notes({"3.4"})));
}

TEST(WhatsNewLatestTest, TheAboutRowShowsTheNewestNotNewerThanThisRelease) {
  auto make = [](std::initializer_list<const char*> releases) {
    std::vector<WhatsNew> out;
    for (const char* r : releases) out.push_back({r, "t", {}});
    return out;
  };
  EXPECT_EQ(WhatsNew::latest(make({"3.5", "3.4", "3.3"}))->release, "3.4");
  EXPECT_EQ(WhatsNew::latest(make({"3.5", "3.3"}))->release, "3.3");
  // With nothing but newer entries the newest is returned anyway, so the result is empty only for
  // an empty list.
  EXPECT_EQ(WhatsNew::latest(make({"3.5"}))->release, "3.5");
  EXPECT_EQ(WhatsNew::latest({}), std::nullopt);
}

// ---- Supporters ----

TEST(SupportersTest, ReadsAtMostFiveTiersAndCutsNames) {
  std::string longName(80, 'n');
  // The limit of five counts raw entries, not accepted tiers: Silver (no list) and "nope" each use
  // up a place, Bronze is the fifth, and Sixth is not reached although only three tiers result.
  auto tiers = parseSupporters(json(R"({"tiers": [
    {"name": "Gold", "supporters": ["Ada", "  ", 7, "Ada", ")" +
                                    longName + R"("]},
    {"name": "Silver"},
    {"name": ")" + std::string(50, 't') +
                                    R"(", "supporters": []},
    "nope",
    {"name": "Bronze", "supporters": ["Bo"]},
    {"name": "Sixth", "supporters": ["Never"]},
    {"name": "Seventh", "supporters": ["Never"]}]})")
                                   .root());
  ASSERT_EQ(tiers.size(), 3u);
  // The blank name and the number are skipped, the 80-letter name is cut to 60, and the repeated
  // Ada stays, unlike in the playtesters list.
  EXPECT_EQ(tiers[0].supporters, (std::vector<std::string>{"Ada", "Ada", std::string(60, 'n')}));
  EXPECT_EQ(tiers[1].name, std::string(40, 't'));
  // An empty supporters list keeps its tier; a missing one drops it.
  EXPECT_TRUE(tiers[1].supporters.empty());
  EXPECT_EQ(tiers[2].name, "Bronze");
  EXPECT_TRUE(parseSupporters(json(R"({"tiers": {}})").root()).empty());

  Json many = {{"tiers", Json::array({{{"name", "Big"}, {"supporters", Json::array()}}})}};
  for (int i = 0; i < 600; ++i) many["tiers"][0]["supporters"].push_back("S" + std::to_string(i));
  EXPECT_EQ(parseSupporters(json(many.dump()).root())[0].supporters.size(), 500u);
}

TEST(SupportersTest, AnyFailureGivesAnEmptyList) {
  TestHttpServer server;
  ScopedEnv site("QUILLET_SITE", server.origin());
  server.serve("/supporters.json", R"({"tiers": [{"name": "Gold", "supporters": ["Ada"]}]})");
  EXPECT_EQ(awaitTask(fetchSupporters()), (std::vector<SupporterTier>{{"Gold", {"Ada"}}}));
  server.serve("/supporters.json", std::string(70000, ' '));
  EXPECT_TRUE(awaitTask(fetchSupporters()).empty());
  server.serve("/supporters.json", "not json");
  EXPECT_TRUE(awaitTask(fetchSupporters()).empty());
  server.serve("/supporters.json", "{}", 500);
  EXPECT_TRUE(awaitTask(fetchSupporters()).empty());
}

// ---- Playtesters ----

TEST(PlaytestersTest, DeduplicatesIgnoringCaseAndCapsTheCounts) {
  // Names are trimmed before they are compared, and the first spelling wins. The count 2.9 is cut
  // to 2, not rounded to 3.
  auto list = parsePlaytesters(
      json(R"({"playtesters": ["Ada", "ada ", "ADA", 3, "", "Bo"], "unnamed": 2.9})").root());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->names, (std::vector<std::string>{"Ada", "Bo"}));
  EXPECT_EQ(list->unnamed, 2);
  for (auto [value, expected] : std::vector<std::pair<std::string, long long>>{
           {R"("3")", 0}, {"-4", 0}, {"1e9", 100000}, {"3", 3}}) {
    EXPECT_EQ(
        parsePlaytesters(json(R"({"playtesters": [], "unnamed": )" + value + "}").root())->unnamed,
        expected)
        << value;
  }
  // A missing list gives no value, which differs from a present but empty list.
  EXPECT_FALSE(parsePlaytesters(json(R"({"names": []})").root()));
  EXPECT_TRUE(parsePlaytesters(json(R"({"playtesters": [], "unnamed": 0})").root())->isEmpty());

  // The names are all different, so the drop from 700 to 500 comes from the cap and not from
  // removing duplicates.
  Json many = {{"playtesters", Json::array()}};
  for (int i = 0; i < 700; ++i) many["playtesters"].push_back("P" + std::to_string(i));
  EXPECT_EQ(parsePlaytesters(json(many.dump()).root())->names.size(), 500u);

  Playtesters search{{"Anna", "Hannah", "Bob"}, 0};
  // The search trims the query, ignores case and matches inside a name: "an" is found in the
  // middle of Hannah.
  EXPECT_EQ(search.matching(" AN "), (std::vector<std::string>{"Anna", "Hannah"}));
  EXPECT_TRUE(search.matching("zz").empty());
  EXPECT_EQ(search.matching("").size(), 3u);
}

TEST(PlaytestersTest, TellsAFailedDownloadFromASiteWithoutNames) {
  TestHttpServer server;
  ScopedEnv site("QUILLET_SITE", server.origin());
  server.serve("/playtesters.json", R"({"playtesters": ["Ada"], "unnamed": 1})");
  EXPECT_EQ(awaitTask(fetchPlaytesters()), (Playtesters{{"Ada"}, 1}));
  server.serve("/playtesters.json", "{}", 404);
  EXPECT_EQ(awaitTask(fetchPlaytesters()), Playtesters{});  // the names will be here soon
  server.serve("/playtesters.json", "<html>");
  EXPECT_EQ(awaitTask(fetchPlaytesters()), Playtesters{});
  // An unreadable page counts as a site without names, as above, so the missing value here shows
  // that the size alone made the download fail.
  server.serve("/playtesters.json", std::string(70000, ' '));
  EXPECT_EQ(awaitTask(fetchPlaytesters()), std::nullopt);  // couldn't load the list
  ScopedEnv down("QUILLET_SITE", testing_support::refusedAddress());
  EXPECT_EQ(awaitTask(fetchPlaytesters()), std::nullopt);

  // The download can be replaced.
  Getter fake = [](std::string, std::size_t) -> Task<download::Result> {
    // The unreachable co_return after this makes the lambda a coroutine, so the exception is held
    // in the task and surfaces when it is awaited, not when the getter is called.
    throw UserMessage(L10n::current().netDownloadTimeout());
    co_return download::Result{};
  };
  EXPECT_EQ(awaitTask(fetchPlaytesters(fake)), std::nullopt);
}

// ---- Tip jar ----

class FakeStore : public PurchaseService {
 public:
  bool available = true;
  bool failBuy = false;
  std::vector<ProductDetails> known;
  std::vector<std::string> completed;
  // Tests call this to play the store's side and send purchase updates; it is empty until the jar
  // has called listen.
  std::function<void(std::vector<PurchaseUpdate>)> listener;
  bool cancelled = false;

  Task<bool> isAvailable() override { co_return available; }
  // The requested ids are ignored; whatever the test put in known comes back in that order.
  Task<std::vector<ProductDetails>> productDetails(std::vector<std::string>) override {
    co_return known;
  }
  // Returning normally means only that the flow has started. The outcome arrives later through
  // listener.
  Task<void> buyConsumable(ProductDetails) override {
    if (failBuy) throw std::runtime_error("flow");
    co_return;
  }
  Task<void> completePurchase(PurchaseUpdate update) override {
    completed.push_back(update.productId);
    co_return;
  }
  std::function<void()> listen(
      std::function<void(std::vector<PurchaseUpdate>)> onUpdates) override {
    listener = std::move(onUpdates);
    // Only records the call and leaves listener in place, so a test can still send a late update
    // after the jar has unsubscribed.
    return [this] { cancelled = true; };
  }
};

TEST(TipJarTest, OffersWhatTheStoreKnowsCheapestFirstAndFollowsPurchases) {
  auto store = std::make_shared<FakeStore>();
  // Listed dearest first, so the order checked below must come from the jar's own sorting.
  store->known = {{"tip_large", "$9.99", 9.99}, {"tip_small", "$1.99", 1.99}};
  TipJar jar(store);
  int notified = 0;
  jar.signal_changed().connect([&] { ++notified; });
  ASSERT_TRUE(testing_support::runLoopUntil([&] { return !jar.loading(); }));
  ASSERT_EQ(jar.products().size(), 2u);
  EXPECT_EQ(jar.products()[0].id, "tip_small");

  const auto& t = L10n::current();
  jar.tip(jar.products()[0]);
  // Checked before the loop turns again: tip must mark the jar busy at once, which keeps a second
  // purchase from overlapping.
  EXPECT_TRUE(jar.busy());
  store->listener({{"tip_small", PurchaseStatus::pending, false}});
  testing_support::runLoopUntil([&] { return jar.message().has_value(); });
  EXPECT_EQ(jar.message(), t.tipsPending());
  // A pending purchase is not settled, so the jar stays busy until a final status arrives.
  EXPECT_TRUE(jar.busy());
  // The last field says that the store waits for completion, which is why tip_small appears in
  // completed.
  store->listener({{"tip_small", PurchaseStatus::purchased, true}});
  testing_support::runLoopUntil([&] { return !jar.busy(); });
  EXPECT_EQ(jar.message(), t.tipsThanks());
  EXPECT_EQ(store->completed, std::vector<std::string>{"tip_small"});

  // A cancelled flow only frees the buttons; an error that needs completing is completed.
  jar.tip(jar.products()[1]);
  store->listener({{"tip_large", PurchaseStatus::cancelled, false}});
  testing_support::runLoopUntil([&] { return !jar.busy(); });
  // The thanks from the earlier purchase must be gone too, not just the busy state.
  EXPECT_FALSE(jar.message());
  // This error arrives while no purchase is running, and it must still be reported and completed.
  store->listener({{"tip_large", PurchaseStatus::error, true}});
  testing_support::runLoopUntil([&] { return store->completed.size() == 2; });
  EXPECT_EQ(jar.message(), t.tipsFailed());

  // Now the flow fails to start: the exception from buyConsumable must become a message and free
  // the jar, since no update will follow.
  store->failBuy = true;
  jar.tip(jar.products()[0]);
  testing_support::runLoopUntil([&] { return !jar.busy(); });
  EXPECT_EQ(jar.message(), t.tipsCouldNotStart());

  int before = notified;
  jar.dispose();
  EXPECT_TRUE(store->cancelled);
  store->listener({{"tip_small", PurchaseStatus::purchased, false}});
  // The condition is never met, so the loop runs its full 10 ms and a wrongly queued notification
  // has time to show up.
  testing_support::runLoopUntil([] { return false; }, std::chrono::milliseconds(10));
  EXPECT_EQ(notified, before);
}

TEST(TipJarTest, TheDesktopStoreSellsNoTips) {
  // Without a store passed in, loading must still finish, with an empty list.
  TipJar jar;
  ASSERT_TRUE(testing_support::runLoopUntil([&] { return !jar.loading(); }));
  EXPECT_TRUE(jar.products().empty());
}

}  // namespace
