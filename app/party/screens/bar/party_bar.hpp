#pragma once

// The party bar on the home page, which sums up the active party and carries its actions,
// and the pieces with which the party screens follow a party while it changes: a widget
// that rebuilds from a builder whenever its controller notifies (PartyListener), the
// follow-the-party behaviour of the party and suggestions dialogs (FollowsParty), and
// rebuildSafely, through which both rebuild after the frame and only while still shown.

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "party/screens/bar/party_bar_text.hpp"

namespace quillet {

class PartyController;
class Settings;

// A screen element that can build itself again from the state it shows.
class Rebuilds {
 public:
  virtual ~Rebuilds();
  // The element on screen.
  virtual Gtk::Widget& element() = 0;
  // Builds the element again.
  virtual void rebuild() = 0;
  // Whether a rebuild waits for its turn after the frame.
  bool rebuildPending() const { return pending_.connected(); }

 private:
  friend void rebuildSafely(Rebuilds& element, std::function<void()> change);
  sigc::connection pending_;
  std::vector<std::function<void()>> changes_;
};

// Runs `change` and rebuilds `element` from an idle callback after the frame being built,
// laid out or painted, when the element still exists and is still in a window by then;
// otherwise nothing happens. Several calls before that callback give one rebuild (each
// change runs, in order).
void rebuildSafely(Rebuilds& element, std::function<void()> change = {});

// Whether `widget` is shown in a window (not taken out of its tree, not in a hidden
// dialog).
bool stillShown(const Gtk::Widget& widget);

// What the party screens read of a controller now.
PartyView partyViewOf(const PartyController& controller);

// Shows `builder()` and builds it again at every notification of `controller`.
class PartyListener : public Gtk::Box, public Rebuilds {
 public:
  using Builder = std::function<Gtk::Widget*()>;
  PartyListener(std::shared_ptr<PartyController> controller, Builder builder);
  ~PartyListener() override;
  // Follows another controller from now on.
  void setController(std::shared_ptr<PartyController> controller);
  const std::shared_ptr<PartyController>& controller() const { return controller_; }
  // How many times the builder ran.
  int builds() const { return builds_; }

  Gtk::Widget& element() override { return *this; }
  // Builds again now when shown (mapped); otherwise after the frame in which it next shows.
  void rebuild() override;

 protected:
  void on_map() override;

 private:
  void build();

  std::shared_ptr<PartyController> controller_;
  Builder builder_;
  sigc::connection listening_;
  int builds_ = 0;
  bool stale_ = false;  // a change came while it was not shown
};

// For a dialog that shows a party: it rebuilds at every notification while its party is
// the active one, and closes its own route (closeOwnRoute) as soon as the active party is
// another one or none. Both run after the frame and only while the dialog is shown.
class FollowsParty : public Rebuilds {
 public:
  FollowsParty(Gtk::Widget& dialog, std::shared_ptr<PartyController> controller);
  ~FollowsParty() override;
  const std::shared_ptr<PartyController>& controller() const { return controller_; }
  Gtk::Widget& element() override { return dialog_; }

 protected:
  // The reaction to a change of the party.
  void partyChanged();
  // Stops following (the dialog closes).
  void stopFollowing();

 private:
  Gtk::Widget& dialog_;
  std::shared_ptr<PartyController> controller_;
  sigc::connection listening_;
  sigc::connection active_;
};

// The strip of connected players' circles, five at most, then "+n".
class AvatarCircles;

class PartyAvatars : public Gtk::Box {
 public:
  explicit PartyAvatars(const PartyView& view);
  const party_bar_text::AvatarStrip& strip() const { return strip_; }
  // The drawn circles: the x of each centre, the radius of the circle and of the ring of
  // ground around it, measured on `circles()`.
  const std::vector<double>& centres() const;
  double radius() const;
  double ring() const;
  Gtk::Widget& circles();

 private:
  party_bar_text::AvatarStrip strip_;
  AvatarCircles* circles_ = nullptr;
};

// The card on the home page that sums up the active party for this device. Besides every
// change of the party, it is built again when streamer mode or the names setting changes,
// since it shows the code and the names through them.
class PartyBar : public Gtk::Box {
 public:
  PartyBar(std::shared_ptr<PartyController> controller, bool compact);
  ~PartyBar() override;
  PartyListener& listener() { return *listener_; }
  bool compact() const { return compact_; }

 private:
  Gtk::Widget* bar();
  Gtk::Widget* nowRow(const PartyView& view);
  void settingsChanged();

  std::shared_ptr<PartyController> controller_;
  bool compact_;
  PartyListener* listener_ = nullptr;
  Settings* settings_ = nullptr;
  // What the bar was last built with.
  bool builtStreamer_ = false;
  bool builtNames_ = true;
  // The texts of the bar built last, which a change of those settings hides at once.
  Gtk::Label* title_ = nullptr;
  Gtk::Label* status_ = nullptr;
  PartyAvatars* avatars_ = nullptr;
  sigc::connection settingsChanged_;
};

}  // namespace quillet
