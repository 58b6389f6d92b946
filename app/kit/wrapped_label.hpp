#pragma once

// A dialog's body text: a left-aligned label that wraps at `width` pixels, inside words
// only when a word alone is wider than that, and never asks for more width than `width`;
// and the column such texts stand in.

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

namespace quillet {

// Managed; `styleClass`, when given, is added to the label's style classes.
Gtk::Label* wrappedLabel(const std::string& text, int width, const char* styleClass = nullptr);

// A vertical box always `width` wide, and as high as its wrapped texts are at that width: a
// scroller (or a window) asks for the height without a width, which wrapped labels would
// otherwise answer for a width of one character, leaving an empty band under them.
class WidthColumn : public Gtk::Box {
 public:
  explicit WidthColumn(int width, int spacing = 0);

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;

 private:
  int width_;
};

}  // namespace quillet
