/*
 * Computes what the add-puzzles page displays and starts the import of picked files. Feed state is
 * turned into lists, each split by language, and per row into a set of facts from which the status
 * text and the menu are derived, so the facts have to be computed first. Two settings snapshots,
 * taken before and after a change, are compared as text to find the feeds that differ. Picked
 * files are divided by name, PDFs are offered to their own importer, and what remains is handed to
 * the import runner as a repeatable job.
 */
#include "sources/add/add_puzzles_model.hpp"

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "platform/text.hpp"

namespace quillet::add_puzzles {

namespace {

// Wraps the general language split with two callbacks: one gives an entry's language, the other
// the display name of a language code.
feed_languages::LanguageSplit<FeedEntry> split(const std::vector<FeedEntry>& entries,
                                               std::string_view appLanguage, bool grouped,
                                               const AppLocalizations& l10n) {
  std::function<std::optional<std::string>(const FeedEntry&)> languageOf =
      [](const FeedEntry& entry) -> std::optional<std::string> {
    // The user's own feeds are never grouped by language.
    if (entry.source.custom) return std::nullopt;
    return entry.source.lang;
  };
  std::function<std::string(const std::string&)> nameOf = [&l10n](const std::string& code) {
    return feed_languages::languageName(l10n, code);
  };
  return feed_languages::byLanguage(entries, appLanguage, languageOf, nameOf, grouped);
}

// Builds a comparable text from following, switch and keep rule. A followed feed without a record
// gives "followed"; an unfollowed one with an unset switch gives "- default" and then its rule. An
// unset switch stays distinct from on and off.
std::string settingsOf(const SourcesState& state, const std::string& id, bool followed) {
  std::string out = followed ? "followed" : "-";
  if (const SourceState* feed = state.find(id)) {
    out += feed->on ? (*feed->on ? " on" : " off") : " default";
    out += " " + feed->keep.rule();
  }
  return out;
}

Task<std::optional<ImportResult>> importSourcesOnce(
    std::string path, std::shared_ptr<std::vector<ImportSource>> sources, KeySet known,
    std::optional<std::string> passphrase, std::shared_ptr<ImportResume> resume) {
  // The shared pointer is a by-value parameter and so lives in the coroutine frame, keeping the
  // list alive while the import is suspended. The list is passed without being moved from, because
  // a later run may need it again.
  ImportResult result = co_await importSources(std::move(path), *sources, std::move(known),
                                               std::move(passphrase), std::move(resume));
  co_return result;
}

}  // namespace

FeedLists feedLists(const SourcesState& state, std::string_view appLanguage, bool unofficialOn,
                    const AppLocalizations& l10n) {
  FeedLists out;
  out.listed = state.listed();
  std::vector<PuzzleSource> followed = state.fromDirectory();
  // Own feeds are appended after those from the directory, and the division below keeps that order
  // within each list.
  for (PuzzleSource& own : state.ownFeeds()) followed.push_back(std::move(own));
  for (PuzzleSource& source : followed) {
    (source.unofficial ? out.unofficial : out.official).push_back(std::move(source));
  }
  // Whether the feeds span languages: the user's own feeds have none and count as the
  // app's language.
  std::vector<PuzzleSource> counted = out.listed;
  counted.insert(counted.end(), out.official.begin(), out.official.end());
  if (unofficialOn) counted.insert(counted.end(), out.unofficial.begin(), out.unofficial.end());
  std::function<std::optional<std::string>(const PuzzleSource&)> languageOf =
      [](const PuzzleSource& source) -> std::optional<std::string> {
    if (source.custom) return std::nullopt;
    return source.lang;
  };
  // Has to be settled before the splits below, which both take it as their grouping switch, so the
  // main and the unofficial list are grouped by the same decision.
  out.spans = feed_languages::spansLanguages(counted, appLanguage, languageOf);

  std::vector<FeedEntry> main;
  for (const PuzzleSource& source : out.listed) main.push_back(FeedEntry{source, false});
  for (const PuzzleSource& source : out.official) main.push_back(FeedEntry{source, true});
  out.main = split(main, appLanguage, out.spans, l10n);
  std::vector<FeedEntry> unofficial;
  for (const PuzzleSource& source : out.unofficial) unofficial.push_back(FeedEntry{source, true});
  out.unofficialSplit = split(unofficial, appLanguage, out.spans, l10n);
  return out;
}

RowFacts rowFacts(const PuzzleSource& source, const SourceState& state, bool unofficialOn) {
  RowFacts facts;
  // The default applies only while the user has never set the switch; an explicit off wins over a
  // feed that is on by default.
  facts.on = state.on.value_or(source.onByDefault);
  // Resting leaves the switch alone: an unofficial feed that is on, while unofficial feeds are
  // off, gets on true, resting true and active false.
  facts.resting = source.unofficial && !unofficialOn;
  facts.active = facts.on && !facts.resting;
  facts.failing = facts.active && state.lastError.has_value();
  facts.hasFiles = !state.files.empty() || !state.links.empty();
  return facts;
}

std::string statusText(const AppLocalizations& l10n, const RowFacts& facts,
                       const SourceState& state) {
  // Tested before the off case, since a resting feed is inactive too and would otherwise read as
  // switched off.
  if (facts.resting) return l10n.feedsStatusResting();
  if (!facts.active) return l10n.feedsStatusOff();
  std::string text;
  // An error from the last check takes precedence over the time of that check and the file count.
  if (state.lastError) {
    text = state.lastError->in(l10n);
  } else if (!state.lastChecked) {
    text = l10n.feedsStatusNotChecked();
  } else {
    text = l10n.feedsStatusInLibrary(static_cast<int>(state.files.size()));
  }
  return text + " · " + state.keep.label(l10n);
}

std::vector<MenuItem> rowMenu(const AppLocalizations& l10n, const PuzzleSource& source,
                              const RowFacts& facts, const SourceState& state, bool canCheck,
                              bool unfollowable, bool canBrowse) {
  std::vector<MenuItem> items;
  if (canBrowse) {
    switch (source.kind) {
      case SourceKind::dated:
        items.push_back({"browse", l10n.feedsMenuPastPuzzles(), !facts.resting});
        break;
      // Feeds of this kind get no browse item at all, whereas a resting feed of another kind gets
      // a disabled one.
      case SourceKind::latest:
        break;
      default:
        items.push_back({"browse", l10n.feedsMenuBrowse(), !facts.resting});
        break;
    }
  }
  // Needs an active feed, unlike browsing, which stays possible for a feed that is merely switched
  // off.
  items.push_back({"check", l10n.feedsMenuCheckNow(), facts.active && canCheck});
  items.push_back({"keep", l10n.feedsMenuKeep(state.keep.label(l10n)), true});
  items.push_back({"delete", l10n.feedsMenuDelete(), facts.hasFiles});
  if (!source.homepage.empty()) items.push_back({"website", l10n.feedsMenuWebsite(), true});
  if (!source.support.empty()) {
    items.push_back(
        {"support", l10n.feedsSupport(source.by.empty() ? source.name : source.by), true});
  }
  if (unfollowable) items.push_back({"unfollow", l10n.feedsMenuUnfollow(), true});
  return items;
}

int savedCount(const SourceState& state) {
  // The set removes paths recorded twice: with a.puz among the files and two links leading to
  // a.puz and b.puz, the result is 2.
  std::set<std::string> paths;
  for (const auto& [path, at] : state.files) paths.insert(path);
  for (const auto& [link, path] : state.links) paths.insert(path);
  return static_cast<int>(paths.size());
}

std::string checkSummary(const AppLocalizations& l10n, int added, int deleted, int unreachable) {
  std::string out = l10n.addPuzzlesCheckAdded(added);
  if (deleted > 0) out += " " + l10n.addPuzzlesCheckCleared(deleted);
  if (unreachable > 0) out += " " + l10n.addPuzzlesCheckUnreachable(unreachable);
  return out;
}

FeedSettings feedSettings(const SourcesState& state) {
  FeedSettings out;
  std::set<std::string> followed;
  for (const auto& [id, source] : state.added) followed.insert(id);
  for (const PuzzleSource& source : state.custom) followed.insert(source.id);
  // Starts from the followed feeds, so one without a state record still gets an entry, then adds
  // feeds that have a record but are not followed.
  std::set<std::string> ids = followed;
  for (const auto& [id, feed] : state.states) ids.insert(id);
  for (const std::string& id : ids) out.byId[id] = settingsOf(state, id, followed.contains(id));
  return out;
}

std::set<std::string> changedFeeds(const FeedSettings& before, const FeedSettings& after) {
  std::set<std::string> out;
  for (const auto& [id, was] : before.byId) {
    auto now = after.byId.find(id);
    // A feed missing from the later snapshot counts as changed, just like one with a different
    // text. The second loop catches those that are new in it.
    if (now == after.byId.end() || now->second != was) out.insert(id);
  }
  for (const auto& [id, is] : after.byId) {
    if (!before.byId.contains(id)) out.insert(id);
  }
  return out;
}

PickedSplit splitPicked(const std::vector<std::string>& names) {
  PickedSplit out;
  // Stores positions instead of names, so the caller can pick the matching sources. For a.puz,
  // b.PDF and c.ipuz, others is 0 and 2, pdfs is 1.
  for (std::size_t i = 0; i < names.size(); ++i) {
    (text::toLower(names[i]).ends_with(".pdf") ? out.pdfs : out.others).push_back(i);
  }
  // The test for names keeps an empty pick from counting as all PDFs.
  out.allPdfs = !names.empty() && out.others.empty();
  return out;
}

Task<void> importPicked(std::vector<ImportSource> sources, RunImport runImport,
                        ImportPdfs importPdfs) {
  std::vector<std::string> names;
  for (const ImportSource& source : sources) names.push_back(source.name);
  const PickedSplit picked = splitPicked(names);
  std::vector<ImportSource> toImport;
  // Copied, not moved, since the indexes refer to the unchanged source list.
  for (std::size_t i : picked.others) toImport.push_back(sources[i]);
  if (!picked.pdfs.empty()) {
    std::vector<ImportSource> pdfs;
    for (std::size_t i : picked.pdfs) pdfs.push_back(sources[i]);
    // Without a PDF importer, every PDF goes through the ordinary import.
    std::vector<ImportSource> back = pdfs;
    if (importPdfs) back = co_await importPdfs(std::move(pdfs), picked.allPdfs);
    for (ImportSource& source : back) toImport.push_back(std::move(source));
  }
  if (toImport.empty() || !runImport) co_return;
  // The runner may call the job again once it has a passphrase, so the sources and the resume
  // state are shared between runs instead of being consumed by the first.
  auto offered = std::make_shared<std::vector<ImportSource>>(std::move(toImport));
  auto resume = std::make_shared<ImportResume>();
  // A plain lambda that passes its captures as arguments to a coroutine, which then holds its own
  // copies and doesn't depend on the lambda staying alive.
  ImportRun job = [offered, resume](std::string path, KeySet known,
                                    std::optional<std::string> passphrase) {
    return importSourcesOnce(std::move(path), offered, std::move(known), std::move(passphrase),
                             resume);
  };
  co_await runImport(L10n::current().addPuzzlesAdding(), std::move(job));
}

std::string fromFilesLine(const AppLocalizations& l10n) {
  return l10n.addPuzzlesFromFilesLineDesktop();
}

}  // namespace quillet::add_puzzles
