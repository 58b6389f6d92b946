#pragma once

// What a guest sees in place of the library: the host's puzzles as the host sends them,
// with a search, a feed filter, "hide done", a random pick, a featured card and a way to
// suggest a puzzle to the host or withdraw the suggestion. The guest never opens a puzzle
// from here: the host picks what everyone plays.

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "net/party_state/party_state.hpp"
#include "party/screens/guest/guest_catalog.hpp"
#include "platform/async.hpp"

namespace Gtk {
class ScrolledWindow;
class ToggleButton;
}  // namespace Gtk

namespace quillet {

class ClientSession;
class LazyRows;
class PartyController;
class Session;

namespace home_filters {
class HomeChip;
class ChoiceMenu;
}  // namespace home_filters

class GuestLibrary : public Gtk::Box {
 public:
  GuestLibrary(std::shared_ptr<PartyController> controller, bool compact, double cardHeight);
  ~GuestLibrary() override;

  // What the screen shows, for its tests.
  const guest_library::GuestCatalog& catalog() const { return catalog_; }
  const std::vector<std::size_t>& visibleRows() const { return visible_; }
  const std::vector<guest_library::Item>& items() const { return items_; }
  const CatalogRow* current() const;
  Gtk::Entry& searchField() { return search_; }
  const std::optional<std::string>& feed() const { return feed_; }
  bool hideDone() const { return hideDone_; }
  bool rebuildPending() const { return pending_.connected(); }
  std::string countText() const { return count_.get_text(); }
  LazyRows* list() const { return list_; }

  // What the controls do.
  void chooseFeed(std::optional<std::string> feed);
  void setHideDone(bool on);
  void randomPick();
  void select(const std::string& key);
  void toggleCollapsed(const std::string& feed);
  void toggleSuggest(const std::string& key);
  // Rebuilds now (what the deferred rebuild does).
  void rebuild();

 private:
  ClientSession* session() const;
  void changed();
  void searched();
  // The search field's text without the white space around it.
  std::string trimmedSearch() const;
  // Asks the ratings store for the community stars of the catalogue once it holds a key
  // not asked for before.
  void askStars();
  void rebuildSoon();
  void refilter();
  Gtk::Widget* featuredCard();
  Gtk::Widget* filterBar();
  Gtk::Widget* tableCard();
  Gtk::Widget* emptyState();
  Gtk::Widget* makeItem(std::size_t index);
  Gtk::Widget* suggestControl(const CatalogRow& row, bool card);
  void openFeedMenu();
  void say(const std::string& text);

  std::shared_ptr<PartyController> controller_;
  bool compact_;
  double cardHeight_;
  guest_library::GuestCatalog catalog_;
  std::vector<CatalogRow> shownRows_;
  bool hasCatalog_ = false;
  std::vector<std::size_t> visible_;
  std::vector<guest_library::Item> items_;
  std::mt19937 random_{std::random_device{}()};
  bool hideDone_ = false;
  std::optional<std::string> selectedKey_;
  std::optional<std::string> feed_;
  std::set<std::string> collapsed_;
  std::set<std::string> starsAsked_;
  const Session* session_ = nullptr;
  std::optional<PartyPhase> phase_;

  Gtk::Entry search_;
  Gtk::Label count_;
  home_filters::HomeChip* feedChip_ = nullptr;
  home_filters::HomeChip* doneChip_ = nullptr;
  std::unique_ptr<home_filters::ChoiceMenu> feedMenu_;
  Gtk::Box* bar_ = nullptr;
  Gtk::Box* body_ = nullptr;
  LazyRows* list_ = nullptr;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  sigc::connection controllerChanged_;
  sigc::connection starsChanged_;
  sigc::connection starsAsk_;
  sigc::connection pending_;
  sigc::connection findTimer_;
  sigc::connection firstFrame_;
  Lifetime lifetime_;
};

}  // namespace quillet
