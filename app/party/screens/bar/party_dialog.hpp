#pragma once

// The party dialog, where a member sees the whole party (its name, how friends join, the
// players and the TVs) and the host renames it, invites, adds TVs and sets what the TVs
// show; leaving a party, with the host's question that names the next host; and the
// host's add-a-TV flow that the bar and the dialog share.

#include <gtkmm/entry.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui_kit.hpp"
#include "party/screens/bar/party_bar.hpp"
#include "platform/async.hpp"

namespace quillet {

class ClientSession;
class HostParty;
class PartyController;
class Settings;

// The host's choice when leaving a party with others in it.
enum class HostLeave { leave, keepTv };

// Asks the host whether to leave, naming the player who will host next.
class HostLeaveDialog : public KitDialog {
 public:
  HostLeaveDialog(Gtk::Window& parent, std::optional<std::string> nextName, bool hasTvs);
  const std::string& body() const { return body_; }
  // The "Leave the TV with the party" button; null without claimed TVs.
  Gtk::Button* keepTvButton() { return keepTv_; }
  Gtk::Button& leaveButton() { return *leave_; }
  // Shows the dialog over `parent`: the choice, or none when cancelled.
  static Task<std::optional<HostLeave>> ask(Gtk::Window& parent,
                                            std::optional<std::string> nextName, bool hasTvs);

  static constexpr int keepTvResponse = 1;

 private:
  std::string body_;
  Gtk::Button* keepTv_ = nullptr;
  Gtk::Button* leave_ = nullptr;
};

// The whole party for a member; `started` greets a host that has just started it.
class PartyDialog : public KitDialog, public FollowsParty {
 public:
  PartyDialog(Gtk::Window& parent, std::shared_ptr<PartyController> controller, bool started);
  ~PartyDialog() override;

  void rebuild() override;
  // Renames the party (host) and shows the rename's problem under the field.
  void setTeam(const std::string& name);
  // Puts a random name into the field and renames the party with it.
  void dice();

  const std::string& shownTitle() const { return title_; }
  const std::optional<std::string>& teamError() const { return teamError_; }
  // The team field (host only; null for a guest or before the first state).
  Gtk::Entry* teamField() { return team_.get(); }
  // How many times the rename was asked for.
  int renames() const { return renames_; }

  static constexpr int leaveResponse = 1;

 private:
  Gtk::Widget* body(const PartyView& view);
  Gtk::Widget* tvSection(const PartyView& view);
  void onTeamFocusOut();

  bool started_;
  std::string title_;
  std::optional<std::string> teamError_;
  // The team field lives across rebuilds, so that its text and focus stay.
  std::unique_ptr<Gtk::Entry> team_;
  Gtk::Label* titleLabel_ = nullptr;
  int renames_ = 0;
};

// Opens the party dialog over the window of `context` and completes when it closes.
Task<void> showPartyDialog(Gtk::Widget& context, std::shared_ptr<PartyController> controller);
// The same, greeting a host that has just started the party.
Task<void> showPartyStarted(Gtk::Widget& context, std::shared_ptr<PartyController> controller);

// Leaves the party; a host with others connected is asked first. `leaving` runs just before
// the party is left. True when it was left, false when the host cancelled or the party had
// already ended.
Task<bool> leaveParty(Gtk::Widget& context, std::shared_ptr<PartyController> controller,
                      std::function<void()> leaving = {});

// The host's add-a-TV flow; "The TV is showing the party." once a TV was added.
Task<void> addPartyTv(Gtk::Widget& context, std::shared_ptr<PartyController> controller);

}  // namespace quillet
