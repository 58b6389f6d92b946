/*
 * Lays widgets out in wrapped lines, in two layers: place() breaks plain sizes into lines, and
 * WrapBox feeds it the sizes of its visible children. Both the height request and the allocation
 * go through arrange(), so the height asked for at a width is the height the layout then takes at
 * that width. The child list gives the order on screen, and changes to it or to the spacing queue
 * a new layout.
 */
#include "kit/wrap_box.hpp"

#include <algorithm>

namespace quillet {

namespace wrap_lines {

int place(const std::vector<Piece>& pieces, int width, int top, int lineGap,
          std::vector<Spot>& spots) {
  spots.clear();
  spots.reserve(pieces.size());
  int y = top;
  std::size_t start = 0;
  // Each round handles one line in two passes: the first finds where the line ends and how high it
  // is, the second places its pieces, since centring needs the final height.
  while (start < pieces.size()) {
    std::size_t end = start;
    int x = 0;
    int lineHeight = 0;
    while (end < pieces.size()) {
      const int gap = end == start ? 0 : pieces[end].gap;
      // The first piece of a line is taken even when it is too wide, so each round moves on and
      // the loop ends. In a width of 100 with gaps of 10, pieces of 40 and 50 fill the line
      // exactly; a third of 30 would reach 140 and starts the next.
      if (end > start && x + gap + pieces[end].width > width) break;
      x += gap + pieces[end].width;
      lineHeight = std::max(lineHeight, pieces[end].height);
      ++end;
    }
    int at = 0;
    for (std::size_t i = start; i < end; ++i) {
      if (i > start) at += pieces[i].gap;
      spots.push_back(
          {at, y + (lineHeight - pieces[i].height) / 2, pieces[i].width, pieces[i].height});
      at += pieces[i].width;
    }
    y += lineHeight;
    start = end;
    // The gap is added only when another line follows, so the result is the bottom of the last
    // line.
    if (start < pieces.size()) y += lineGap;
  }
  return y;
}

}  // namespace wrap_lines

WrapBox::WrapBox(int spacing, int lineSpacing) : spacing_(spacing), lineSpacing_(lineSpacing) {
  set_has_window(false);
  set_redraw_on_allocate(false);
}

WrapBox::~WrapBox() {
  // Managed children go with the container; unmanaged ones are let go here.
  for (Gtk::Widget* child : children_) child->unparent();
}

// on_add comes here too, so add() and append() do the same. GTK requires that the child has no
// parent yet.
void WrapBox::append(Gtk::Widget& child) {
  children_.push_back(&child);
  child.set_parent(*this);
  queue_resize();
}

void WrapBox::setSpacing(int spacing) {
  if (spacing == spacing_) return;
  spacing_ = spacing;
  queue_resize();
}

GType WrapBox::child_type_vfunc() const {
  return Gtk::Widget::get_type();
}

void WrapBox::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  // A callback may remove the child it is given: walk a copy.
  const std::vector<Gtk::Widget*> children = children_;
  for (Gtk::Widget* child : children) callback(child->gobj(), data);
}

void WrapBox::on_add(Gtk::Widget* child) {
  append(*child);
}

void WrapBox::on_remove(Gtk::Widget* child) {
  const auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  // Read before unparent(), which may drop the last reference to the child.
  const bool visible = child->get_visible();
  children_.erase(it);
  child->unparent();
  if (visible) queue_resize();
}

Gtk::SizeRequestMode WrapBox::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

// At least the widest child; at best every child on one line.
void WrapBox::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = 0;
  natural = 0;
  bool first = true;
  for (Gtk::Widget* child : children_) {
    if (!child->get_visible()) continue;
    int min = 0;
    int nat = 0;
    child->get_preferred_width(min, nat);
    minimum = std::max(minimum, min);
    // Hidden children were skipped above and bring no gap: two shown ones of 40 and 50 with a
    // spacing of 10 give 100.
    natural += (first ? 0 : spacing_) + nat;
    first = false;
  }
}

void WrapBox::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int minWidth = 0;
  int natWidth = 0;
  get_preferred_width_vfunc(minWidth, natWidth);
  // Asked without a width, the box answers for its natural width, where all shown children fit on
  // one line.
  get_preferred_height_for_width_vfunc(natWidth, minimum, natural);
}

void WrapBox::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  std::vector<Gtk::Widget*> shown;
  std::vector<wrap_lines::Spot> spots;
  minimum = natural = arrange(width, shown, spots);
}

void WrapBox::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

int WrapBox::arrange(int width, std::vector<Gtk::Widget*>& shown,
                     std::vector<wrap_lines::Spot>& spots) const {
  std::vector<wrap_lines::Piece> pieces;
  for (Gtk::Widget* child : children_) {
    if (!child->get_visible()) continue;
    int min = 0;
    int nat = 0;
    child->get_preferred_width(min, nat);
    // A child wider than the box gets the box's width, or its own minimum when that is
    // wider still.
    const int w = std::min(nat, std::max(width, min));
    int minH = 0;
    int natH = 0;
    child->get_preferred_height_for_width(w, minH, natH);
    // `shown` and `pieces` grow together, so spots[i] belongs to shown[i]; on_size_allocate relies
    // on this.
    shown.push_back(child);
    pieces.push_back({spacing_, w, natH});
  }
  return wrap_lines::place(pieces, width, 0, lineSpacing_, spots);
}

void WrapBox::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  std::vector<Gtk::Widget*> shown;
  std::vector<wrap_lines::Spot> spots;
  arrange(allocation.get_width(), shown, spots);
  const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const wrap_lines::Spot& s = spots[i];
    // Mirrored in a box 200 wide, a spot at 0 that is 60 wide moves to 140.
    const int x = rtl ? allocation.get_width() - s.x - s.width : s.x;
    // The box has no window, so children are placed in the parent window's coordinates and the
    // box's own corner is added.
    Gtk::Allocation at(allocation.get_x() + x, allocation.get_y() + s.y, std::max(s.width, 1),
                       std::max(s.height, 1));
    shown[i]->size_allocate(at);
  }
}

}  // namespace quillet
