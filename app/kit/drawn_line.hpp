#pragma once

// One line of text drawn from a Pango layout, for a text that changes often in a place whose
// size stays (a running clock, the line under the current clue): a new text is drawn again
// and asks for a new layout of the window only when the sizes it asks for change. It is
// styled as a label and asks for the sizes a label with the same settings asks for.

#include <glibmm/extraclassinit.h>
#include <gtkmm/widget.h>
#include <pangomm/layout.h>

#include <string>

namespace quillet {

// Styles the line as the theme styles labels.
class DrawnLineClass : public Glib::ExtraClassInit {
 public:
  DrawnLineClass();
};

class DrawnLine : public DrawnLineClass, public Gtk::Widget {
 public:
  // How the line asks for its width: `whole`, its whole text (never cut); `cut`, its whole
  // text, cut with an ellipsis when given less; `narrow`, as a label that is cut with an
  // ellipsis and at most one character wide by itself (it takes the width its parent gives).
  enum class Width { whole, cut, narrow };
  explicit DrawnLine(Width width = Width::whole, float xalign = 0.5F);

  // Draws the new text (Pango markup); lays the window out again only when the sizes the
  // line asks for changed. The same markup again does nothing.
  void setMarkup(const std::string& markup);
  void setText(const std::string& text);
  // The text without its markup.
  std::string text() const;
  // OpenType features the text is set with ("tnum").
  void setFeatures(const std::string& features);
  // Whether the text as drawn at the width it has is cut.
  bool cut() const;

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_style_updated() override;
  void on_screen_changed(const Glib::RefPtr<Gdk::Screen>& previous) override;

 private:
  // The sizes the line asks for, in pixels.
  struct Request {
    int minimumWidth = 0, naturalWidth = 0, height = 0;
    bool operator==(const Request&) const = default;
  };
  const Glib::RefPtr<Pango::Layout>& ensureLayout() const;
  const Request& request() const;
  // Cuts the layout at `width` pixels (none when the line asks for its whole width).
  void fitTo(int width) const;
  void forget();

  Width width_;
  float xalign_;
  std::string markup_;
  std::string features_;
  mutable Glib::RefPtr<Pango::Layout> layout_;
  mutable Request request_;
  mutable bool requestKnown_ = false;
  mutable int character_ = -1;  // a character's width in this style, Pango units (-1: unknown)
  mutable int wholeWidth_ = 0;  // the whole line's width in Pango units, with the request
  mutable int cutAt_ = -2;      // the layout's width in Pango units (-1: whole; -2: not set)
};

}  // namespace quillet
