#pragma once

// Display tests of narrow windows and enlarged text: every shown text of a screen has the
// width its longest word needs (a wrapping label narrower than that breaks inside words,
// one letter a line at worst), and stands inside the screen.

#include <gtest/gtest.h>
#include <gtkmm/container.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quillet::test {

// The width of the widest word of a label's text as the label draws it. A word with soft
// hyphens (U+00AD, a long compound's break points) may break there: each of its parts,
// with the hyphen drawn at a break, is a word of its own.
inline int widestWord(Gtk::Label& label) {
  const std::string text = label.get_text();
  const std::string softHyphen = "\u00AD";
  int widest = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(" \n", start);
    if (end == std::string::npos) end = text.size();
    const std::size_t hyphen = text.find(softHyphen, start);
    std::string word = text.substr(start, end - start);
    if (hyphen < end) {
      word = text.substr(start, hyphen - start) + "-";
      end = hyphen + softHyphen.size() - 1;
    }
    if (!word.empty()) {
      auto layout = label.create_pango_layout(word);
      Pango::AttrList attributes = label.get_attributes();
      layout->set_attributes(attributes);
      int width = 0, height = 0;
      layout->get_pixel_size(width, height);
      widest = std::max(widest, width);
    }
    start = end + 1;
  }
  return widest;
}

// The shown labels under `root` that wrap or must stand whole (ellipsized ones may be
// narrower by design).
inline void shownLabels(Gtk::Widget& root, std::vector<Gtk::Label*>& out) {
  if (!root.get_visible() || !root.get_child_visible()) return;
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) {
    if (label->get_ellipsize() == Pango::ELLIPSIZE_NONE && !label->get_text().empty()) {
      out.push_back(label);
    }
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) shownLabels(*child, out);
  }
}

// Whether every shown label under `root` has been laid out (a label shown a moment ago may
// not have its place yet on a loaded machine): wait for this before measuring.
inline bool labelsLaidOut(Gtk::Widget& root) {
  std::vector<Gtk::Label*> labels;
  shownLabels(root, labels);
  for (Gtk::Label* label : labels) {
    if (label->get_allocated_width() <= 1) return false;
  }
  return true;
}

// Every shown label under `root` is at least as wide as its widest word and lies across
// the width of `frame` (the window or dialog that holds it).
inline void expectTextsFit(Gtk::Widget& root, Gtk::Widget& frame) {
  std::vector<Gtk::Label*> labels;
  shownLabels(root, labels);
  EXPECT_FALSE(labels.empty());
  for (Gtk::Label* label : labels) {
    SCOPED_TRACE(label->get_text());
    EXPECT_GE(label->get_allocated_width(), widestWord(*label));
    int x = 0, y = 0;
    ASSERT_TRUE(label->translate_coordinates(frame, 0, 0, x, y));
    EXPECT_GE(x, 0);
    EXPECT_LE(x + label->get_allocated_width(), frame.get_allocated_width());
  }
}

// A dialog over a window of the smallest supported size (400 by 800) fits inside it: it
// neither widens the screen nor reaches past its bottom.
inline void expectFitsSmallestWindow(Gtk::Window& dialog) {
  EXPECT_LE(dialog.get_allocated_width(), 400);
  EXPECT_LE(dialog.get_allocated_height(), 800);
}

// The first scrolled window under `root` that is shown, if any.
inline Gtk::ScrolledWindow* firstScroller(Gtk::Widget& root) {
  if (!root.get_visible()) return nullptr;
  if (auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(&root)) return scroller;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (auto* found = firstScroller(*child)) return found;
    }
  }
  return nullptr;
}

// A scrolled part is no higher than what it holds needs at the width it has: no empty
// band below its content.
inline void expectNoEmptyBand(Gtk::ScrolledWindow& scroller) {
  Gtk::Widget* child = scroller.get_child();
  ASSERT_NE(child, nullptr);
  if (auto* viewport = dynamic_cast<Gtk::Bin*>(child); viewport && viewport->get_child()) {
    child = viewport->get_child();
  }
  int minimum = 0, natural = 0;
  child->get_preferred_height_for_width(child->get_allocated_width(), minimum, natural);
  EXPECT_GT(natural, 0);
  EXPECT_LE(scroller.get_allocated_height(), natural + 2);
}

}  // namespace quillet::test
