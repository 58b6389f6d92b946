#pragma once

// The application's mark at `size` by `size` pixels, never larger, wherever it is placed.

#include <gtkmm/drawingarea.h>

namespace quillet {

class QuilletLogo : public Gtk::DrawingArea {
 public:
  explicit QuilletLogo(int size);
  int size() const { return size_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  int size_;
};

}  // namespace quillet
