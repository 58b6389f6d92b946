#pragma once

// A text of a library row, drawn from one Pango layout: the layout is made when the text
// is set and kept until the text, the style (a font, a size, the text scale, the theme)
// or the screen changes; a new width only sets where it is cut. Its height is measured
// once per style for text in the Latin blocks, so that binding a row to a new item never
// lays a text out more than once to show it.

#include <glibmm/extraclassinit.h>
#include <gtkmm/widget.h>
#include <pangomm/layout.h>

#include <optional>
#include <string>

namespace quillet::home_list {

// Whether every character of `text` lies in the Latin blocks or is general punctuation
// (the dashes, the ellipsis): what the interface font itself draws, one line of it as tall
// as any other.
bool latinOnly(const Glib::ustring& text);

// Styles the texts as the theme styles labels.
class RowTextClass : public Glib::ExtraClassInit {
 public:
  RowTextClass();
};

class RowText : public RowTextClass, public Gtk::Widget {
 public:
  // How the text asks for its width: `natural`, its whole text (cut with an ellipsis at the
  // end when given less); `whole`, its whole text, never cut; `column`, none (the column's
  // size request gives it).
  enum class Width { natural, whole, column };
  // Whether the text's layout may be one that other texts of the same style and text
  // share: for texts that recur from row to row (dates, authors, feeds, times), shaped once
  // for all the rows while they are remembered. A crossed-out text has a layout of its own.
  enum class Sharing { own, shared };
  explicit RowText(Width width = Width::natural, Sharing sharing = Sharing::own);

  // Redraws with the new text; queues a resize only when a text that asks for its width
  // is as wide as it is no longer.
  void setText(const std::string& text);
  const std::string& text() const { return text_; }
  // Crosses the text out in this colour (none: not crossed out).
  void setStrike(const std::optional<Gdk::RGBA>& color);
  // OpenType features the text is set with ("tnum").
  void setFeatures(const std::string& features);
  // Whether the text as drawn at the width it has is cut.
  bool cut() const;
  // The layout as drawn at the width the text has.
  Glib::RefPtr<Pango::Layout> layout() const;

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
  // The text's layout, made when missing; its logical extents in Pango units.
  const Glib::RefPtr<Pango::Layout>& ensureLayout() const;
  Pango::AttrList attributes() const;
  // The height of one line of Latin text and the width of an ellipsis in this style.
  void ensureMetrics() const;
  // Cuts the layout at `width` pixels (none when the text fits).
  void fitTo(int width) const;
  void forget();
  // Where the text is drawn in the widget, for its logical extents in pixels.
  Gdk::Point origin(const Pango::Rectangle& logical) const;
  // Whether the layout is one of the shared ones now.
  bool sharing() const { return sharing_ == Sharing::shared && !strike_; }
  // What a shared layout is known by: the font, the resolution and the features.
  const std::string& styleKey() const;

  Width width_;
  Sharing sharing_;
  mutable std::string styleKey_;  // empty: not worked out for this style
  // The font and resolution the layout and the metrics are for.
  std::optional<Pango::FontDescription> font_;
  double resolution_ = 0;
  std::string text_;
  std::optional<Gdk::RGBA> strike_;
  std::string features_;
  bool latin_ = true;
  mutable Glib::RefPtr<Pango::Layout> layout_;
  // The layout of its own a shared text is shaped in while it is seen for the first time.
  mutable Glib::RefPtr<Pango::Layout> own_;
  mutable Pango::Rectangle logical_;
  mutable int lineHeight_ = -1, ellipsisWidth_ = -1;  // -1: not measured for this style
};

}  // namespace quillet::home_list
