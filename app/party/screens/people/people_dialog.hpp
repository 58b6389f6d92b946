#pragma once

// The solver screen's dialog about who shares the puzzle: alone, a game hosted here, a
// guest in somebody's game, or a party. It lists the players and the TVs watching, lets the
// host remove a player or a TV and rename the party, shows the invite card of a hosted
// game, and offers to leave or to send the party back to its menu.

#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui_kit.hpp"
#include "platform/async.hpp"

namespace quillet {

class HostSession;
class PartyController;
class Session;
class Settings;

class PeopleDialog : public KitDialog {
 public:
  struct Inputs {
    const Settings* settings = nullptr;
    // The solver screen's session, or none.
    std::shared_ptr<Session> session;
    // The active controller, only when it owns `session`.
    std::shared_ptr<PartyController> controller;
    // Both or neither; each runs after the dialog has closed.
    std::function<void()> onCreateParty;
    std::function<void()> onJoinParty;
    // Ends the session and continues alone; leaves the party.
    std::function<void()> onLeave;
    std::function<void()> onLeaveParty;
  };

  PeopleDialog(Gtk::Window& parent, Inputs inputs);
  ~PeopleDialog() override;

  static Task<void> run(Gtk::Window& parent, Inputs inputs);

  // Asks, then takes the TV out of the party.
  static Task<void> removeTv(Gtk::Window& parent, std::shared_ptr<HostSession> host,
                             std::string id);

  // Rebuilds now (what a notification does after the current event).
  void rebuild();
  bool rebuildPending() const { return pending_.connected(); }

 protected:
  void on_response(int response) override;

 private:
  static constexpr int leaveResponse = 2;
  static constexpr int backResponse = 3;
  static constexpr int reportResponse = 4;
  void rebuildSoon();
  Gtk::Widget* titleRow();
  void askBackToMenu();
  // Closes the dialog; `next` runs once it has gone.
  void closeThen(std::function<void()> next);
  void askRemove(const std::string& id, const std::string& name);

  Inputs inputs_;
  std::function<void()> after_;
  Gtk::Button* back_ = nullptr;
  std::vector<sigc::connection> listeners_;
  sigc::connection pending_;
  bool closed_ = false;
  Lifetime lifetime_;
};

// The rows of the TVs watching: one per id, "TV" or "TV n", the view's name, and for a
// host a button that removes the TV (after asking).
std::vector<Gtk::Widget*> partyTvRows(Gtk::Window& parent, std::shared_ptr<HostSession> host,
                                      const std::vector<std::string>& ids, const std::string& view,
                                      const std::optional<std::string>& viewName = {});

}  // namespace quillet
