/*
 * Supplies the chips, tinted glyphs and popup menus that the filter widgets are put together from.
 * Chips hold no filter state: the owner connects to their buttons and sets their text and style
 * classes. Glyphs are pixbufs painted in a theme colour, so each ThemedGlyph listens for theme
 * changes and paints itself again. A ChoiceMenu keeps one popover and gives it new contents on
 * each open(), running the chosen item's callback after closing.
 */
#include "home/filters/filter_chips.hpp"

#include <atkmm/object.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>

#include "kit/ui_kit.hpp"
#include "theme/ui_theme.hpp"

namespace quillet::home_filters {

namespace {

// The rating stars' opaque amber.
constexpr double kAmber[] = {245 / 255.0, 165 / 255.0, 36 / 255.0};
// The one size for chip glyphs, menu checks and stars, which keeps them in line with each other.
constexpr int kGlyph = 18;

void addClass(Gtk::Widget& w, const char* name) {
  w.get_style_context()->add_class(name);
}

void setClass(Gtk::Widget& w, const char* name, bool on) {
  auto style = w.get_style_context();
  if (on) {
    style->add_class(name);
  } else {
    style->remove_class(name);
  }
}

}  // namespace

CappedLabel::CappedLabel(std::optional<int> cap) : cap_(cap) {
  set_single_line_mode(true);
  set_ellipsize(Pango::ELLIPSIZE_END);
  set_xalign(0);
}

void CappedLabel::get_preferred_width_vfunc(int& minimum, int& natural) const {
  // The minimum is the ellipsized text's: a chip narrower than its line may shrink.
  Gtk::Label::get_preferred_width_vfunc(minimum, natural);
  // With a cap of 160, a label reporting 30 and 220 ends up with 30 and 160. With a cap of 20 both
  // become 20, because GTK needs the minimum to be no larger than the natural width.
  if (cap_) natural = std::min(natural, *cap_);
  minimum = std::min(minimum, natural);
}

Gdk::RGBA toneColor(GlyphTone tone) {
  switch (tone) {
    case GlyphTone::primary:
      return themeColors().primary;
    case GlyphTone::amber: {
      Gdk::RGBA amber;
      amber.set_rgba(kAmber[0], kAmber[1], kAmber[2], 1);
      return amber;
    }
    case GlyphTone::onSurfaceVariant:
      return themeColors().onSurfaceVariant;
  }
  // Reached only by a value outside the enum; the switch covers every named tone.
  return themeColors().primary;
}

ThemedGlyph::ThemedGlyph(std::string_view icon, int size, GlyphTone tone)
    : icon_(icon), size_(size), tone_(tone) {
  set_size_request(size, size);
  paint();
  // The lambda holds a bare `this`, so the destructor has to disconnect it before the glyph goes
  // away.
  themed_ = signal_theme_changed().connect([this] { paint(); });
}

ThemedGlyph::~ThemedGlyph() {
  themed_.disconnect();
}

void ThemedGlyph::setIcon(std::string_view icon) {
  if (icon_ == icon) return;
  icon_ = icon;
  paint();
}

void ThemedGlyph::paint() {
  // When no pixbuf can be had the image is cleared, so the previous icon or colour does not
  // linger.
  if (auto pixbuf = glyphPixbuf(icon_, size_, toneColor(tone_))) {
    set(pixbuf);
  } else {
    clear();
  }
}

HomeChip::HomeChip(std::string_view icon, GlyphTone tone, std::optional<int> labelCap, bool toggle)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0),
      button_(toggle ? Gtk::make_managed<Gtk::ToggleButton>() : Gtk::make_managed<Gtk::Button>()),
      inner_(Gtk::ORIENTATION_HORIZONTAL, 8),
      glyph_(icon, kGlyph, tone),
      label_(labelCap),
      deleteGlyph_("close", kGlyph, GlyphTone::onSurfaceVariant) {
  addClass(*this, "home-chip");
  set_valign(Gtk::ALIGN_CENTER);
  addClass(*button_, "home-chip-button");
  button_->set_relief(Gtk::RELIEF_NONE);
  addClass(label_, "home-chip-label");
  inner_.pack_start(glyph_, false, false);
  inner_.pack_start(label_, true, true);
  button_->add(inner_);
  pack_start(*button_, true, true);
  addClass(delete_, "home-chip-delete");
  delete_.set_relief(Gtk::RELIEF_NONE);
  delete_.add(deleteGlyph_);
  pack_start(delete_, false, false);
  show_all();
  // After show_all(), so the glyph inside is already shown and setDeletable() only has to switch
  // the button. The flag keeps a show_all() from the page from revealing it.
  delete_.set_no_show_all(true);
  delete_.hide();
}

void HomeChip::setText(const std::string& text) {
  // Setting an equal text is skipped, as the owner calls this on every refresh.
  if (label_.get_text() != text) label_.set_text(text);
}

void HomeChip::setFiltered(bool on) {
  setClass(*this, "filtered", on);
}

void HomeChip::setSelected(bool on) {
  setClass(*this, "selected", on);
}

void HomeChip::setDeletable(bool on) {
  delete_.set_visible(on);
}

// The widget a popover points to owns it: the popover goes with that widget.
ChoiceMenu::ChoiceMenu(Gtk::Widget& under) : popover_(Gtk::make_managed<Gtk::Popover>(under)) {
  popover_->set_position(Gtk::POS_BOTTOM);
  addClass(*popover_, "home-filter-menu");
}

void ChoiceMenu::open(const std::vector<Item>& items) {
  if (Gtk::Widget* old = popover_->get_child()) dropChild(*popover_, *old);
  // These are plain pointers to buttons of the old contents, so the list is emptied together with
  // them.
  buttons_.clear();
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The menu is as tall as its contents up to 480 pixels and scrolls beyond that: 300 pixels of
  // items give a 300 pixel menu, 900 give 480 and a scrollbar.
  scroller->set_propagate_natural_height(true);
  scroller->set_max_content_height(480);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_top(4);
  column->set_margin_bottom(4);
  for (const Item& item : items) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_relief(Gtk::RELIEF_NONE);
    addClass(*button, "home-menu-item");
    if (!item.name.empty()) button->set_name(item.name);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    if (item.choose) {
      // The current choice is marked with a check; the others keep its room.
      auto* mark = Gtk::make_managed<ThemedGlyph>("check", kGlyph, GlyphTone::primary);
      mark->set_opacity(item.current ? 1 : 0);
      mark->set_margin_end(12);
      row->pack_start(*mark, false, false);
      for (int i = 0; i < item.stars; ++i) {
        row->pack_start(*Gtk::make_managed<ThemedGlyph>("star-fill", kGlyph, GlyphTone::amber),
                        false, false);
      }
      if (item.current) addClass(*button, "current");
      // `choose` is copied into the handler because `items` belongs to the caller and may be gone
      // by the time of the click. The menu closes first, so the action and any rebuild it causes
      // start with the menu on its way out.
      button->signal_clicked().connect([this, choose = item.choose] {
        close();
        choose();
      });
    } else {
      addClass(*button, "home-menu-note");
      button->set_sensitive(false);
    }
    if (!item.text.empty()) {
      auto* label = Gtk::make_managed<Gtk::Label>(item.text);
      label->set_xalign(0);
      row->pack_start(*label, true, true);
    }
    button->add(*row);
    if (item.accessibleName) {
      if (auto accessible = button->get_accessible()) accessible->set_name(*item.accessibleName);
    }
    column->pack_start(*button, false, false);
    // One button per item, notes included, so that an index means the same in `items` and
    // `buttons_`; the focus loop below relies on it.
    buttons_.push_back(button);
  }
  scroller->add(*column);
  scroller->show_all();
  popover_->add(*scroller);
  popover_->popup();
  // The current choice takes the keyboard focus, as a menu's would.
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Runs after popup(), so that opening the popover does not take the focus away again. If no
    // item is current, the focus stays where popup() left it.
    if (items[i].current) buttons_[i]->grab_focus();
  }
}

void ChoiceMenu::close() {
  popover_->popdown();
}

bool ChoiceMenu::shown() const {
  // The popover may close with an animation, so this can still be true for a moment after close().
  return popover_->get_visible();
}

}  // namespace quillet::home_filters
