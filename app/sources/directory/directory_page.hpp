#pragma once

// The feed directory: a full page on which the user picks catalogue feeds to follow, by
// category, with a search, the feeds of other languages in language groups and the
// unofficial feeds (behind their disclaimer). It follows nothing itself: its Add button
// gives the picks, in picking order, to whoever opened it. A feed followed before shows
// as added, and can be made a favourite there.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async.hpp"
#include "sources/add/add_puzzles_hooks.hpp"
#include "sources/directory/directory_feeds.hpp"

namespace quillet {

class PageBody;
class SourcesState;

// A feed's short label: a small rounded pill.
class SourceLabel : public Gtk::Label {
 public:
  explicit SourceLabel(const std::string& label);
};

class DirectoryPage : public Gtk::Box {
 public:
  using OnAdd = std::function<void(std::vector<PuzzleSource> picks)>;
  DirectoryPage(std::shared_ptr<SourcesState> state, OnAdd onAdd);
  ~DirectoryPage() override;

  // What typing in the search field does.
  void setQuery(const std::string& text);
  // Picks the feed, or drops it from the picks when it is picked.
  void toggle(const PuzzleSource& feed);
  // The picks in picking order.
  std::vector<PuzzleSource> picks() const;
  // Asks through the disclaimer to turn unofficial feeds on, then builds again.
  Task<void> turnOnUnofficial();
  bool unofficialOn();

  // What the last build listed (tests, the benchmark).
  const directory_page::DirectoryView& view() const { return view_; }
  std::size_t builds() const { return builds_; }
  Gtk::Entry& searchField() { return *search_; }
  Gtk::Button& addButton() { return *add_; }
  Gtk::Label& pickedLine() { return *pickedLine_; }
  Lifetime::Token token() const { return lifetime_.token(); }

 private:
  std::vector<Gtk::Widget*> build(bool wide);
  void rebuild();
  Gtk::Widget* rowsCard(const std::vector<PuzzleSource>& feeds);
  Gtk::Widget* entry(const PuzzleSource& feed);
  Gtk::Widget* supportButton(const PuzzleSource& feed);
  Gtk::Widget* favoriteButton(const std::string& id);
  std::vector<Gtk::Widget*> unofficialBlock();
  void updateBar();
  void fitWidth(int width);

  std::shared_ptr<SourcesState> state_;
  OnAdd onAdd_;
  std::string query_;
  std::vector<PuzzleSource> picked_;
  std::optional<bool> unofficialOn_;
  std::string appLanguage_;
  directory_page::DirectoryView view_;
  std::size_t builds_ = 0;
  bool wide_ = false;
  bool syncing_ = false;
  // The check boxes of the last build, by feed id (a feed in two categories has two).
  std::multimap<std::string, Gtk::CheckButton*> checks_;
  PageBody* body_ = nullptr;
  Gtk::Box* searchRow_ = nullptr;
  Gtk::Entry* search_ = nullptr;
  Gtk::Box* barRow_ = nullptr;
  Gtk::Label* pickedLine_ = nullptr;
  Gtk::Button* add_ = nullptr;
  Gtk::Label* addLabel_ = nullptr;
  int fittedWidth_ = -1;
  Lifetime lifetime_;
};

namespace directory_page {

// Pushes the directory over the page of `from` and completes with the picks once its Add
// button was pressed, or none when it was left by going back.
Task<std::optional<std::vector<PuzzleSource>>> openDirectory(Watched<Gtk::Widget> from,
                                                             std::shared_ptr<SourcesState> state);

// The "Other languages" block: a heading (a small one when `inner`), then per group its
// language's name and the card `rows` makes of its feeds; nothing for no group. The
// widgets are named after `keyPrefix` ("<prefix>-other-languages",
// "<prefix>-language-<code>").
std::vector<Gtk::Widget*> otherLanguageSections(
    const std::vector<feed_languages::LanguageGroup<PuzzleSource>>& groups, FeedRowsCard rows,
    const std::string& keyPrefix, bool inner);

}  // namespace directory_page
}  // namespace quillet
