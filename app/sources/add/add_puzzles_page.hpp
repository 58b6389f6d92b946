#pragma once

// The "Add puzzles" page: the feeds the library follows with their rows, the way to the
// feed directory, checks on demand, adding one's own files or a link, and the library
// folder. It keeps no library data: feed changes go into the shared feed state, which is
// saved after each one, and library changes go through the home page's hooks. Its result
// tells the home page whether feed settings changed that no check of the page covered.

#include <gtkmm/box.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/async.hpp"
#include "sources/add/add_puzzles_hooks.hpp"
#include "sources/add/add_puzzles_model.hpp"

namespace quillet {

class PageBody;
class FeedRow;

class AddPuzzlesPage : public Gtk::Box, public AddPuzzlesOps {
 public:
  AddPuzzlesPage(AddPuzzlesHooks hooks, SourcesScreens screens);
  ~AddPuzzlesPage() override;

  // AddPuzzlesOps.
  Gtk::Widget& widget() override { return *this; }
  bool shown() const override;
  const AddPuzzlesHooks& hooks() const override { return hooks_; }
  void update(std::function<void()> change) override;
  Task<void> check(std::set<std::string> ids) override;
  void setUnofficialOn(bool on) override;

  // The page's result, shared with whoever opened it: feed settings changed since the
  // last check of the page that covered every changed feed.
  std::shared_ptr<bool> result() const { return changed_; }
  // The page has left its navigator: waits that end now change nothing on it.
  void closed();

  // The page's operations (rows, cards and buttons run them; tests call them too).
  Task<void> openDirectory();
  Task<void> fromLink();
  Task<void> pickFiles();
  Task<void> changeFolder();
  Task<void> rescanFolder();
  Task<void> browse(PuzzleSource source);
  Task<void> chooseKeep(PuzzleSource source);
  Task<void> deleteAll(PuzzleSource source);
  void unfollow(const PuzzleSource& source);
  Task<void> openPuzzleSettings();

  // What the page shows now (tests, the screenshot tour).
  const std::optional<std::string>& status() const { return status_; }
  bool checking() const { return checking_.has_value(); }
  const std::string& root() const { return root_; }
  bool unofficialOn() const { return unofficialOn_; }
  bool spans() const { return spans_; }
  FeedRow* row(const std::string& feedId);
  PageBody& body() { return *body_; }

 private:
  std::vector<Gtk::Widget*> build(bool wide);
  Gtk::Widget* browseCard(bool wide);
  Gtk::Widget* statusLine();
  Gtk::Widget* rowsCard(const std::vector<add_puzzles::FeedEntry>& entries, bool wide);
  std::vector<Gtk::Widget*> otherLanguages(
      const std::vector<feed_languages::LanguageGroup<add_puzzles::FeedEntry>>& groups,
      const std::string& keyPrefix, bool inner, bool wide);
  Gtk::Widget* feedRow(const add_puzzles::FeedEntry& entry, bool wide);
  Gtk::Widget* ownRows();
  Gtk::Widget* libraryRows(bool wide);
  void rebuild();
  // Runs `action` from the main loop, once the signal that asked for it has returned
  // (it may rebuild the rows that emitted it), while the page lives.
  void later(std::function<void()> action);
  // `update`, recording which feeds it changed.
  void recordChange(const std::function<void()>& change);
  void save();

  AddPuzzlesHooks hooks_;
  SourcesScreens screens_;
  std::string root_;
  std::optional<std::string> status_;
  std::optional<std::set<std::string>> checking_;
  std::shared_ptr<bool> changed_ = std::make_shared<bool>(false);
  std::set<std::string> changedFeeds_;  // changed since the last check that covered them
  bool rescanning_ = false;
  bool spans_ = false;
  bool unofficialOn_ = false;
  bool closed_ = false;
  PageBody* body_ = nullptr;
  Lifetime life_;
};

// Pushes the add-puzzles page over `from` inside the back keys; completes with its result
// once it has closed (false when it could not be opened).
Task<bool> openAddPuzzles(Watched<Gtk::Widget> from, AddPuzzlesHooks hooks, SourcesScreens screens);

}  // namespace quillet
