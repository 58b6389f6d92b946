#pragma once

// The page that thanks the playtesters: their names, downloaded from the product's site
// each time the page opens, with a search field for a long list.

#include <gtkmm/box.h>
#include <gtkmm/entry.h>

#include <optional>

#include "about/playtesters.hpp"
#include "platform/async.hpp"

namespace quillet {

class PlaytestersPage : public Gtk::Box {
 public:
  explicit PlaytestersPage(Getter get = {});

  enum class State { loading, failed, soon, names };
  State state() const { return state_; }
  // The search field, when the list is long enough to have one.
  Gtk::Entry* searchField() { return search_; }
  // The names shown as chips now.
  std::vector<std::string> shownNames() const { return shown_; }
  // Loads the list again ("Try again").
  void reload();

 private:
  Task<void> load();
  void showList();
  void showNames();

  Getter get_;
  State state_ = State::loading;
  std::optional<Playtesters> list_;
  Gtk::Box* holder_ = nullptr;
  Gtk::Box* names_ = nullptr;
  Gtk::Entry* search_ = nullptr;
  std::vector<std::string> shown_;
  Lifetime lifetime_;
};

}  // namespace quillet
