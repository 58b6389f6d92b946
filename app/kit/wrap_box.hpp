#pragma once

// A run of widgets laid left to right at their natural widths, wrapping onto a new line
// when the next one does not fit, with a gap between neighbours and between lines; each
// line's widgets are centred on it vertically. Unlike a flow box it keeps no columns: a
// wide widget does not make its neighbours wide. Right-to-left text mirrors the lines.

#include <gtkmm/container.h>

#include <vector>

namespace quillet {

namespace wrap_lines {

// One widget to place: the gap before it (dropped at the start of a line), its width and
// its height.
struct Piece {
  int gap = 0;
  int width = 0;
  int height = 0;
};

struct Spot {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Places `pieces` in lines `width` wide from `top`, `lineGap` between lines: one spot per
// piece, in order. Gives the bottom of the last line (`top` when there are no pieces).
int place(const std::vector<Piece>& pieces, int width, int top, int lineGap,
          std::vector<Spot>& spots);

}  // namespace wrap_lines

class WrapBox : public Gtk::Container {
 public:
  WrapBox(int spacing, int lineSpacing);
  ~WrapBox() override;

  void append(Gtk::Widget& child);
  void setSpacing(int spacing);

 protected:
  GType child_type_vfunc() const override;
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  void on_add(Gtk::Widget* child) override;
  void on_remove(Gtk::Widget* child) override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  // The shown children and where they go in a box `width` wide; gives the height used.
  int arrange(int width, std::vector<Gtk::Widget*>& shown,
              std::vector<wrap_lines::Spot>& spots) const;

  int spacing_;
  int lineSpacing_;
  std::vector<Gtk::Widget*> children_;
};

}  // namespace quillet
