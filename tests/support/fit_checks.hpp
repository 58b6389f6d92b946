#pragma once

// Display tests of narrow windows and enlarged text: every shown text of a screen has the
// width its longest word needs (a wrapping label narrower than that breaks inside words,
// one letter a line at worst), and stands inside the screen.

#include <gtest/gtest.h>
#include <gtkmm/container.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quillet::test {

// The width of the widest word of a label's text as the label draws it.
inline int widestWord(Gtk::Label& label) {
  const std::string text = label.get_text();
  int widest = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(" \n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      auto layout = label.create_pango_layout(text.substr(start, end - start));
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

}  // namespace quillet::test
