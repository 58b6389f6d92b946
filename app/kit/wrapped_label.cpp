/*
 * Fixes wrapped text to a given width: the label wraps there, and the column answers height
 * requests for that same width.
 */
#include "kit/wrapped_label.hpp"

namespace quillet {

Gtk::Label* wrappedLabel(const std::string& text, int width, const char* styleClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_xalign(0);
  // Keeps the label's natural width tiny, so that the size request below decides the width.
  label->set_max_width_chars(1);
  label->set_size_request(width, -1);
  if (styleClass) label->get_style_context()->add_class(styleClass);
  return label;
}

WidthColumn::WidthColumn(int width, int spacing)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, spacing), width_(width) {
  set_size_request(width, -1);
}

Gtk::SizeRequestMode WidthColumn::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void WidthColumn::get_preferred_height_vfunc(int& minimum, int& natural) const {
  // Skips the usual height request, which knows no width, and asks Gtk::Box for the height at
  // width_.
  Gtk::Box::get_preferred_height_for_width_vfunc(width_, minimum, natural);
}

}  // namespace quillet
