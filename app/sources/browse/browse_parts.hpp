#pragma once

// Pieces the browse page, the dated list and the dated calendar share: their style sheet,
// the ends of their rows (spinner, "In library", the Get button), a column centred and
// capped in width, and the two-segment switch.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::browse_parts {

// Installs the screens' style sheet (again after every theme change).
void installBrowseStyle();

// A 24-pixel spinner in a 48-wide box.
Gtk::Widget* busyEnd();
// A check-circle icon and "In library".
Gtk::Widget* inLibraryEnd();
// A text in the secondary style at 14.
Gtk::Label* endNote(const std::string& text);
// A tonal button with a glyph and a label.
Gtk::Button* tonalButton(std::string_view icon, const std::string& label);
// An outlined button with a glyph and a label.
Gtk::Button* outlinedButton(std::string_view icon, const std::string& label);
// A text button with an optional glyph.
Gtk::Button* textButton(std::string_view icon, const std::string& label);

// Side padding by the width the content has: 24 from 600 on, else 16.
inline int gutter(int width) {
  return width >= 600 ? 24 : 16;
}

// A vertical box whose children stay within `maxWidth` plus the side padding that
// `padding` gives for the width it has, centred. It narrows its own allocation to the
// column during layout, so the cap holds in the same pass (no margins set afterwards).
class CappedColumn : public Gtk::Box {
 public:
  CappedColumn(int maxWidth, std::function<int(int width)> padding);
  // The whole width on offer at the last allocation, padding included.
  int width() const { return width_; }
  // The left offset and the width of the column within `width` on offer.
  std::pair<int, int> column(int width) const;

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  int maxWidth_;
  std::function<int(int)> padding_;
  int width_ = 0;
};

// A row of linked toggle buttons of which one is chosen; `chosen` runs (from the loop,
// after the click) with the index of a newly chosen segment.
struct Segment {
  std::string name;  // widget name
  std::string icon;
  std::string label;
};
// Runs `action` from the loop after the click or toggle that asked for it, unless `owner`
// has gone: out of the handler, whose widget the action may rebuild, but before the next
// frame, so that a spinner's frames on a busy machine never hold up what was asked for.
void afterClick(Gtk::Widget& owner, std::function<void()> action);

Gtk::Box* segmentSwitch(const std::string& name, const std::vector<Segment>& segments, int selected,
                        std::function<void(int)> chosen);

}  // namespace quillet::browse_parts
