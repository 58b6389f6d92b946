#include "kit/lazy_rows.hpp"

#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <vector>

namespace quillet {

namespace {

// Rows made beyond the viewport's edges, in rows.
constexpr int kMarginRows = 3;
// The room taken for the view before the card knows where it lies.
constexpr int kFirstPage = 1200;
// The frame of the batch made before the card is in a window.
constexpr gint64 kFirstBatch = -2;

// The number of the frame being made or last made, or -1 before the widget has a clock.
gint64 frameOf(Gtk::Widget& widget) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
  return clock ? gdk_frame_clock_get_frame_counter(clock) : -1;
}

}  // namespace

LazyRows::LazyRows(std::size_t count, Maker maker, int dividerIndent)
    : count_(count), maker_(std::move(maker)), dividerIndent_(dividerIndent) {
  set_has_window(false);
}

// A batch still to come ends with the widget: GTK drops its tick callbacks.
LazyRows::~LazyRows() {
  scrolled_.disconnect();
  resized_.disconnect();
  pending_.disconnect();
  // The rows go before the card: its base class would reach them through this, gone.
  while (!rows_.empty()) drop(rows_.begin()->first);
}

Gtk::Box* LazyRows::card(LazyRows& rows) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  box->get_style_context()->add_class("quillet-card");
  box->get_style_context()->add_class("quillet-rows-card");
  box->pack_start(rows, false, false);
  return box;
}

Gtk::Widget* LazyRows::rowAt(std::size_t index) const {
  const auto it = rows_.find(index);
  return it == rows_.end() ? nullptr : it->second;
}

std::vector<std::size_t> LazyRows::madeIndexes() const {
  std::vector<std::size_t> out;
  out.reserve(rows_.size());
  for (const auto& [index, row] : rows_) out.push_back(index);
  return out;
}

Gtk::Widget* LazyRows::make(std::size_t index) {
  auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  if (index > 0) {
    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
    divider->set_margin_start(dividerIndent_);
    divider->get_style_context()->add_class("quillet-divider");
    holder->pack_start(*divider, false, false);
  }
  Gtk::Widget* row = maker_(index);
  row->set_valign(Gtk::ALIGN_START);
  holder->pack_start(*row, false, false);
  holder->show_all();
  holder->set_parent(*this);
  rows_[index] = holder;
  return holder;
}

void LazyRows::drop(std::size_t index) {
  const auto it = rows_.find(index);
  if (it == rows_.end()) return;
  Gtk::Widget* row = it->second;
  rows_.erase(it);
  // The card held the only reference: the row goes.
  row->unparent();
}

bool LazyRows::holdsFocus(Gtk::Widget& row) const {
  const auto* window = dynamic_cast<const Gtk::Window*>(get_toplevel());
  const Gtk::Widget* focus = window ? window->get_focus() : nullptr;
  return focus && (focus == &row || focus->is_ancestor(row));
}

void LazyRows::remake(std::size_t index) {
  if (!rows_.contains(index)) return;
  drop(index);
  make(index);
  queue_resize();
}

int LazyRows::measured(int width) const {
  int tallest = 0;
  for (const auto& [index, row] : rows_) {
    int minimum = 0, natural = 0;
    row->get_preferred_height_for_width(width, minimum, natural);
    tallest = std::max(tallest, minimum);
  }
  return tallest > 0 ? tallest : rowHeight_;
}

void LazyRows::firstRows() {
  if (count_ == 0 || !rows_.empty()) return;
  // Before the card is placed it lies somewhere in the view: the rows that may show in a
  // view's height from its top. A row is at least as tall as the first one at its natural
  // width (narrower, its text wraps onto more lines). The rows beyond come once the card
  // is placed, after the first frame.
  Gtk::Widget* view = scroller_ ? scroller_->get_child() : nullptr;
  const int page =
      view && view->get_allocated_height() > 1 ? view->get_allocated_height() : kFirstPage;
  int minimum = 0, natural = 0;
  make(0)->get_preferred_height(minimum, natural);
  const int height = std::max(minimum, 1);
  std::size_t end = std::min(count_, static_cast<std::size_t>(page / height + 1));
  if (rowsPerFrame_ > 0 && end > rowsPerFrame_) {
    // The first frame shows this batch; the next ones bring the rest.
    end = rowsPerFrame_;
    batchFrame_ = kFirstBatch;
    catchUp();
  }
  for (std::size_t index = 1; index < end; ++index) make(index);
  queue_resize();
}

bool LazyRows::sync() {
  // A card taken out of its window (a list built anew) makes no rows while it waits to
  // go: its maker may know other rows by now.
  if (!get_toplevel()->get_is_toplevel()) return false;
  // The rows in view [shownFirst, shownEnd), and with the margins [first, end).
  std::size_t first = 0, end = 0, shownFirst = 0, shownEnd = 0;
  if (count_ > 0) {
    const int height = std::max(1, rowHeight_);
    int top = 0, page = kFirstPage;
    Gtk::Widget* view = scroller_ ? scroller_->get_child() : nullptr;
    int x = 0, y = 0;
    if (view && get_allocated_width() > 1 && translate_coordinates(*view, 0, 0, x, y)) {
      top = -y;
      page = view->get_allocated_height();
    }
    auto index = [this](long at) {
      return static_cast<std::size_t>(std::clamp<long>(at, 0, static_cast<long>(count_)));
    };
    first = index((static_cast<long>(top) - kMarginRows * height) / height);
    end = index((static_cast<long>(top) + page + kMarginRows * height) / height + 1);
    shownFirst = std::max(first, index(top / height));
    shownEnd = std::min(end, index((static_cast<long>(top) + page) / height + 1));
  }
  bool changed = false;
  for (const std::size_t index : madeIndexes()) {
    if ((index < first || index >= end) && !holdsFocus(*rows_.at(index))) {
      drop(index);
      changed = true;
    }
  }
  // Those in view first, from the top; then those below and above it. One batch a frame
  // at most, when the rows are spread over frames: the frame that paints rows made now is
  // this one in its tick, else the next one.
  const gint64 counter = frameOf(*this);
  const gint64 frame = counter < 0 ? -1 : inTick_ ? counter : counter + 1;
  std::size_t batch = count_;
  if (rowsPerFrame_ > 0) {
    const bool had = batchFrame_ == kFirstBatch || (frame >= 0 && frame == batchFrame_);
    batch = had ? 0 : rowsPerFrame_;
  }
  std::size_t made = 0;
  missing_ = false;
  auto makeAll = [&](std::size_t from, std::size_t to) {
    for (std::size_t index = from; index < to && !missing_; ++index) {
      if (rows_.contains(index)) continue;
      if (made == batch) {
        missing_ = true;
        break;
      }
      make(index);
      ++made;
    }
  };
  makeAll(shownFirst, shownEnd);
  makeAll(shownEnd, end);
  makeAll(first, shownFirst);
  if (made > 0 && rowsPerFrame_ > 0) batchFrame_ = frame;
  if (missing_) catchUp();
  if (made > 0 && width_ > 0 && measured(width_) != rowHeight_) {
    queue_resize();
  } else if (made > 0 || changed) {
    queue_allocate();
  }
  return made > 0;
}

void LazyRows::catchUp() {
  missing_ = true;
  if (tick_) return;
  tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    // Before the frame lays out and paints: its batch shows in it. The first frame shows
    // the batch made before it alone.
    if (batchFrame_ == kFirstBatch) {
      batchFrame_ = clock->get_frame_counter();
      return true;
    }
    inTick_ = true;
    sync();
    inTick_ = false;
    if (missing_) return true;
    tick_ = 0;
    return false;
  });
}

void LazyRows::syncSoon() {
  if (pending_.connected()) return;
  // Before the next frame is drawn.
  pending_ = Glib::signal_idle().connect(
      [this] {
        sync();
        return false;
      },
      Glib::PRIORITY_HIGH_IDLE + 10);
}

void LazyRows::scrollTo(std::size_t index) {
  if (!scroller_ || index >= count_) return;
  Gtk::Widget* view = scroller_->get_child();
  auto adjustment = scroller_->get_vadjustment();
  int x = 0, y = 0;
  if (!view || !translate_coordinates(*view, 0, 0, x, y)) return;
  const double value = adjustment->get_value(), page = adjustment->get_page_size();
  const double top = value + y + topOf(index), bottom = top + rowHeight_;
  if (top < value) {
    adjustment->set_value(top);
  } else if (bottom > value + page) {
    adjustment->set_value(bottom - page);
  }
  sync();
}

void LazyRows::on_hierarchy_changed(Gtk::Widget* previous) {
  Gtk::Container::on_hierarchy_changed(previous);
  follow();
  // Placed in a window: the first rows, before the window draws the card.
  if (get_toplevel()->get_is_toplevel()) firstRows();
}

void LazyRows::follow() {
  Gtk::ScrolledWindow* scroller = nullptr;
  for (Gtk::Widget* up = get_parent(); up; up = up->get_parent()) {
    if ((scroller = dynamic_cast<Gtk::ScrolledWindow*>(up))) break;
  }
  if (scroller == scroller_) return;
  scrolled_.disconnect();
  resized_.disconnect();
  pending_.disconnect();
  scroller_ = scroller;
  if (!scroller_) return;
  auto adjustment = scroller_->get_vadjustment();
  scrolled_ = adjustment->signal_value_changed().connect([this] { sync(); });
  resized_ = adjustment->signal_changed().connect([this] { syncSoon(); });
}

Gtk::SizeRequestMode LazyRows::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void LazyRows::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  for (const auto& [index, row] : rows_) {
    int rowMinimum = 0, rowNatural = 0;
    row->get_preferred_width(rowMinimum, rowNatural);
    minimum = std::max(minimum, rowMinimum);
    natural = std::max(natural, rowNatural);
  }
}

void LazyRows::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int width = 0, unused = 0;
  get_preferred_width_vfunc(width, unused);
  get_preferred_height_for_width_vfunc(width, minimum, natural);
}

void LazyRows::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  minimum = natural = static_cast<int>(count_) * measured(width);
}

void LazyRows::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void LazyRows::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  width_ = allocation.get_width();
  rowHeight_ = std::max(1, measured(width_));
  for (const auto& [index, row] : rows_) {
    Gtk::Allocation place(allocation.get_x(), allocation.get_y() + topOf(index), width_,
                          rowHeight_);
    row->size_allocate(place);
  }
  // Where the card now lies may bring other rows into view.
  syncSoon();
}

void LazyRows::forall_vfunc(gboolean, GtkCallback callback, gpointer data) {
  // The callback may remove the row it is given.
  std::vector<Gtk::Widget*> rows;
  rows.reserve(rows_.size());
  for (const auto& [index, row] : rows_) rows.push_back(row);
  for (Gtk::Widget* row : rows) callback(row->gobj(), data);
}

void LazyRows::on_add(Gtk::Widget*) {
  // Rows come from the maker only.
  g_warning("LazyRows makes its own rows");
}

void LazyRows::on_remove(Gtk::Widget* child) {
  for (auto it = rows_.begin(); it != rows_.end(); ++it) {
    if (it->second == child) {
      rows_.erase(it);
      child->unparent();
      queue_resize();
      return;
    }
  }
}

GType LazyRows::child_type_vfunc() const {
  return G_TYPE_NONE;
}

}  // namespace quillet
