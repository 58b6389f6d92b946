#include "sources/directory/directory_feeds.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "sources/state/state.hpp"

namespace quillet {
namespace {

using directory_page::DirectoryView;

PuzzleSource feed(std::string id, std::string name, std::string lang = "en", std::string by = {},
                  std::string about = {}, std::string label = {}) {
  return PuzzleSource{.id = std::move(id),
                      .name = std::move(name),
                      .url = "https://feeds.example/x.xml",
                      .by = std::move(by),
                      .about = std::move(about),
                      .label = std::move(label),
                      .lang = std::move(lang)};
}

PuzzleSource unofficialFeed(std::string id, std::string name, std::string lang, std::string by) {
  PuzzleSource source = feed(std::move(id), std::move(name), std::move(lang), std::move(by));
  source.unofficial = true;
  return source;
}

// A catalogue with a featured feed that the directory lists too, a feed in two categories,
// French and both Norwegian feeds, and two unofficial feeds.
SourcesState catalogueState() {
  SiteCatalog site;
  site.sources = {feed("featured", "Front Page")};
  site.directory = {
      DirectoryCategory{
          "daily",
          "Daily",
          "Every morning",
          {feed("mini", "Morning Mini", "en", "Ann"), feed("mots", "Mots du jour", "fr"),
           feed("featured", "Front Page"), feed("kryss", "Kryssord", "nb")}},
      DirectoryCategory{"cryptic",
                        "Cryptic",
                        "",
                        {feed("club", "Club", "en", "", "Hard clues", "Tough"),
                         feed("mini", "Morning Mini", "en", "Ann"), feed("nyn", "Nynorsk", "nn")}},
  };
  site.unofficial = {unofficialFeed("u-en", "Side Puzzles", "en", "Bob"),
                     unofficialFeed("u-de", "Raetsel", "de", "Carl")};
  SourcesState state;
  state.applyCatalog(site, StateTime{});
  return state;
}

std::string ids(const std::vector<PuzzleSource>& feeds) {
  std::string out;
  for (const auto& f : feeds) out += (out.empty() ? "" : ",") + f.id;
  return out;
}

// The view in a line: sections, other-language groups and the unofficial block.
std::string describe(const DirectoryView& view) {
  std::string out = view.spans ? "spans" : "one";
  for (const auto& s : view.sections) out += " " + s.id + ":" + ids(s.feeds);
  out += " |";
  for (const auto& g : view.otherLanguages) out += " " + g.code + ":" + ids(g.feeds);
  out += " |";
  if (view.unofficial) {
    out += " " + std::to_string(view.unofficial->kept) + " " + ids(view.unofficial->same);
    for (const auto& g : view.unofficial->groups) out += " " + g.code + ":" + ids(g.feeds);
  }
  return out;
}

TEST(DirectoryFeeds, WhatTheDirectoryListsForASearch) {
  const SourcesState state = catalogueState();
  struct Case {
    std::string query;
    bool unofficialOn;
    std::string app;
    std::string view;
  } cases[] = {
      // The featured feed never shows; the other languages leave their categories, French
      // before Norwegian, with nb and nn in one "no" group; a feed of two categories is in
      // both sections but taken once into a group.
      {"", false, "en",
       "spans daily:mini cryptic:club,mini | fr:mots no:kryss,nyn | 2 u-en de:u-de"},
      {"", true, "en",
       "spans daily:mini cryptic:club,mini | fr:mots no:kryss,nyn | 2 u-en de:u-de"},
      // A category's name finds all of its feeds, in every language.
      {"cryptic", false, "en", "spans cryptic:club,mini | no:nyn |"},
      // The labels, by-lines and about texts are searched.
      {"tough", false, "en", "spans cryptic:club | |"},
      {"ann", false, "en", "spans daily:mini cryptic:mini | |"},
      // A language's name finds its group.
      {"french", false, "en", "spans | fr:mots |"},
      {"norwegian", true, "en", "spans | no:kryss,nyn |"},
      // The unofficial feeds by name, by-line or language; the heading's word keeps them all.
      {"carl", true, "en", "spans | | 1  de:u-de"},
      {"german", false, "en", "spans | | 1  de:u-de"},
      {"feeds", false, "en", "spans | | 2 u-en de:u-de"},
      {"nothing like it", false, "en", "spans | |"},
      // Norwegian as the app language: nb and nn stand in their categories.
      {"", false, "nb",
       "spans daily:kryss cryptic:nyn | en:mini,club fr:mots | 2  en:u-en de:u-de"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query + (c.unofficialOn ? " (unofficial on)" : "") + " in " + c.app);
    const DirectoryView view =
        directory_page::directoryView(state, c.query, c.unofficialOn, c.app, L10n::current());
    EXPECT_EQ(describe(view), c.view);
    EXPECT_EQ(view.empty(),
              c.view.find(':') == std::string::npos && c.view.substr(c.view.size() - 1) == "|");
  }
}

TEST(DirectoryFeeds, OneLanguageShowsNoGroupsUntilUnofficialFeedsAddAnother) {
  SiteCatalog site;
  site.directory = {DirectoryCategory{"d", "Daily", "", {feed("a", "Alpha"), feed("b", "Beta")}}};
  site.unofficial = {unofficialFeed("u", "Umlaut", "de", "")};
  SourcesState state;
  state.applyCatalog(site, StateTime{});
  // Whatever the app language, one language among the candidates shows no groups.
  for (const std::string app : {"en", "fr"}) {
    EXPECT_EQ(describe(directory_page::directoryView(state, "", false, app, L10n::current())),
              "one d:a,b | | 1 u");
  }
  EXPECT_EQ(describe(directory_page::directoryView(state, "", true, "en", L10n::current())),
            "spans d:a,b | | 1  de:u");
}

TEST(DirectoryFeeds, OtherLanguageFeedsTakesEachFeedOnceWithItsFirstMatchingCategory) {
  const std::vector<DirectoryCategory> categories = {
      {"one", "One", "", {feed("fr1", "Un", "fr"), feed("de1", "Eins", "de")}},
      {"two", "Two", "", {feed("fr1", "Un", "fr"), feed("fr2", "Deux", "fr"), feed("en1", "Uno")}},
  };
  std::vector<std::string> asked;
  auto match = [&](const DirectoryCategory& category, const PuzzleSource& f,
                   const std::string& name) {
    asked.push_back(category.id + "/" + f.id + "/" + name);
    return f.id != "fr2";
  };
  auto name = [](const std::string& code) { return code == "fr" ? "French" : "German"; };
  const auto groups = directory_page::otherLanguageFeeds(categories, "en", match, name, {"de1"});
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].code, "fr");
  EXPECT_EQ(ids(groups[0].feeds), "fr1");
  // The app's own language and the excluded feed are never asked about; fr1 only once.
  EXPECT_EQ(asked, (std::vector<std::string>{"one/fr1/French", "two/fr2/French"}));
}

TEST(DirectoryFeeds, DetailLinesAndSearchTexts) {
  struct Case {
    PuzzleSource feed;
    std::string line;
  } cases[] = {
      {feed("a", "Alpha", "en", "Pub", "Daily puzzles"), "Pub · Daily puzzles"},
      {feed("a", "Alpha", "en", "Alpha", "Daily puzzles"), "Daily puzzles"},
      {feed("a", "Alpha", "en", "Pub"), "Pub"},
      {feed("a", "Alpha"), ""},
      {unofficialFeed("u", "Side", "en", "Bob"), "By Bob"},
      {unofficialFeed("u", "Side", "en", "Side"), ""},
  };
  cases[4].feed.about = "Weekly";
  cases[4].line = "By Bob · Weekly";
  for (const Case& c : cases) {
    EXPECT_EQ(directory_page::feedDetailLine(L10n::current(), c.feed), c.line) << c.feed.by;
  }
  EXPECT_EQ(directory_page::searchQuery("  Ärger IM Büro \t"), "ärger im büro");
  EXPECT_EQ(directory_page::appLanguageOf(""), "en");
  EXPECT_EQ(directory_page::appLanguageOf("de"), "de");
}

}  // namespace
}  // namespace quillet
