/*
 * Carries a pasted link from the question to the import. fromLink hands a job to the page's
 * runImport hook and then reads the Found record the job filled in, because the job itself can
 * return only an import result. A PDF, an unofficial feed on offer and a found feed each lead to a
 * step of their own. The page may close during a wait, so shown is asked before the page is used
 * again.
 */
#include "sources/link/link_import.hpp"

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <cstdio>
#include <set>
#include <variant>

#include "about/shell_pages.hpp"
#include "kit/run_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "sources/catalog/unofficial.hpp"
#include "sources/engine/page_import.hpp"
#include "sources/link/link_dialogs.hpp"
#include "sources/state/state.hpp"
#include "sources/views/unofficial_dialog.hpp"

namespace quillet::link_import {

namespace {

// What one run of the job found behind the link.
struct Found {
  // Set when the link is a feed; the job then returns no result and fromLink asks what to do with
  // it.
  std::optional<LinkFeed> feed;
  // An unofficial feed to offer, set alongside the result of a puzzle import rather than instead
  // of it.
  std::optional<PuzzleSource> offered;
  // Set when the link is a PDF, which fromLink passes to the importPdfs hook.
  std::optional<LinkPdf> pdf;
};

// One run of the link's job; `resume` is kept between the runs of one link, so that a run
// with the passphrase does not write again what the run that asked for it wrote.
Task<std::optional<ImportResult>> lookJob(std::shared_ptr<Found> found,
                                          std::shared_ptr<ImportResume> resume,
                                          std::shared_ptr<SourcesState> state, std::string link,
                                          std::string libraryPath, KeySet knownKeys,
                                          std::optional<std::string> passphrase) {
  *found = Found{};
  LinkContents contents =
      co_await lookAtLink(std::move(libraryPath), std::move(link), std::move(knownKeys),
                          std::move(passphrase), state, std::move(resume));
  if (auto* pdf = std::get_if<LinkPdf>(&contents)) {
    found->pdf = std::move(*pdf);
    co_return std::nullopt;
  }
  if (auto* feed = std::get_if<LinkFeed>(&contents)) {
    found->feed = std::move(*feed);
    co_return std::nullopt;
  }
  // With the PDF and feed cases gone, only puzzles are expected; std::get throws on anything else,
  // so a new kind of contents needs its own branch above.
  auto& puzzles = std::get<LinkPuzzles>(contents);
  // The feed engine remembered the page the puzzle came from.
  if (puzzles.page) {
    try {
      state->save();
    } catch (const std::exception& e) {
      // A failed save is only logged, so the result of the import still reaches the runner.
      std::fprintf(stderr, "Could not save the feed state: %s\n", e.what());
    }
  }
  found->offered = std::move(puzzles.offered);
  co_return std::move(puzzles.result);
}

Task<std::optional<ImportResult>> feedJob(Feed feed, std::string libraryPath, KeySet knownKeys) {
  ImportResult result =
      co_await importFeedPuzzles(std::move(libraryPath), std::move(feed), std::move(knownKeys));
  co_return result;
}

Task<std::optional<ImportResult>> sourcesJob(std::vector<ImportSource> sources,
                                             std::string libraryPath, KeySet knownKeys,
                                             std::optional<std::string> passphrase) {
  ImportResult result = co_await importSources(std::move(libraryPath), std::move(sources),
                                               std::move(knownKeys), std::move(passphrase));
  co_return result;
}

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// As a parameter, the shared pointer is copied into the coroutine's frame, so the bytes stay alive
// even if the lambda that started it is gone before it ends.
Task<std::uint64_t> sizeOf(SharedBytes bytes) {
  co_return bytes->size();
}

Task<std::vector<std::uint8_t>> copyOf(SharedBytes bytes) {
  // Each read gets its own copy, so the source can be read again when the job runs a second time.
  co_return *bytes;
}

ImportSource pdfSource(LinkPdf pdf) {
  // The bytes are moved once into a shared, constant buffer that both lambdas hold; copying the
  // ImportSource then copies no PDF data.
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(pdf.bytes));
  ImportSource source;
  source.name = std::move(pdf.name);
  source.size = [bytes] { return sizeOf(bytes); };
  source.read = [bytes] { return copyOf(bytes); };
  return source;
}

// Whether the page of `ops` is still shown; `page` is its widget, taken before the waits.
bool shown(const Watched<Gtk::Widget>& page, AddPuzzlesOps& ops) {
  // The widget is tested first, because ops is only promised to live as long as its widget: once
  // the widget is gone, ops must not be touched.
  return page.get() != nullptr && ops.shown();
}

}  // namespace

Task<void> fromLink(AddPuzzlesOps& ops) {
  const Watched<Gtk::Widget> page(ops.widget());
  // Copied before the first wait, so the hooks stay usable without going back to ops.
  const AddPuzzlesHooks hooks = ops.hooks();
  const AppLocalizations& m = L10n::current();
  if (!hooks.runImport || !hooks.state) co_return;

  Task<std::optional<std::string>> asked = askLink(page);
  const std::optional<std::string> link = co_await asked;
  if (!link || !shown(page, ops)) co_return;

  auto found = std::make_shared<Found>();
  auto resume = std::make_shared<ImportResume>();
  std::shared_ptr<SourcesState> state = hooks.state;
  // The runner may call this again with a passphrase, so link and the shared pointers are copied
  // into each run and not moved out.
  ImportJob look = [found, resume, state, link = *link](std::string libraryPath, KeySet knownKeys,
                                                        std::optional<std::string> passphrase) {
    return lookJob(found, resume, state, link, std::move(libraryPath), std::move(knownKeys),
                   std::move(passphrase));
  };
  Task<void> downloaded = hooks.runImport(m.addPuzzlesDownloading(), look);
  co_await downloaded;

  // If the job ended without finding any of the three, the fields are all empty, the steps below
  // are skipped and the function simply ends.
  if (found->pdf) {
    if (!shown(page, ops) || !hooks.importPdfs) co_return;
    std::vector<ImportSource> pdfs;
    pdfs.push_back(pdfSource(std::move(*found->pdf)));
    Task<std::vector<ImportSource>> handed = hooks.importPdfs(std::move(pdfs), true);
    std::vector<ImportSource> rest = co_await handed;
    // What the PDF import handed back takes the ordinary import.
    if (rest.empty() || !shown(page, ops)) co_return;
    // rest is copied for each run, for the same reason as the link above: a second run with a
    // passphrase needs the full list again.
    ImportJob ordinary = [rest](std::string libraryPath, KeySet knownKeys,
                                std::optional<std::string> passphrase) {
      return sourcesJob(rest, std::move(libraryPath), std::move(knownKeys), std::move(passphrase));
    };
    Task<void> imported = hooks.runImport(m.addPuzzlesAdding(), ordinary);
    co_await imported;
    co_return;
  }

  // No offer is made for a feed that is already among the added ones.
  if (found->offered && shown(page, ops) && !state->added.contains(found->offered->id)) {
    Task<void> offered = offerUnofficial(ops, *found->offered);
    co_await offered;
  }

  if (!found->feed || !shown(page, ops)) co_return;
  Task<std::optional<bool>> answered = askFeedFound(page, *found->feed);
  const std::optional<bool> follow = co_await answered;
  if (!follow || !shown(page, ops)) co_return;
  const LinkFeed& feed = *found->feed;
  if (*follow) {
    for (const PuzzleSource& followed : state->all()) {
      // Feeds are compared by address, not id, so a feed followed under another id is still
      // recognised; the user gets a message and nothing is added.
      if (followed.url == feed.source.url) {
        showMessageBar(ops.widget(), m.addPuzzlesAlreadyFollowing());
        co_return;
      }
    }
    const PuzzleSource source = feed.source;
    // The closure owns copies of the state pointer and the source, so it depends on nothing in
    // this coroutine.
    ops.update([state, source] {
      state->custom.push_back(source);
      state->of(source.id).on = true;
    });
    Task<void> checked = ops.check(std::set<std::string>{source.id});
    co_await checked;
  } else {
    // The passphrase is ignored, since importing a feed's puzzles takes none.
    ImportJob once = [items = feed.feed](std::string libraryPath, KeySet knownKeys,
                                         std::optional<std::string>) {
      return feedJob(items, std::move(libraryPath), std::move(knownKeys));
    };
    Task<void> imported = hooks.runImport(m.addPuzzlesAdding(), once);
    co_await imported;
  }
}

Task<void> offerUnofficial(AddPuzzlesOps& ops, PuzzleSource source) {
  const Watched<Gtk::Widget> page(ops.widget());
  const AddPuzzlesHooks hooks = ops.hooks();
  const AppLocalizations& m = L10n::current();
  auto* window = dynamic_cast<Gtk::Window*>(ops.widget().get_toplevel());
  if (!window || !hooks.state) co_return;
  const std::string by = source.by.empty() ? source.name : source.by;
  // Read once before the dialog, so the text shown and the step taken afterwards agree: when this
  // is false, the dialog shows the "Off" body and accepting leads on to the disclaimer.
  const bool allowed = unofficial::unofficialAllowed()();
  ConfirmDialog::Options options{.icon = "public",
                                 .title = m.addPuzzlesFollowTitle(source.name),
                                 .body = allowed ? m.addPuzzlesFollowUnofficialBody(by)
                                                 : m.addPuzzlesFollowUnofficialBodyOff(by),
                                 .confirmLabel = m.addPuzzlesFollowUnofficialConfirm(),
                                 .cancelLabel = m.commonNotNow()};
  auto dialog = std::make_unique<ConfirmDialog>(*window, options);
  dialog->set_name("follow-unofficial-dialog");
  auto read = [](ConfirmDialog&, int response) { return response == Gtk::RESPONSE_OK; };
  Task<bool> asked = runDialog(std::move(dialog), read);
  const bool accepted = co_await asked;
  if (!accepted || !shown(page, ops)) co_return;
  if (!allowed) {
    Task<bool> turned = unofficial_dialog::setUnofficialFeeds(page, Settings::live(), true);
    const bool on = co_await turned;
    // Declining here leaves the feed unfollowed, even though the first dialog was accepted.
    if (!on) co_return;
  }
  // Asked again because the disclaimer was another wait, during which the page may have closed.
  if (!shown(page, ops)) co_return;
  std::shared_ptr<SourcesState> state = hooks.state;
  ops.setUnofficialOn(true);
  // The check below names the feed by its id, so the feed is put into the state first.
  ops.update([state, source] { state->addFromDirectory(source); });
  Task<void> checked = ops.check(std::set<std::string>{source.id});
  co_await checked;
}

}  // namespace quillet::link_import
