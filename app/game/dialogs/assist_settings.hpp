#pragma once

// The assist settings page: every assist rule on one page. Editable, it changes the
// rules object the caller holds in place and tells the caller after each change (the
// caller saves); without a change callback it only shows the rules, as a guest sees
// the rules their party's host set.

#include <gtkmm/box.h>

#include <functional>
#include <string>
#include <vector>

#include "game/model/assists.hpp"

namespace quillet {

class AppLocalizations;
class PageBody;

struct CheckModeChoice {
  CheckMode mode;
  std::string title;
  std::string line;
};
// The checking modes in the order the page lists them.
std::vector<CheckModeChoice> checkModeChoices(const AppLocalizations& messages);

class AssistSettingsPage : public Gtk::Box {
 public:
  // `rules` is asked on every layout and every change for the object to show and edit.
  AssistSettingsPage(std::function<AssistRules&()> rules, std::function<void()> onChanged);

  bool editable() const { return static_cast<bool>(onChanged_); }
  // Applies one edit to the rules, lays the page out again and tells the caller once.
  void change(const std::function<void(AssistRules&)>& edit);
  // Lays the page out again from the rules (when they changed elsewhere).
  void refresh();

 private:
  std::vector<Gtk::Widget*> build();
  Gtk::Widget* switchRow(const std::string& title, const std::string& line, bool value,
                         std::function<void(AssistRules&, bool)> set, const std::string& key);
  Gtk::Widget* section(const std::string& title, const std::string& line, bool first, int above);

  std::function<AssistRules&()> rules_;
  std::function<void()> onChanged_;
  PageBody* body_ = nullptr;
};

}  // namespace quillet
