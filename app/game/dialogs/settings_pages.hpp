#pragma once

// The settings dialog: every setting of the program in ten groups. A large window shows
// the list of groups beside the chosen group's rows; a smaller one shows the list, and a
// group opens as a page of its own over the dialog. Every change is written into the
// caller's Settings, saved at once and reported through the caller's callback.
//
//   showSolverSettings(*this, settings, !guest, [this] { applySettings(); },
//                      SettingsGroup::assist).detach();

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/dialogs/settings_groups.hpp"
#include "platform/async.hpp"

namespace quillet {

class Navigator;
class Session;
class Settings;

// The rows of one group. On a page (`asPage`) sections stand in cards under headings; in
// the dialog's pane they follow each other plainly.
class SettingsGroupView : public Gtk::Box {
 public:
  SettingsGroupView(SettingsGroup group, std::shared_ptr<SettingsModel> model, bool asPage,
                    std::function<void()> onChanged = {});
  ~SettingsGroupView() override;

  SettingsGroup group() const { return group_; }
  // The one way a row changes a setting: runs `change`, rebuilds the rows, saves the
  // settings, then tells the model's callback and the view's own.
  void update(const std::function<void()>& change);
  // The failure of the last save, if it failed (shown under the rows too).
  const std::optional<std::string>& saveError() const { return saveError_; }

  struct Section {
    std::optional<std::string> heading;
    std::vector<Gtk::Widget*> rows;
  };

 private:
  void build();
  std::vector<Section> sections();
  int pad() const { return asPage_ ? 16 : 10; }

  std::vector<Gtk::Widget*> about();
  std::vector<Gtk::Widget*> you();
  std::vector<Section> stats();
  std::vector<Gtk::Widget*> assist();
  std::vector<Gtk::Widget*> look();
  std::vector<Gtk::Widget*> sound();
  std::vector<Gtk::Widget*> typing();
  std::vector<Gtk::Widget*> onScreenKeyboard();
  std::vector<Gtk::Widget*> shortcuts();
  std::vector<Gtk::Widget*> grid();
  std::vector<Gtk::Widget*> party();
  std::vector<Section> puzzles();
  std::vector<Gtk::Widget*> sync();

  // `asksToTurnOn`: turning the switch on only asks (onChanged(true)); it shows the stored
  // state until the rows are built again.
  Gtk::Widget* switchRow(const std::string& title, bool value, std::function<void(bool)> onChanged,
                         std::optional<std::string> subtitle = std::nullopt,
                         const std::string& key = "", bool asksToTurnOn = false);
  Gtk::Widget* dropdownRow(const std::string& title, const std::string& value,
                           const std::vector<std::pair<std::string, std::string>>& items,
                           std::function<void(std::string)> onChanged,
                           std::optional<std::string> subtitle = std::nullopt,
                           const std::string& key = "");
  Gtk::Widget* free(Gtk::Widget* widget);
  Gtk::Widget* gap(int height);
  // A row that pushes a page; when that page closes, the view reports an empty change.
  Gtk::Widget* linkRow(Gtk::Widget* leading, const std::string& title,
                       std::optional<std::string> subtitle, std::function<Gtk::Widget*()> page,
                       const std::string& key = "");
  Gtk::Widget* segments(const std::vector<std::pair<std::string, std::string>>& items,
                        const std::vector<std::string>& icons, const std::string& value,
                        bool withIcons, std::function<void(std::string)> onChosen,
                        const std::string& key);
  void confirmAssists();
  Task<void> setUnofficial(bool on);
  void setGridSize(double value, bool released);

  SettingsGroup group_;
  std::shared_ptr<SettingsModel> model_;
  bool asPage_;
  std::function<void()> onChanged_;
  std::optional<std::string> saveError_;
  Gtk::Box* column_ = nullptr;
  sigc::connection pending_;
  Lifetime lifetime_;
};

// A group as a page of its own: the app bar with the group's title over its rows.
class SettingsGroupPage : public Gtk::Box {
 public:
  SettingsGroupPage(SettingsGroup group, std::shared_ptr<SettingsModel> model);
  SettingsGroupView& view() { return *view_; }

 private:
  SettingsGroupView* view_ = nullptr;
};

class SettingsDialog : public Gtk::Dialog {
 public:
  // `navigator` receives the pages opened from the dialog (none: the application's).
  SettingsDialog(Gtk::Window& parent, std::shared_ptr<SettingsModel> model,
                 std::optional<SettingsGroup> initialGroup, Navigator* navigator = nullptr);
  ~SettingsDialog() override;

  bool twoPane() const { return twoPane_; }
  SettingsGroup selected() const { return selected_; }
  // What a tap on a group's row does: selects it beside the list, or opens its page.
  void tapGroup(SettingsGroup group);
  // Opens the group's page over the dialog.
  void open(SettingsGroup group);
  // Lays the dialog out again (summaries, and one or two panes for the window's size).
  void rebuild();
  // The view beside the list, in two panes.
  SettingsGroupView* paneView() { return paneView_; }
  Navigator* navigator() const { return navigator_; }

 private:
  Gtk::Widget* groupRow(SettingsGroup group);
  void refreshList();
  // The dialog's own texts (title, heading, Done) in the current language.
  void relabel();
  // Shows the selected group beside the list, which keeps its rows and scroll position.
  void showSelected();
  void onRoutes();

  std::shared_ptr<SettingsModel> model_;
  std::optional<SettingsGroup> initialGroup_;
  SettingsGroup selected_;
  bool twoPane_ = false;
  Gtk::Window& parent_;
  Navigator* navigator_;
  std::size_t baseDepth_ = 0;
  bool coveredByPage_ = false;
  Gtk::Box* body_ = nullptr;
  Gtk::Label* heading_ = nullptr;
  Gtk::Button* done_ = nullptr;
  Gtk::Box* list_ = nullptr;
  Gtk::ScrolledWindow* pane_ = nullptr;
  SettingsGroupView* paneView_ = nullptr;
  std::vector<sigc::connection> connections_;
  sigc::connection pending_;
};

// Shows the settings dialog over the window of `context` and completes when it closes.
// `group` is the group to start at (none: the first). `hostProtects`: the assist rules
// in force protect correct squares. `hostSession`: a guest's party session, whose host
// sets the assists.
Task<void> showSolverSettings(Watched<Gtk::Widget> context, std::shared_ptr<Settings> settings,
                              bool canChangeAssists, std::function<void()> onChanged,
                              std::optional<SettingsGroup> group, bool hostProtects = false,
                              std::shared_ptr<Session> hostSession = nullptr);

// The settings dialog that is open now, if any (tests and the screenshots).
SettingsDialog* openSettingsDialog();

}  // namespace quillet
