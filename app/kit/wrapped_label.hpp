#pragma once

// A dialog's body text: a left-aligned label that wraps at `width` pixels, inside words
// only when a word alone is wider than that, and never asks for more width than `width`.

#include <gtkmm/label.h>

#include <string>

namespace quillet {

// Managed; `styleClass`, when given, is added to the label's style classes.
Gtk::Label* wrappedLabel(const std::string& text, int width, const char* styleClass = nullptr);

}  // namespace quillet
