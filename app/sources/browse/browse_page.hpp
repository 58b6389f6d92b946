#pragma once

// The browse page of one feed: the puzzles its listing offers, with a search field, each
// fetched into the library by hand with its Get button, whether or not the feed is
// followed. A dated feed shows a calendar or a list of its days instead (dated_calendar,
// dated_list), as the user chose last for that feed.

#include <gtkmm/box.h>
#include <gtkmm/searchentry.h>

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/async.hpp"
#include "sources/add/add_puzzles_hooks.hpp"
#include "sources/engine/feed.hpp"

namespace quillet {

class PageBody;

class BrowsePage : public Gtk::Box {
 public:
  explicit BrowsePage(BrowseRequest request);
  ~BrowsePage() override;

  // Tests.
  bool loaded() const { return items_.has_value() || error_.has_value(); }
  std::size_t builds() const { return builds_; }
  Gtk::SearchEntry& search() { return *search_; }
  // The dated feed's view in place now (calendar or list), or none.
  Gtk::Widget* datedView() const { return datedView_; }

 private:
  bool dated() const;
  Task<void> load();
  Task<void> download(FeedItem item);
  Task<void> refreshLinks();
  void rebuild();
  std::vector<Gtk::Widget*> buildList();
  Gtk::Widget* itemRow(const FeedItem& item);
  void showDated(bool list);
  void fetchesChanged();

  BrowseRequest request_;
  std::optional<std::vector<FeedItem>> items_;
  std::set<std::string> inLibrary_;
  std::optional<std::string> error_;
  std::string query_;
  std::size_t builds_ = 0;
  std::size_t running_ = 0;

  Gtk::SearchEntry* search_ = nullptr;
  Gtk::Widget* searchRow_ = nullptr;
  PageBody* body_ = nullptr;
  Gtk::Box* datedSlot_ = nullptr;
  Gtk::Widget* datedView_ = nullptr;
  sigc::connection fetches_;
  sigc::connection pending_;
  Lifetime lifetime_;
};

namespace browse_page {

// Pushes the browse page (inside BackKeys) over the page that holds `from`; completes
// when it has left.
Task<void> openBrowse(Watched<Gtk::Widget> from, BrowseRequest request);

}  // namespace browse_page
}  // namespace quillet
