#pragma once

// The clue-marker views: the glyph of one marker (MarkerIcon), the row of marks a clue
// carries (MarkerRow), and the picker that offers the eight markers (showMarkerPicker).

#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/grid.h>
#include <gtkmm/window.h>

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "game/grid/markers.hpp"
#include "game/model/clue_marker.hpp"

namespace quillet {

// The glyph of a marker over the whole of a size × size square. Its accessible name is
// the marker's label.
class MarkerIcon : public Gtk::DrawingArea {
 public:
  MarkerIcon(ClueMarker marker, int size);
  ClueMarker marker() const { return marker_; }
  // Repaints only when the marker changes.
  void setMarker(ClueMarker marker);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  ClueMarker marker_;
  int size_;
};

// The marks on a clue, each its glyph with the setter's initial in a tag, wrapping onto
// further lines. Taps reach `onTap` when one is given.
class MarkerRow : public Gtk::FlowBox {
 public:
  using OnTap = std::function<void(const MarkerMark&)>;
  MarkerRow(std::vector<MarkerMark> marks, int size, OnTap onTap = {});
  const std::vector<MarkerMark>& marks() const { return marks_; }
  // The badge of the mark at `index` (for tests and focus).
  Gtk::Widget& badge(std::size_t index) const { return *badges_.at(index); }

 protected:
  // Wide enough for every badge on one line; narrower, the badges wrap.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  std::vector<MarkerMark> marks_;
  std::vector<Gtk::Widget*> badges_;
};

// One chip of the picker: a 48 × 48 tap target holding the marker's glyph, ringed when
// the player already has that marker on the clue.
class MarkerChip : public Gtk::EventBox {
 public:
  MarkerChip(ClueMarker marker, bool selected, std::function<void()> onTap);
  ClueMarker marker() const { return marker_; }
  bool selected() const { return selected_; }
  void activate() { onTap_(); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  ClueMarker marker_;
  bool selected_;
  std::function<void()> onTap_;
};

// The picker's floating panel over its window. It closes on a chip (with its marker),
// on a click anywhere outside the panel, on Escape or Back (with nothing); `done` runs
// once with the result, and the picker then goes away by itself.
class MarkerPicker : public Gtk::Window {
 public:
  using Done = std::function<void(std::optional<ClueMarker>)>;
  MarkerPicker(Gtk::Window& parent, const MarkerRect& anchor, std::set<ClueMarker> current,
               Done done);
  ~MarkerPicker() override;

  const MarkerPanel& panel() const { return panel_; }
  MarkerChip& chip(ClueMarker marker) const { return *chips_.at(static_cast<int>(marker)); }
  // Closes with `result`, as a chip or the barrier does.
  void finish(std::optional<ClueMarker> result);
  bool finished() const { return !done_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_button_press_event(GdkEventButton* event) override;
  void on_map() override;
  void on_unmap() override;

 private:
  void grab();
  void ungrab();
  void fade(bool in);

  MarkerPanel panel_;
  std::vector<MarkerChip*> chips_;
  Done done_;
  bool grabbed_ = false;
  guint tick_ = 0;
};

// Opens the picker over `parent` for a clue whose box in the window is `anchor` (the empty
// rectangle at the origin when there is none). `current` holds the markers the player
// already has on the clue; they are shown as set. The picker owns itself; the returned
// reference lives until `done` has run.
MarkerPicker& showMarkerPicker(Gtk::Window& parent, const MarkerRect& anchor,
                               std::set<ClueMarker> current, MarkerPicker::Done done);

}  // namespace quillet
