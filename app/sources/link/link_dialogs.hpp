#pragma once

// The dialogs of adding from a link: the one that asks for the link (it refuses anything
// but an http or https address with a host, and stays open then) and the one that tells
// the link is a puzzle feed and asks whether to follow it or take its puzzles once.

#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <optional>
#include <string>

#include "kit/ui_kit.hpp"
#include "platform/async.hpp"
#include "sources/engine/page_import.hpp"

namespace quillet {

class LinkDialog : public KitDialog {
 public:
  explicit LinkDialog(Gtk::Window& parent);

  Gtk::Entry& field() { return *field_; }
  Gtk::Button& addButton() { return *add_; }
  // The line under the field, shown after a refused link.
  Gtk::Label& errorLine() { return *error_; }
  // Checks the field: true when it holds a web link (then `link()` is it, trimmed), else
  // shows the error line and gives false.
  bool submit();
  const std::string& link() const { return link_; }

 private:
  Gtk::Entry* field_;
  Gtk::Label* error_;
  Gtk::Button* add_;
  std::string link_;
};

// Tells that a link is a puzzle feed. Closes with YES (follow), NO (just add its puzzles)
// or anything else (cancelled).
class FeedFoundDialog : public KitDialog {
 public:
  FeedFoundDialog(Gtk::Window& parent, const LinkFeed& found);
  Gtk::Button& followButton() { return *follow_; }
  Gtk::Button& justAddButton() { return *justAdd_; }

 private:
  Gtk::Button* follow_;
  Gtk::Button* justAdd_;
};

namespace link_import {

// The link typed into the link dialog over the window of `over`, trimmed; none when the
// dialog was cancelled or there is no window.
Task<std::optional<std::string>> askLink(Watched<Gtk::Widget> over);

// True to follow the found feed, false to take its puzzles once, none when cancelled.
Task<std::optional<bool>> askFeedFound(Watched<Gtk::Widget> over, LinkFeed found);

}  // namespace link_import
}  // namespace quillet
