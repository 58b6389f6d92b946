#pragma once

// A followed feed's row on the add-puzzles page: badge, name, detail and status lines, the
// switch that turns the feed on or off and the menu of its actions; and the dialog that
// chooses a feed's keep rule.

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/switch.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui_kit.hpp"
#include "platform/async.hpp"
#include "sources/add/add_puzzles_model.hpp"

namespace quillet {

class FeedRow : public Gtk::Box {
 public:
  struct Options {
    bool showBadge = false;
    PuzzleSource source;
    SourceState state;
    bool unofficialOn = true;
    bool wide = true;
    bool checking = false;  // the feed belongs to the check that runs now
    std::function<void(bool on)> onSwitch;
    std::function<void()> onBrowse;  // none: no browse item
    std::function<void()> onCheck;   // none while the page runs a check
    std::function<void()> onKeep;
    std::function<void()> onDelete;
    std::function<void()> onUnfollow;  // none: the feed may not be unfollowed
    std::function<void(const std::string& address)> openLink;
  };
  explicit FeedRow(Options options);

  Gtk::Switch& toggle() { return *switch_; }
  Gtk::MenuButton& menuButton() { return *menuButton_; }
  const std::string& statusText() const { return status_; }
  const add_puzzles::RowFacts& facts() const { return facts_; }
  // The menu as it is offered now, and what choosing one of its items does.
  const std::vector<add_puzzles::MenuItem>& menuItems() const { return items_; }
  void choose(const std::string& value);

 private:
  Options options_;
  add_puzzles::RowFacts facts_;
  std::string status_;
  std::vector<add_puzzles::MenuItem> items_;
  Gtk::Switch* switch_ = nullptr;
  Gtk::MenuButton* menuButton_ = nullptr;
  Gtk::Menu* menu_ = nullptr;
};

// Asks which keep rule a feed gets: the rule tapped, or none when dismissed.
class KeepDialog : public KitDialog {
 public:
  KeepDialog(Gtk::Window& parent, const std::string& feedName, const Retention& current);
  // The rule of a response, or none.
  static std::optional<Retention> ruleOf(int response);
};

Task<std::optional<Retention>> askKeepRule(Watched<Gtk::Widget> context, std::string feedName,
                                           Retention current);

// Installs the add-puzzles page's style sheet (once; again after theme changes).
void installAddPuzzlesStyle();

}  // namespace quillet
