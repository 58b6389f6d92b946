/*
 * Lays out a head widget and a run of controls in a GTK container, either all on one line or with
 * the controls wrapped under the head. Width requests are answered by adding up the children,
 * while height requests and the final allocation both go through arrange, so the height asked for
 * matches the places given at the same width. arrange records places only when it is handed a list
 * for them, which lets the same code serve as a measuring pass. Hidden children are left out of
 * the sums and get no place.
 */
#include "home/filters/filter_layout.hpp"

#include <algorithm>

#include "kit/wrap_box.hpp"

namespace quillet::home_filters {

FilterLayout::FilterLayout(OneLine oneLine) : decide_(std::move(oneLine)) {
  // Without a window of its own the container places its children in the coordinates of the
  // parent's window, which is why on_size_allocate adds the allocation's origin.
  set_has_window(false);
  set_redraw_on_allocate(false);
}

FilterLayout::~FilterLayout() {
  // Managed children go with the container; unmanaged ones are let go here.
  if (head_) head_->unparent();
  // unparent is called on the widget itself and does not pass through on_remove, so controls_
  // keeps its length while this loop walks it.
  for (const Control& c : controls_) c.widget->unparent();
}

void FilterLayout::setHead(Gtk::Widget& head) {
  head_ = &head;
  head.set_parent(*this);
  queue_resize();
}

void FilterLayout::addControl(Gtk::Widget& control, int gapBefore) {
  controls_.push_back({&control, gapBefore});
  control.set_parent(*this);
  queue_resize();
}

GType FilterLayout::child_type_vfunc() const {
  return Gtk::Widget::get_type();
}

void FilterLayout::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  // A callback may remove the child it is given: walk a copy.
  std::vector<Gtk::Widget*> children;
  if (head_) children.push_back(head_);
  for (const Control& c : controls_) children.push_back(c.widget);
  for (Gtk::Widget* child : children) callback(child->gobj(), data);
}

void FilterLayout::on_add(Gtk::Widget* child) {
  addControl(*child, 0);
}

void FilterLayout::on_remove(Gtk::Widget* child) {
  // Read before unparent, which can drop the last reference: child is not touched after that call.
  const bool visible = child->get_visible();
  if (child == head_) {
    head_ = nullptr;
  } else {
    const auto it = std::find_if(controls_.begin(), controls_.end(),
                                 [child](const Control& c) { return c.widget == child; });
    if (it == controls_.end()) return;
    controls_.erase(it);
  }
  child->unparent();
  if (visible) queue_resize();
}

Gtk::SizeRequestMode FilterLayout::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void FilterLayout::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = 0;
  natural = 0;
  if (head_ && head_->get_visible()) {
    int min = 0;
    int nat = 0;
    head_->get_preferred_width(min, nat);
    minimum = min;
    natural = nat;
  }
  int row = 0;
  bool first = true;
  for (const Control& c : controls_) {
    if (!c.widget->get_visible()) continue;
    int min = 0;
    int nat = 0;
    c.widget->get_preferred_width(min, nat);
    // The minimum is the widest single child, not a sum, since wrapping can give each control a
    // line to itself.
    minimum = std::max(minimum, min);
    row += (first ? 0 : c.gap) + nat;
    first = false;
  }
  // The gap counts only with something on both sides: a head of 200 and controls of 188 give 400,
  // the controls alone 188.
  if (row > 0) natural += (natural > 0 ? headGap : 0) + row;
}

void FilterLayout::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int minWidth = 0;
  int natWidth = 0;
  get_preferred_width_vfunc(minWidth, natWidth);
  get_preferred_height_for_width_vfunc(natWidth, minimum, natural);
}

void FilterLayout::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                        int& natural) const {
  minimum = natural = arrange(width, nullptr, nullptr);
}

void FilterLayout::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

bool FilterLayout::wantsOneLine(int width) const {
  return decide_ && decide_(width);
}

int FilterLayout::arrange(int width, std::vector<Placed>* placed, bool* single) const {
  struct Item {
    Gtk::Widget* widget;
    int gap, width, height;
  };
  std::vector<Item> items;
  for (const Control& c : controls_) {
    if (!c.widget->get_visible()) continue;
    int min = 0;
    int nat = 0;
    c.widget->get_preferred_width(min, nat);
    // A control gets its natural width unless the container is narrower, but not less than its
    // minimum: with natural 200 and minimum 80, a width of 150 gives 150 and a width of 50 gives
    // 80.
    const int w = std::min(nat, std::max(width, min));
    int minH = 0;
    int natH = 0;
    c.widget->get_preferred_height_for_width(w, minH, natH);
    items.push_back({c.widget, c.gap, w, natH});
  }
  const bool hasHead = head_ && head_->get_visible();
  // decide_ is asked only when a shown head and a shown control are there to share the line.
  const bool one = hasHead && !items.empty() && wantsOneLine(width);
  if (single) *single = one;

  auto put = [&](Gtk::Widget* w, int x, int y, int wd, int ht) {
    if (!placed) return;
    Gtk::Allocation at(x, y, std::max(wd, 1), std::max(ht, 1));
    placed->push_back({w, at});
  };

  if (one) {
    int row = 0;
    int rowHeight = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      row += (i == 0 ? 0 : items[i].gap) + items[i].width;
      rowHeight = std::max(rowHeight, items[i].height);
    }
    int headMin = 0;
    int headNat = 0;
    head_->get_preferred_width(headMin, headNat);
    // The head takes what is left: in a width of 600, controls of 100 and 80 with a gap of 8 make
    // a row of 188, so the head gets 400 and the controls start at 412 and 520. A larger head
    // minimum wins, and the row then runs past the width.
    const int headWidth = std::max(headMin, width - headGap - row);
    int headH = 0;
    int headNatH = 0;
    head_->get_preferred_height_for_width(headWidth, headH, headNatH);
    const int height = std::max(headNatH, rowHeight);
    put(head_, 0, (height - headNatH) / 2, headWidth, headNatH);
    int x = headWidth + headGap;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) x += items[i].gap;
      put(items[i].widget, x, (height - items[i].height) / 2, items[i].width, items[i].height);
      x += items[i].width;
    }
    return height;
  }

  int y = 0;
  if (hasHead) {
    int headH = 0;
    int headNatH = 0;
    head_->get_preferred_height_for_width(width, headH, headNatH);
    put(head_, 0, 0, width, headNatH);
    y = headNatH;
    if (!items.empty()) y += lineGap;
  }
  // Lines of controls: as many as fit in the width, each line centred vertically.
  std::vector<wrap_lines::Piece> pieces;
  pieces.reserve(items.size());
  for (const Item& item : items) pieces.push_back({item.gap, item.width, item.height});
  std::vector<wrap_lines::Spot> spots;
  // The result is taken as the bottom of the last line. Spots are read by the index of their item,
  // so pieces must keep the order of items.
  y = wrap_lines::place(pieces, width, y, lineGap, spots);
  for (std::size_t i = 0; i < items.size(); ++i) {
    put(items[i].widget, spots[i].x, spots[i].y, spots[i].width, spots[i].height);
  }
  return y;
}

void FilterLayout::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  std::vector<Placed> placed;
  bool single = false;
  arrange(allocation.get_width(), &placed, &single);
  // Set only here and not by the height requests, so trying out other widths does not change what
  // oneLine reports.
  oneLine_ = single;
  for (Placed& p : placed) {
    Gtk::Allocation at(allocation.get_x() + p.at.get_x(), allocation.get_y() + p.at.get_y(),
                       p.at.get_width(), p.at.get_height());
    p.widget->size_allocate(at);
  }
}

}  // namespace quillet::home_filters
