#pragma once

// The small outlined chip with the user's own stars in the library list: "You", a gold
// star and the number, in the order the language puts them. Tapping it runs its action.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>

#include <functional>
#include <vector>

namespace quillet {

class YourStarsChip : public Gtk::Button {
 public:
  // `stars` 1..5; `dense` makes the text and the inner spacing smaller.
  YourStarsChip(int stars, std::function<void()> onTap, bool dense = false);

  int stars() const { return stars_; }

 private:
  void restyle();

  int stars_;
  bool dense_;
  std::function<void()> onTap_;
  Glib::RefPtr<Gtk::CssProvider> style_;
  std::vector<Gtk::Label*> labels_;
  double textPx_ = 12.5;
};

}  // namespace quillet
