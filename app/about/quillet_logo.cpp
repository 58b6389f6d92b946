#include "about/quillet_logo.hpp"

#include "about/logo_painter.hpp"

namespace quillet {

QuilletLogo::QuilletLogo(int size) : size_(size) {
  set_name("quillet-logo");
  set_size_request(size, size);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  set_hexpand(false);
  set_vexpand(false);
}

bool QuilletLogo::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Centred in whatever the parent allotted, at its own size.
  cr->translate((get_allocated_width() - size_) / 2.0, (get_allocated_height() - size_) / 2.0);
  LogoPainter().paint(cr->cobj(), size_);
  return true;
}

}  // namespace quillet
