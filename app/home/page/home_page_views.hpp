#pragma once

// The home page's simple views: the overlay shown while files are dragged over the page,
// the card that stands in for the list of an empty library, the wide layout's scrolling
// column, and the page's style sheet.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>

namespace quillet {

// Tints the page and tells what a drop does. Shown while files are dragged over the page.
class DropOverlay : public Gtk::Box {
 public:
  DropOverlay();
};

// The empty library: without a folder it offers "Choose folder"; with one, the way to add
// puzzles (when the page can open it) and the hint that files can be dropped.
class EmptyLibrary : public Gtk::ScrolledWindow {
 public:
  EmptyLibrary(std::function<void()> chooseFolder, std::function<void()> addPuzzles);
  void update(bool hasFolder, bool canAddPuzzles);

  Gtk::Label& body() { return *body_; }
  Gtk::Label& dropHint() { return *drop_; }
  Gtk::Button& chooseFolderButton() { return *choose_; }
  Gtk::Button& addPuzzlesButton() { return *add_; }

 private:
  Gtk::Label* body_;
  Gtk::Label* drop_;
  Gtk::Button* choose_;
  Gtk::Button* add_;
};

// The wide layout's column, at most 1200 wide and centred: a head (the suggestion card
// and the filter bar) over a body (the list card) that fills what the viewport leaves
// below the head, at least 320 high; when that does not fit, the whole column scrolls.
class WideColumn : public Gtk::ScrolledWindow {
 public:
  WideColumn(Gtk::Widget& head, Gtk::Widget& body);
  // The list card's height for a viewport and a head (the column's padding taken off).
  static int bodyHeight(int viewport, int head);

 private:
  void update();

  Gtk::Box* column_;
  Gtk::Widget& head_;
  Gtk::Widget& body_;
  sigc::connection pending_;
};

// Installs the home page's style sheet once; it follows the theme and the text scale.
void installHomeStyle();

}  // namespace quillet
