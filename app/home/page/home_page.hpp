#pragma once

// The home page: the library screen that the splash page's Play opens. It owns the
// library state, keeps the list model of the latest rebuild, and lays the page out: the
// header, the wide or the compact body (900 wide and up is wide), the spinner while a scan
// runs, the empty library, the drop overlay while files are dragged over it, the floating
// support button and, in the compact layout with a selection, the selection bar at the
// bottom. The list, the suggestion card, the filter bar and the selection bar are widgets
// of their own that it places and refreshes after each change. It follows the active
// party: the party bar under the header, the host's catalogue in place of the library for
// a guest, a host's plays offered to the party, and invite codes and TV claims taken up.

#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cast/caster/tv_party.hpp"
#include "home/model/feed_streaks.hpp"
#include "home/model/library_model.hpp"
#include "home/page/home_header.hpp"
#include "home/page/home_page_actions.hpp"
#include "home/page/home_page_views.hpp"
#include "home/state/home_party.hpp"
#include "home/state/home_state.hpp"
#include "party/screens/bar/party_bar.hpp"
#include "platform/async.hpp"
#include "shell/hardware_keyboard.hpp"
#include "sources/add/add_puzzles_hooks.hpp"

namespace quillet {

class GuestLibrary;
class PartyBar;
class PartyController;
class Ratings;
class Settings;

class HomePage : public Gtk::EventBox, public HomePageActions, public Rebuilds {
 public:
  struct Options {
    // Changes the page's hooks before its state is made (tests give their own scans,
    // dialogs and feed checks).
    std::function<void(HomePageHooks&)> hooks;
  };

  // `screens`: the openers of the sources screens (none: the program's own set).
  explicit HomePage(std::shared_ptr<Settings> settings, Options options = {},
                    std::optional<SourcesScreens> screens = std::nullopt);
  ~HomePage() override;

  // HomePageActions.
  HomePageState& state() override { return *state_; }
  const home_model::LibraryModel& model() override;
  void rebuild() override;
  bool compact() const override { return compact_; }
  void setSuggestion(const Entry& entry) override;
  void play(std::optional<Entry> entry) override;
  void showInfo(const Entry& entry) override;
  void toggleFavorite(const Entry& entry) override;
  void toggleFeed(const std::string& feedId) override;
  void toggleFavoriteFeed(const std::string& feedId) override;
  void randomFromList() override;
  void clearFilters() override;
  void showSettings(std::optional<SettingsGroup> group) override;
  void changeLibrary() override;
  bool canAddPuzzles() const override { return true; }
  void openAddPuzzles(bool firstVisit, bool fromLink) override;
  void browseFeed(const PuzzleSource& source) override;
  void addOwn() override;
  void openStats() override;
  void scrollToTop() override;

  // What the page shows now (tests, the screenshot tour).
  HomeHeader& header() { return *header_; }
  // "loading", "empty" or "list".
  std::string bodyShown() const;
  EmptyLibrary& emptyLibrary() { return *empty_; }
  Gtk::Widget* floatingButton() { return floating_; }
  Gtk::Widget& bottomBar() { return *bottomBar_; }
  Gtk::Widget* dropOverlay() { return drop_; }
  bool started() const { return started_; }

  // The active party as the page last saw it, or null; its bar above the library and, for
  // a guest, the host's catalogue shown in place of the library.
  const std::shared_ptr<PartyController>& partyController() const { return partyController_; }
  bool guest() const;
  bool tvShowing() const;
  PartyBar* partyBar() const { return bar_; }
  GuestLibrary* guestLibrary() const { return guestLibrary_; }
  Gtk::Widget& element() override { return *this; }

  // The page as the party controller reaches it; registered as the program's home while the
  // page exists.
  HomeParty& party() { return *party_; }
  // Pops every page above the library.
  void showLibrary();

  // The page's keys (through the window's keyboard, before the focused control).
  bool onKey(const HardwareKeyboard::KeyEvent& event);

  // What the add-puzzles page is handed: the library's feed state and the page's own
  // rescan, feed check, keep-rule dry run, import runner, PDF import and folder change.
  AddPuzzlesHooks addPuzzlesHooks(bool firstVisit, bool fromLink);

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_map() override;
  bool on_drag_motion(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                      guint time) override;
  void on_drag_leave(const Glib::RefPtr<Gdk::DragContext>& context, guint time) override;
  void on_drag_data_received(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                             const Gtk::SelectionData& data, guint info, guint time) override;

 private:
  HomePageHooks pageOwnHooks(Options& options);
  void applyWidth();
  void buildLayout(bool compact);
  void makeModel();
  std::vector<HeaderButtonSpec> headerButtons();
  void watchRatings();
  std::string statsSwitches() const;
  bool routeCurrent() const;
  void watchWindow(Gtk::Window* window);
  void step(int delta);
  void saveSettings();
  void setDragging(bool dragging);
  void whatsNew();
  void about();
  // ---- The party (home_page_party.cpp).
  void activePartyChanged();
  void partyChanged();
  // Places the party bar and the guest's catalogue for the party and the layout shown.
  void placeParty();
  // The header's party button: the party choice, or the party dialog while in a party.
  void partyButton();
  // The cast dialog for the whole party.
  void showTv();
  // A room and ticket for a TV, hosting a party first when none is active; none when the
  // user gave up. Throws a UserMessage (a guest: only the host adds TVs).
  Task<std::optional<TvTicket>> tvTicketForParty();
  // Claims the TV showing `code` for the party, hosting one first when none is active:
  // none on success, "" when the user gave up, else the text to show.
  Task<std::optional<std::string>> claimTvForParty(std::string code,
                                                   std::function<void()> beforeClaim);
  // Starts hosting a party for a TV after asking for its options: false when the user gave
  // up or the page went.
  Task<bool> hostForTv();
  // Sends the TV settings of the page to the party hosted here.
  void sendTvSettings();
  // A join code from an invite link, taken up while the library is on top.
  void joinInvited();
  Task<void> join(std::string code);
  // A TV-claim code from a link: the host is asked before the TV joins the party.
  Task<void> claimInvited();
  // Takes this device back into a party saved before the program last closed.
  Task<void> resumeParty();
  // The window was hidden: the active party's membership is stamped as seen now.
  void stampParty();
  bool mayLeave();
  Task<void> runAddPuzzles(bool firstVisit, bool fromLink);
  Task<void> runAddOwn();
  Task<void> runBrowse(PuzzleSource source);

  std::shared_ptr<Settings> settings_;
  SourcesScreens screens_;
  std::unique_ptr<HomePageState> state_;
  std::unique_ptr<HomeParty> party_;
  std::shared_ptr<PartyController> partyController_;
  sigc::connection partyListener_;
  // What the party's pieces were placed for.
  PartyBar* bar_ = nullptr;
  std::weak_ptr<PartyController> barFor_;
  bool barCompact_ = false;
  GuestLibrary* guestLibrary_ = nullptr;
  std::weak_ptr<PartyController> guestFor_;
  bool guestCompact_ = false;
  home_model::LibraryIndex index_;
  std::string indexStamp_;
  std::optional<home_model::LibraryView> view_;
  std::optional<home_model::LibraryModel> model_;
  // The feed headers' streak badges.
  home_model::FeedStreaks streaks_;
  // The ratings store whose new community stars rebuild the page.
  Ratings* ratingsWatched_ = nullptr;
  sigc::connection ratingsChanged_;
  // What the stats settings were at the last rebuild (statsSwitches).
  std::string statsShown_;

  Gtk::Overlay overlay_;
  Gtk::Box column_;
  Gtk::Box headerSlot_;
  Gtk::Box partySlot_;
  Gtk::Stack main_;
  Gtk::Box listSlot_;
  Gtk::Box guestSlot_;
  Gtk::Box* bottomBar_;
  HomeHeader* header_ = nullptr;
  EmptyLibrary* empty_ = nullptr;
  DropOverlay* drop_ = nullptr;
  Gtk::Widget* floating_ = nullptr;
  // The refresh of every placed piece, in order.
  std::vector<std::function<void()>> pieces_;
  // What the keys and the rows ask of the pieces of the layout shown.
  std::function<void()> focusSearch_;
  std::function<void()> scrollTop_;
  std::function<void(const std::string&, bool down)> revealRow_;

  std::optional<WindowKeyHandler> keys_;
  sigc::connection windowState_;
  sigc::connection windowHidden_;
  sigc::connection widthPending_;
  std::vector<sigc::connection> listeners_;
  int width_ = 0;
  bool compact_ = false;
  bool laidOut_ = false;
  bool started_ = false;
  bool rebuilding_ = false;
  bool again_ = false;
  // Escape has just cleared the selection: the back request of the same key is refused.
  bool escapeCleared_ = false;
  Lifetime life_;
};

}  // namespace quillet
