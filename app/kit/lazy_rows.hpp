#pragma once

// A card of rows separated by thin dividers that makes only the rows in view (and a few
// beyond) of however many it holds: a long list costs what a screenful costs. It lies
// inside a scrolled window and follows its scrolling; rows that scroll out are dropped,
// unless the keyboard focus is in one, and rows that scroll in are made by the maker. All
// rows take the height of the tallest row made so far at the card's width. A card may make
// its rows a few at a time, those in view first, one batch per frame, so that no frame has
// to make, lay out and paint a whole screen of rows.

#include <gtkmm/box.h>
#include <gtkmm/container.h>
#include <gtkmm/scrolledwindow.h>

#include <cstddef>
#include <functional>
#include <map>
#include <vector>

namespace quillet {

class LazyRows : public Gtk::Container {
 public:
  // Makes the row of an index (a managed widget, not yet shown).
  using Maker = std::function<Gtk::Widget*(std::size_t index)>;
  LazyRows(std::size_t count, Maker maker, int dividerIndent);
  ~LazyRows() override;

  std::size_t count() const { return count_; }
  // Makes at most `rows` rows a turn, the rest with the frames that follow (0: all at once).
  void spreadOverFrames(std::size_t rows) { rowsPerFrame_ = rows; }
  // Whether rows that may show are still to be made.
  bool behind() const { return tick_ != 0; }
  // Makes the row of `index` again, in its place, when it is made now.
  void remake(std::size_t index);
  // The row of `index` made now, or none; and how many rows are made.
  Gtk::Widget* rowAt(std::size_t index) const;
  std::size_t rowsMade() const { return rows_.size(); }
  // The indexes of the rows made now, in order.
  std::vector<std::size_t> madeIndexes() const;
  // The top of the row of `index` within the card, and the rows' height.
  int topOf(std::size_t index) const { return static_cast<int>(index) * rowHeight_; }
  int rowHeight() const { return rowHeight_; }
  // Scrolls the enclosing scrolled window as little as needed to show the row of `index`,
  // and makes it.
  void scrollTo(std::size_t index);

  // The card around `rows`: the card's colour, outline and rounded corners.
  static Gtk::Box* card(LazyRows& rows);

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void forall_vfunc(gboolean includeInternals, GtkCallback callback, gpointer data) override;
  void on_add(Gtk::Widget* child) override;
  void on_remove(Gtk::Widget* child) override;
  GType child_type_vfunc() const override;
  void on_hierarchy_changed(Gtk::Widget* previous) override;

 private:
  void follow();
  // Makes the rows that may show when the card is placed in a window, none beyond.
  void firstRows();
  // Drops the rows out of view and makes those in view (up to a frame's batch, those in
  // view first); true when any was made.
  bool sync();
  // Makes the next batch at each frame while rows are missing.
  void catchUp();
  Gtk::Widget* make(std::size_t index);
  void drop(std::size_t index);
  bool holdsFocus(Gtk::Widget& row) const;
  int measured(int width) const;
  void syncSoon();

  std::size_t count_;
  Maker maker_;
  int dividerIndent_;
  int width_ = 0;
  int rowHeight_ = 48;
  std::map<std::size_t, Gtk::Widget*> rows_;  // index → its row (with its divider)
  Gtk::ScrolledWindow* scroller_ = nullptr;
  sigc::connection scrolled_;
  sigc::connection resized_;
  sigc::connection pending_;
  std::size_t rowsPerFrame_ = 0;
  guint tick_ = 0;
  // The frame whose batch is made (kFirstBatch: the batch made before the first frame).
  gint64 batchFrame_ = -1;
  bool inTick_ = false;
  bool missing_ = false;  // the last sync left rows unmade
};

}  // namespace quillet
