/*
 * Runs the add-from-a-link flow from its dialog to the finished import, against a fake page and a
 * feed server. Each test starts `link_import::fromLink` on a `FakePage` and answers the dialogs it
 * opens as a user would. The page's hooks hand the flow's jobs and PDFs to `runJob` and
 * `takePdfs`, which note what they were given in the `Recorder` that the page and the test share.
 * The flow is detached, so a test waits for `done` before it looks at the results, and the page
 * has to outlive the flow.
 */
#include "sources/link/link_import.hpp"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "import/zip_aes.hpp"
#include "platform/user_message.hpp"
#include "settings/settings.hpp"
#include "sources/link/link_dialogs.hpp"
#include "sources/views/unofficial_dialog.hpp"
#include "support/feed_server.hpp"
#include "support/ui_test_util.hpp"
#include "support/zip_builder.hpp"

namespace quillet {
namespace {

using namespace testing_support;
using test::waitFor;

// What the fake page was asked to do.
struct Recorder {
  std::vector<std::string> labels;    // the import runner's labels, in order
  std::vector<std::string> failures;  // what the runner would have shown
  std::vector<ImportResult> results;  // the summaries it would have shown
  // Scripted answers, used up from the front; once none is left, the runner gives up as if the
  // question had been cancelled.
  std::deque<std::string> passphrases;
  int passphraseAsks = 0;
  // One entry per hand-over to the PDF import, holding the names of all its sources. `pdfBytes` is
  // flat instead, with one entry per source.
  std::vector<std::vector<std::string>> pdfNames;
  std::vector<std::vector<std::uint8_t>> pdfBytes;
  std::vector<bool> pdfStrict;
  std::vector<std::set<std::string>> checks;
  std::vector<bool> unofficialOn;
  int updates = 0;
  bool handPdfsBack = false;  // the PDF import reads none of them as a puzzle
  KeySet keys;                // the library's puzzle keys, as the home page knows them
};

// The import runner as the home page runs it, without its dialogs: a passphrase failure
// takes the next scripted passphrase, a failure is recorded as its text.
Task<void> runJob(std::shared_ptr<Recorder> r, std::string library, std::string label,
                  ImportJob job) {
  r->labels.push_back(label);
  std::optional<std::string> passphrase;
  // Every round runs the whole job again with the passphrase known so far; the first round has
  // none. With "wrong" and "sesame" scripted, a locked zip takes three rounds and two asks.
  for (;;) {
    try {
      Task<std::optional<ImportResult>> run = job(library, r->keys, passphrase);
      std::optional<ImportResult> result = co_await run;
      if (result) {
        // The next job is handed these keys, so it knows what earlier imports wrote.
        for (const std::string& key : result->writtenLog) r->keys.insert(key);
        r->results.push_back(*result);
      }
      // A job may also end without a result; that is no failure, and no summary is recorded.
      co_return;
    } catch (const ZipPasswordNeeded&) {
    } catch (const ZipPasswordWrong&) {
    } catch (const UserMessage& message) {
      r->failures.push_back(message.what());
      co_return;
    }
    ++r->passphraseAsks;
    // Counted as an ask although no answer came; neither a result nor a failure is recorded then.
    if (r->passphrases.empty()) co_return;
    passphrase = r->passphrases.front();
    r->passphrases.pop_front();
  }
}

// Stands in for the PDF import: it records names, bytes and mode, then returns the sources it did
// not take, which is either all of them or none.
Task<std::vector<ImportSource>> takePdfs(std::shared_ptr<Recorder> r,
                                         std::vector<ImportSource> sources, bool strict) {
  std::vector<std::string> names;
  for (ImportSource& source : sources) {
    names.push_back(source.name);
    // The bytes are read even when the sources are handed back, so a source must still be able to
    // deliver them after this read.
    Task<std::vector<std::uint8_t>> read = source.read();
    r->pdfBytes.push_back(co_await read);
  }
  r->pdfNames.push_back(names);
  r->pdfStrict.push_back(strict);
  if (r->handPdfsBack) co_return sources;
  co_return std::vector<ImportSource>{};
}

// The page as the flow sees it. Changes to the state are really made and saved, while checks and
// the unofficial switch are only recorded, so a test can tell what the flow asked for from what a
// check would do afterwards.
class FakePage : public AddPuzzlesOps {
 public:
  FakePage(std::shared_ptr<SourcesState> state, std::string library,
           std::shared_ptr<Recorder> recorder)
      : recorder_(std::move(recorder)) {
    hooks_.state = std::move(state);
    hooks_.libraryPath = library;
    // Taken from the member, since the parameter has been moved from. The hooks capture this
    // shared pointer and not the page, so a running job keeps the recorder alive by itself.
    auto r = recorder_;
    hooks_.runImport = [r, library](std::string label, ImportJob job) {
      return runJob(r, library, std::move(label), std::move(job));
    };
    hooks_.importPdfs = [r](std::vector<ImportSource> sources, bool strict) {
      return takePdfs(r, std::move(sources), strict);
    };
  }
  Gtk::Widget& widget() override { return box_; }
  bool shown() const override { return shownFlag; }
  const AddPuzzlesHooks& hooks() const override { return hooks_; }
  // The change is applied before the save, so the file on disk already holds it when `update`
  // returns; the follow test reads it back from there.
  void update(std::function<void()> change) override {
    change();
    hooks_.state->save();
    ++recorder_->updates;
  }
  // Fetches nothing, which lets a test prove that following a feed downloads no puzzles by itself.
  Task<void> check(std::set<std::string> ids) override {
    recorder_->checks.push_back(std::move(ids));
    co_return;
  }
  // Leaves the live settings alone; a test that finds them changed knows that this call did not do
  // it.
  void setUnofficialOn(bool on) override { recorder_->unofficialOn.push_back(on); }

  Gtk::Box box_;
  bool shownFlag = true;

 private:
  AddPuzzlesHooks hooks_;
  std::shared_ptr<Recorder> recorder_;
};

// The first top-level window of type D that is on screen, or null. Hidden windows are passed over,
// so a dialog that was closed but still exists does not count. The caller does not own the result.
template <typename D>
D* visible() {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<D*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

// Gathers the text of every label below `root`, depth first, one per line, so a test can search a
// dialog's wording without knowing its layout.
std::string bodyOf(Gtk::Widget& root) {
  std::string out;
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) out += label->get_text() + "\n";
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) out += bodyOf(*child);
  }
  return out;
}

// Owns the window and the fake page on top of the feed server fixture. `done` tells whether the
// detached flow has ended; a test that starts a flow without `start` must clear it first.
class LinkImportTest : public FeedLoopTest {
 protected:
  void SetUp() override {
    FeedLoopTest::SetUp();
    // Reads the setting anew at each call, so a switch made in the middle of a test counts from
    // then on.
    unofficial::unofficialAllowed() = [] { return Settings::live()->unofficialFeeds; };
    page = std::make_unique<FakePage>(state, library, recorder);
    window.add(page->box_);
    window.set_default_size(800, 600);
    window.show_all();
    ASSERT_TRUE(test::waitForFrame(window));
  }
  void TearDown() override {
    // A test that stopped early may leave a dialog open, and the flow would wait for its answer
    // forever; closing it lets the flow run to its end.
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) {
        d->response(Gtk::RESPONSE_DELETE_EVENT);
      }
    }
    // The flow holds a reference to the page, so it must be over before the page is destroyed
    // below.
    if (!done) {
      EXPECT_TRUE(waitFor([&] { return done; }));
    }
    // The window still holds the page's box, which is a member of the page, so it is emptied
    // before the page goes.
    test::clearWindow(window);
    page.reset();
    test::drain();
    FeedLoopTest::TearDown();
  }

  // Starts the flow and types `link` into its dialog.
  void start(const std::string& link) {
    // Cleared before the flow starts, since the callback may set it at any time after that.
    done = false;
    detach(link_import::fromLink(*page), [this] { done = true; });
    ASSERT_TRUE(waitFor([] { return visible<LinkDialog>() != nullptr; }));
    LinkDialog* dialog = visible<LinkDialog>();
    dialog->field().set_text(link);
    // Returns right after the click, with the flow still running. Callers go on to wait for a
    // dialog or for `finished`.
    dialog->addButton().clicked();
  }
  bool finished() {
    return waitFor([&] { return done; }, 20000);
  }

  Gtk::Window window;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  std::unique_ptr<FakePage> page;
  // True while no flow was started, so that `TearDown` does not wait for one.
  bool done = true;
};

TEST_F(LinkImportTest, TheDialogRefusesWhatIsNoWebLinkAndPassesTheLinkOnTrimmed) {
  server.serve("/files/today.puz", asText(numberedPuzzle(7)), 200, "application/octet-stream");
  done = false;
  detach(link_import::fromLink(*page), [this] { done = true; });
  ASSERT_TRUE(waitFor([] { return visible<LinkDialog>() != nullptr; }));
  LinkDialog* dialog = visible<LinkDialog>();
  EXPECT_FALSE(dialog->errorLine().get_visible());
  // One case each for a missing scheme, a scheme that is not a web one, a missing host and nothing
  // but blanks.
  for (const std::string refused :
       {"example.com/today.puz", "ftp://example.com/today.puz", "https://", "  "}) {
    SCOPED_TRACE(refused);
    dialog->field().set_text(refused);
    dialog->addButton().clicked();
    // Lets a pending close take effect; without it, a dialog about to disappear would still pass
    // as open.
    test::drain();
    ASSERT_EQ(visible<LinkDialog>(), dialog) << "a refused link keeps the dialog open";
    EXPECT_TRUE(dialog->errorLine().get_visible());
    EXPECT_EQ(dialog->errorLine().get_text(), t().addPuzzlesLinkInvalid());
  }
  // The runner was not called for any of the four, so no download was tried.
  EXPECT_TRUE(recorder->labels.empty());
  // Blanks before the link and a blank and a tab after it must be gone before the download, or the
  // server would not count its one hit.
  dialog->field().set_text("  " + server.url("/files/today.puz") + " \t");
  dialog->addButton().clicked();
  ASSERT_TRUE(finished());
  EXPECT_EQ(recorder->labels, std::vector<std::string>{t().addPuzzlesDownloading()});
  ASSERT_EQ(recorder->results.size(), 1u);
  EXPECT_EQ(recorder->results[0].added, 1);
  EXPECT_EQ(server.hits("/files/today.puz"), 1);
  EXPECT_EQ(filesIn("Added").size(), 1u);
  EXPECT_TRUE(recorder->checks.empty());
}

TEST_F(LinkImportTest, CancellingTheDialogDoesNothing) {
  done = false;
  detach(link_import::fromLink(*page), [this] { done = true; });
  ASSERT_TRUE(waitFor([] { return visible<LinkDialog>() != nullptr; }));
  visible<LinkDialog>()->response(Gtk::RESPONSE_CANCEL);
  ASSERT_TRUE(finished());
  EXPECT_TRUE(recorder->labels.empty());
}

// The open puzzle can be read in each of the three rounds, yet the summary says 3 and the folder
// holds 3 files. A failed round must therefore leave nothing behind that the next one adds again.
TEST_F(LinkImportTest, AProtectedZipAsksAgainAfterAWrongPassphraseAndAddsEachPuzzleOnce) {
  std::vector<testing::ZipItem> items = {{"open.puz", numberedPuzzle(1)},
                                         {"locked-a.puz", numberedPuzzle(2)},
                                         {"locked-b.puz", numberedPuzzle(3)}};
  items[1].password = "sesame";
  items[2].password = "sesame";
  const auto zip = testing::buildZip(items);
  server.serve("/pack.zip", std::string(zip.begin(), zip.end()), 200, "application/zip");
  recorder->passphrases = {"wrong", "sesame"};
  start(server.url("/pack.zip"));
  ASSERT_TRUE(finished());
  EXPECT_EQ(recorder->passphraseAsks, 2);
  ASSERT_EQ(recorder->results.size(), 1u);
  EXPECT_EQ(recorder->results[0].added, 3);
  EXPECT_EQ(filesIn("Added").size(), 3u) << ::testing::PrintToString(filesIn("Added"));
  EXPECT_TRUE(recorder->failures.empty());
}

// Follows one feed through three answers in turn. The steps build on each other: the second
// expects nothing followed yet, and the third needs the feed that the second added.
TEST_F(LinkImportTest, AFeedIsFollowedAndCheckedAloneOrTakenOnce) {
  serveItems("weekly", 3);
  const std::string link = server.url("/weekly.xml");

  // Just add: its puzzles once, nothing followed.
  start(link);
  ASSERT_TRUE(waitFor([] { return visible<FeedFoundDialog>() != nullptr; }));
  EXPECT_NE(bodyOf(*visible<FeedFoundDialog>()).find(t().addPuzzlesFeedFoundBody(3, "Feed")),
            std::string::npos);
  visible<FeedFoundDialog>()->justAddButton().clicked();
  ASSERT_TRUE(finished());
  EXPECT_EQ(recorder->labels,
            (std::vector<std::string>{t().addPuzzlesDownloading(), t().addPuzzlesAdding()}));
  // Two runs but one summary: the download run found a feed and ended without a result, and only
  // the adding run gave one.
  ASSERT_EQ(recorder->results.size(), 1u);
  EXPECT_EQ(recorder->results[0].added, 3);
  EXPECT_EQ(puzzleHits("weekly", 3), 3);
  EXPECT_TRUE(state->custom.empty());
  EXPECT_EQ(recorder->updates, 0);

  // Follow: one of the user's own feeds, on, and a check of it alone.
  start(link);
  ASSERT_TRUE(waitFor([] { return visible<FeedFoundDialog>() != nullptr; }));
  visible<FeedFoundDialog>()->followButton().clicked();
  ASSERT_TRUE(finished());
  ASSERT_EQ(state->custom.size(), 1u);
  const PuzzleSource followed = state->custom[0];
  EXPECT_EQ(followed.url, link);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(followed.id.rfind("custom-", 0), 0u);
  EXPECT_EQ(state->of(followed.id).on, std::optional<bool>(true));
  EXPECT_EQ(recorder->checks, (std::vector<std::set<std::string>>{{followed.id}}));
  EXPECT_EQ(recorder->updates, 1);
  EXPECT_EQ(SourcesState::load(dir / "sources.json")->custom.size(), 1u) << "saved";

  // The same address again: already followed, nothing more.
  start(link);
  ASSERT_TRUE(waitFor([] { return visible<FeedFoundDialog>() != nullptr; }));
  visible<FeedFoundDialog>()->followButton().clicked();
  ASSERT_TRUE(finished());
  EXPECT_TRUE(waitFor([] {
    const auto bars = test::messageBarTexts();
    return !bars.empty() && bars.back() == t().addPuzzlesAlreadyFollowing();
  }));
  EXPECT_EQ(state->custom.size(), 1u);
  EXPECT_EQ(recorder->checks.size(), 1u);
  // Still the three downloads of the first step, since the page's check is only recorded.
  EXPECT_EQ(puzzleHits("weekly", 3), 3) << "following fetched nothing itself";
}

TEST_F(LinkImportTest, APageOfASiteWithAnUnofficialFeedOffersItThroughTheDisclaimer) {
  // The pattern covers the paths of the pages served below, which is how a pasted page link is
  // tied to this site.
  PuzzleSource site{.id = "games-site",
                    .name = "Games Site",
                    .kind = SourceKind::listing,
                    .url = server.url("/games/"),
                    .by = "Games Inc",
                    .unofficial = true,
                    .pattern = "^/games/"};
  Json catalog = Json::object();
  catalog["sources"] = Json::array();
  catalog["unofficial"] = Json::array({site.toJson()});
  server.serve("/sources.json", catalog.dump());
  awaitTask(refreshCatalog(state, std::chrono::seconds::zero(), false));
  ASSERT_EQ(state->unofficialSources().size(), 1u);
  // Each case has its own page and its own puzzle, so an import adds exactly one puzzle whatever
  // the cases before it did.
  for (int n : {21, 22, 23}) {
    const std::string file = "/games/files/" + std::to_string(n) + ".puz";
    server.serve(file, asText(numberedPuzzle(n)), 200, "application/octet-stream");
    server.serve("/games/" + std::to_string(n) + ".html",
                 "<html><a href=\"" + file + "\">Play</a></html>", 200, "text/html");
  }

  // The accepting case has to come last: it follows the site and turns unofficial feeds on, after
  // which no offer would come.
  struct Case {
    std::string what;
    int page;
    int offerAnswer;                // none when no offer may come
    std::optional<int> disclaimer;  // the disclaimer's answer, when it must come
    bool follows;
  } cases[] = {
      {"declined offer", 21, Gtk::RESPONSE_CANCEL, std::nullopt, false},
      {"disclaimer refused", 22, Gtk::RESPONSE_OK, Gtk::RESPONSE_CANCEL, false},
      {"disclaimer accepted", 23, Gtk::RESPONSE_OK, Gtk::RESPONSE_OK, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(server.url("/games/" + std::to_string(c.page) + ".html"));
    ASSERT_TRUE(waitFor([] { return visible<ConfirmDialog>() != nullptr; }));
    ConfirmDialog* offer = visible<ConfirmDialog>();
    // The summary came first; the text says unofficial feeds are off.
    ASSERT_FALSE(recorder->results.empty());
    // Results pile up over the cases, so the latest one belongs to this page.
    EXPECT_EQ(recorder->results.back().added, 1);
    const std::string body = bodyOf(*offer);
    EXPECT_NE(body.find(t().addPuzzlesFollowTitle("Games Site")), std::string::npos);
    EXPECT_NE(body.find(t().addPuzzlesFollowUnofficialBodyOff("Games Inc")), std::string::npos);
    offer->response(c.offerAnswer);
    if (c.disclaimer) {
      ASSERT_TRUE(waitFor([] { return visible<UnofficialDisclaimerDialog>() != nullptr; }));
      visible<UnofficialDisclaimerDialog>()->response(*c.disclaimer);
    }
    ASSERT_TRUE(finished());
    EXPECT_EQ(state->added.contains("games-site"), c.follows);
    EXPECT_EQ(Settings::live()->unofficialFeeds, c.follows);
  }
  // Three offers but one check and one switch: the two refusals left no trace.
  EXPECT_EQ(recorder->checks, (std::vector<std::set<std::string>>{{"games-site"}}));
  EXPECT_EQ(recorder->unofficialOn, std::vector<bool>{true});
  EXPECT_EQ(state->of("games-site").on, std::optional<bool>(true));
  // The pages were remembered and saved with the puzzles' keys.
  EXPECT_EQ(SourcesState::load(dir / "sources.json")->pages.size(), 3u);

  // Followed now: a puzzle from the site brings no offer.
  server.serve("/games/files/24.puz", asText(numberedPuzzle(24)), 200, "application/octet-stream");
  server.serve("/games/24.html", "<html><a href=\"/games/files/24.puz\">Play</a></html>", 200,
               "text/html");
  // No dialog is answered here, so an unexpected offer would keep the flow open and `finished`
  // would fail.
  start(server.url("/games/24.html"));
  ASSERT_TRUE(finished());
  EXPECT_EQ(recorder->results.back().added, 1);
  EXPECT_EQ(recorder->checks.size(), 1u);
}

TEST_F(LinkImportTest, APdfGoesToThePdfImportInStrictModeAndWhatItHandsBackToTheImport) {
  const std::string pdf = "%PDF-1.4\n1 0 obj <<>> endobj\n%%EOF\n";
  server.serve("/print/today", pdf, 200, "application/pdf");
  // The taken round comes first because it leaves the library empty, which the count of one file
  // in the second round relies on.
  for (bool handBack : {false, true}) {
    SCOPED_TRACE(handBack ? "handed back" : "taken");
    *recorder = Recorder{};
    // The recorder was reset in place, not replaced, because the page's hooks share this very
    // object.
    recorder->handPdfsBack = handBack;
    start(server.url("/print/today"));
    ASSERT_TRUE(finished());
    // The address has no extension; the name is its last segment, "today", with ".pdf" added.
    EXPECT_EQ(recorder->pdfNames, std::vector<std::vector<std::string>>{{"today.pdf"}});
    EXPECT_EQ(recorder->pdfStrict, std::vector<bool>{true});
    ASSERT_EQ(recorder->pdfBytes.size(), 1u);
    EXPECT_EQ(asText(recorder->pdfBytes[0]), pdf);
    if (handBack) {
      // The ordinary import keeps it in the library as a PDF, with its summary.
      EXPECT_EQ(recorder->labels,
                (std::vector<std::string>{t().addPuzzlesDownloading(), t().addPuzzlesAdding()}));
      ASSERT_EQ(recorder->results.size(), 1u);
      EXPECT_EQ(recorder->results[0].added, 1);
      EXPECT_EQ(filesIn("Added"), std::vector<std::string>{"today.pdf"});
    } else {
      // Nothing was handed back, so no adding run follows the download, and the runner has neither
      // a summary nor a second label.
      EXPECT_TRUE(recorder->results.empty()) << "no summary of the runner";
      EXPECT_TRUE(filesIn("Added").empty());
      EXPECT_EQ(recorder->labels, std::vector<std::string>{t().addPuzzlesDownloading()});
    }
  }
}

// An empty feed ends as a failure in the runner, before any feed dialog; a page that is gone ends
// the flow quietly.
TEST_F(LinkImportTest, AFailureIsTheRunnersAndAClosedPageStopsTheFlow) {
  server.serve("/empty.xml", rss({}), 200, "application/rss+xml");
  start(server.url("/empty.xml"));
  ASSERT_TRUE(finished());
  EXPECT_EQ(recorder->failures, std::vector<std::string>{t().fetchFeedEmpty()});
  EXPECT_EQ(visible<FeedFoundDialog>(), nullptr);

  // The page leaves while the link downloads: no feed dialog follows.
  serveItems("late", 1);
  page->shownFlag = true;
  start(server.url("/late.xml"));
  // Set straight after the click, before the test waits again, so the flow finds the page gone
  // when its download comes back.
  page->shownFlag = false;
  ASSERT_TRUE(finished());
  EXPECT_EQ(visible<FeedFoundDialog>(), nullptr);
  EXPECT_TRUE(state->custom.empty());
}

}  // namespace
}  // namespace quillet
