#pragma once

// The card that tells friends how to join a game or party hosted here: the code (or that
// none is needed) on the brand gradient, and buttons that copy an invite text or the web
// join link. In streamer mode the code stays hidden unless the peek button is held.

#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include <string>

#include "kit/ui_kit.hpp"
#include "platform/async.hpp"

namespace quillet {

class HostSession;
class OneLine;

class InviteCodeCard : public Gtk::Box {
 public:
  InviteCodeCard(const HostSession& session, bool streamer);
  ~InviteCodeCard() override;

  // What the card shows, for its tests.
  bool peeking() const { return peek_; }
  bool inviteCopied() const { return inviteCopied_; }
  bool linkCopied() const { return linkCopied_; }
  std::string bigLine() const;
  std::string label() const { return label_->get_text(); }
  Gtk::Button& inviteButton() { return *invite_; }
  Gtk::Button* linkButton() { return link_; }
  Gtk::Button* peekButton() { return peekButton_; }

  // What the buttons do.
  void copyInvite();
  void shareLink();
  void setPeek(bool on);

 private:
  void refresh();

  bool global_;
  bool requireCode_;
  std::string code_;
  bool streamer_;
  bool peek_ = false;
  bool inviteCopied_ = false;
  bool linkCopied_ = false;
  Gtk::Label* label_ = nullptr;
  // The code on one line, shrunk to the card's width; or the wrapping text without one.
  OneLine* codeLine_ = nullptr;
  Gtk::Label* open_ = nullptr;
  Gtk::Button* invite_ = nullptr;
  Gtk::Button* link_ = nullptr;
  Gtk::Button* peekButton_ = nullptr;
  sigc::connection inviteReset_;
  sigc::connection linkReset_;
};

}  // namespace quillet
