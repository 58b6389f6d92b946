#pragma once

// The dialog through which a TV comes to show the game: a TV whose web browser shows a
// screen code that the user types, a Chromecast found on the network, or a Fire TV with
// the program's TV app. It also chooses what the TVs show and lists the TVs showing, each
// with a way to remove it. The opener gives it the ways to claim a TV and to get a relay
// ticket; a guest of someone else's party gets neither and only reads who may add a TV.
//
// FireTvGetDialog tells how to play on a Fire TV that does not have the app.

#include <gtkmm/entry.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cast/caster/caster.hpp"
#include "cast/dial/fire_tv_search.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/message.hpp"
#include "platform/async.hpp"

namespace quillet {

class CastDialog : public KitDialog {
 public:
  // The response of "Search again", which keeps the dialog open.
  static constexpr int searchAgainResponse = 1;

  struct Inputs {
    Caster* caster = nullptr;
    // None when this device may not add TVs.
    Caster::Claim claim;
    Caster::Ticket tvTicket;
    int showing = 0;
    bool forParty = false;
    std::string view = "mirror";
    std::function<void(const std::string&)> onView;
    bool answers = false;
    std::function<void(bool)> onAnswers;
    bool streamerMode = false;
    std::function<std::unique_ptr<FireTvSource>()> fireTvSearch;
    // The ids of the TVs the party shows now, and removing one (after its own question).
    std::function<std::vector<std::string>()> tvs;
    std::function<void(Gtk::Window&, const std::string&)> removeTv;
    // Fires when the party's TVs may have changed.
    sigc::signal<void()>* changes = nullptr;
  };

  CastDialog(Gtk::Window& parent, Inputs inputs);
  ~CastDialog() override;

  // Shows the dialog over `parent` until it is closed.
  static Task<void> run(Gtk::Window& parent, Inputs inputs);

  // What the dialog shows, for its opener's tests.
  bool canClaim() const { return static_cast<bool>(inputs_.claim); }
  int claimed() const { return claimed_; }
  // The messages under the devices and under the code field, in the language in use.
  std::optional<std::string> error() const;
  std::optional<std::string> claimError() const;
  bool claiming() const { return claiming_; }
  bool busy() const { return claiming_ || connecting_ || opening_; }
  const std::string& view() const { return view_; }
  bool answers() const { return answers_; }
  Gtk::Entry& codeField() { return *field_; }
  Gtk::Button& closeButton() { return *close_; }
  Gtk::Button* searchAgainButton() { return searchAgain_; }
  // True until the next rebuild has run.
  bool rebuildPending() const { return pending_.connected(); }

  // What the controls do.
  void connectTyped();
  void pick(const CastTarget& target);
  void openFireTv(const FireTv& tv);
  void search();
  void addAnother();
  void chooseView(const std::string& view);
  void setAnswers(bool on);

 protected:
  void on_show() override;
  void on_response(int response) override;

 private:
  Task<void> runConnect();
  Task<void> runPick(CastTarget target);
  Task<void> runOpen(FireTv tv);
  Task<void> runSearch();
  Task<std::optional<Message>> claimWith(Caster::Claim operation, std::string code,
                                         std::function<void()> onClaimed);
  void onTvs();
  void heardFromTv(const JsonValue& map);
  void closing();
  bool shownNow() const { return !closed_; }
  void rebuildSoon();
  void rebuild();
  Gtk::Widget* browserSection(int width);
  Gtk::Widget* codeRow(int width);
  Gtk::Widget* showingSection();
  Gtk::Widget* deviceSection();
  Gtk::Widget* viewPicker();
  Gtk::Widget* tvRows();
  void formatField();

  Inputs inputs_;
  Caster& caster_;
  std::string view_;
  bool answers_ = false;
  int claimed_ = 0;
  int tvCount_ = 0;
  std::unique_ptr<FireTvSource> fireTvs_;
  std::optional<CastTarget> connecting_;
  std::optional<FireTv> opening_;
  bool claiming_ = false;
  // Kept as messages, translated when the dialog is built: the language may change while
  // the dialog is open.
  std::optional<Message> error_;
  std::optional<Message> claimError_;
  bool addingAnother_ = false;
  bool codeFocus_ = false;
  // The tag of a ticket join counted as showing before the TV confirmed it.
  std::optional<std::string> joinTag_;
  bool formatting_ = false;
  bool closed_ = false;

  // The code field lives across rebuilds, so that its text and focus stay.
  std::unique_ptr<Gtk::Entry> field_;
  Gtk::Image* icon_ = nullptr;
  Gtk::Button* close_ = nullptr;
  Gtk::Button* searchAgain_ = nullptr;
  std::vector<sigc::connection> listeners_;
  sigc::connection pending_;
  Lifetime lifetime_;
};

// Where the screens that open the cast dialog take the caster and the Fire TV search from:
// the process's caster and the real search, unless a test put its own in.
struct CastOpeners {
  std::function<Caster&()> caster;
  std::function<std::unique_ptr<FireTvSource>()> fireTvSearch;
};
CastOpeners& castOpeners();

class Settings;
// What every opener gives alike: the caster and the Fire TV search of castOpeners, the claim
// and the ticket through `host`, and the view, answers and streamer mode of the settings.
CastDialog::Inputs castInputsThrough(std::shared_ptr<TvPartyHost> host, const Settings& settings,
                                     bool forParty);

class FireTvGetDialog : public KitDialog {
 public:
  explicit FireTvGetDialog(Gtk::Window& parent);
  static Task<void> run(Gtk::Window& parent);
};

}  // namespace quillet
