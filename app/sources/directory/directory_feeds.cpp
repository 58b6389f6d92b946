/*
 * Works out what the directory lists for a search, as plain data without widgets. directoryView
 * first decides whether the candidate feeds span several languages, and that one answer shapes the
 * rest: feeds in other languages either stay in their category or move to language groups, and the
 * unofficial block is split to match. Queries must arrive as searchQuery leaves them, because
 * comparing folds only the text that is searched.
 */
#include "sources/directory/directory_feeds.hpp"

#include "l10n/app_localizations.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "sources/state/state.hpp"

namespace quillet::directory_page {

namespace {

// Only `text` is lower-cased here, so a query with a capital letter would find nothing.
bool contains(std::string_view text, std::string_view query) {
  return text::toLower(text).find(query) != std::string::npos;
}

std::optional<std::string> languageOf(const PuzzleSource& feed) {
  return feed.lang;
}

}  // namespace

std::string feedDetailLine(const AppLocalizations& l10n, const PuzzleSource& feed) {
  // A by-line equal to the name is dropped before the unofficial wording is added, so such a feed
  // shows its about text alone. With neither part left the line is empty, and the page then passes
  // no subtitle.
  std::string by = feed.by == feed.name ? std::string() : feed.by;
  if (!by.empty() && feed.unofficial) by = l10n.feedsBy(by);
  if (by.empty()) return feed.about;
  if (feed.about.empty()) return by;
  return by + " · " + feed.about;
}

std::string searchQuery(std::string_view text) {
  return text::toLower(puz::trimText(text));
}

bool matches(std::string_view query, const DirectoryCategory& category, const PuzzleSource& feed) {
  if (query.empty()) return true;
  // The category's name is among the fields, so a query found in it keeps each feed of that
  // category.
  for (const std::string* field :
       {&category.name, &feed.name, &feed.by, &feed.about, &feed.label}) {
    if (contains(*field, query)) return true;
  }
  return false;
}

FeedGroups otherLanguageFeeds(const std::vector<DirectoryCategory>& categories,
                              std::string_view appLanguage, const FeedMatch& match,
                              const LanguageNamer& languageName,
                              const std::set<std::string>& exclude) {
  const std::string app = feed_languages::normalized(appLanguage);
  std::vector<PuzzleSource> taken;
  std::set<std::string> seen;
  for (const DirectoryCategory& category : categories) {
    for (const PuzzleSource& feed : category.sources) {
      const std::string code = feed_languages::normalized(feed.lang);
      if (code == app || exclude.contains(feed.id) || seen.contains(feed.id)) continue;
      if (!match(category, feed, languageName(code))) continue;
      // An id counts as seen only once its feed is taken, so a feed refused under its first
      // category can still match under a later one.
      seen.insert(feed.id);
      taken.push_back(feed);
    }
  }
  return feed_languages::byLanguage<PuzzleSource>(taken, appLanguage, languageOf, languageName)
      .groups;
}

DirectoryView directoryView(const SourcesState& state, const std::string& query, bool unofficialOn,
                            std::string_view appLanguage, const AppLocalizations& l10n) {
  DirectoryView view;
  std::set<std::string> listed;
  for (const PuzzleSource& feed : state.listed()) listed.insert(feed.id);
  const std::string app = feed_languages::normalized(appLanguage);
  const std::vector<DirectoryCategory> categories = state.categories();
  const std::vector<PuzzleSource> unofficialFeeds = state.unofficialSources();
  const LanguageNamer languageName = [&l10n](const std::string& code) {
    return feed_languages::languageName(l10n, code);
  };

  // Languages are counted before the query is applied, so typing a search doesn't switch badges
  // and groups on or off. Unofficial feeds count only while they are turned on, so turning them on
  // can make the view span languages.
  std::vector<PuzzleSource> candidates;
  for (const DirectoryCategory& category : categories) {
    for (const PuzzleSource& feed : category.sources) {
      if (!listed.contains(feed.id)) candidates.push_back(feed);
    }
  }
  if (unofficialOn)
    candidates.insert(candidates.end(), unofficialFeeds.begin(), unofficialFeeds.end());
  view.spans = feed_languages::spansLanguages<PuzzleSource>(candidates, app, languageOf);

  for (const DirectoryCategory& category : categories) {
    DirectorySection section{category.id, category.name, category.about, {}};
    for (const PuzzleSource& feed : category.sources) {
      if (listed.contains(feed.id)) continue;
      // With an app language of "en" and candidates in "en" and "de", the German feeds are skipped
      // here and gathered by otherLanguageFeeds below. When the view doesn't span languages,
      // nothing is skipped for its language.
      if (view.spans && feed_languages::normalized(feed.lang) != app) continue;
      if (matches(query, category, feed)) section.feeds.push_back(feed);
    }
    if (!section.feeds.empty()) view.sections.push_back(std::move(section));
  }

  if (view.spans) {
    const FeedMatch match = [&query](const DirectoryCategory& category, const PuzzleSource& feed,
                                     const std::string& name) {
      return matches(query, category, feed) || contains(name, query);
    };
    view.otherLanguages = otherLanguageFeeds(categories, app, match, languageName, listed);
  }

  // A query found in the heading keeps every unofficial feed.
  const bool all = query.empty() || contains(l10n.unofficialHeading(), query);
  std::vector<PuzzleSource> kept;
  for (const PuzzleSource& feed : unofficialFeeds) {
    bool keep = all;
    for (const std::string* field : {&feed.name, &feed.by, &feed.about}) {
      keep = keep || contains(*field, query);
    }
    if (keep || contains(languageName(feed.lang), query)) kept.push_back(feed);
  }
  // The block is filled whether or not unofficial feeds are on, because the turn-on row needs the
  // count of those the search keeps. Without `spans` they all land in `same`.
  if (!kept.empty()) {
    auto split =
        feed_languages::byLanguage<PuzzleSource>(kept, app, languageOf, languageName, view.spans);
    view.unofficial = UnofficialBlock{kept.size(), std::move(split.same), std::move(split.groups)};
  }
  return view;
}

std::string appLanguageOf(std::string_view localeLanguage) {
  return localeLanguage.empty() ? std::string("en") : text::toLower(localeLanguage);
}

}  // namespace quillet::directory_page
