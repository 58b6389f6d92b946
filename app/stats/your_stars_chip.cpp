/*
 * Builds an outlined button that shows a star count as a translated phrase with a star icon inside
 * it, then colours it from the current theme. The constructor creates the CSS provider and the
 * labels first, because restyle writes to both; it then runs restyle once and connects it to the
 * theme signal. The text size is fixed at construction, so a later change of text scale does not
 * reach an existing chip.
 */
#include "stats/your_stars_chip.hpp"

#include <atkmm/object.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/attrlist.h>

#include <algorithm>
#include <cmath>

#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "theme/text_scaling.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

constexpr Argb kGold = 0xFFF5A524;

}  // namespace

YourStarsChip::YourStarsChip(int stars, std::function<void()> onTap, bool dense)
    : stars_(std::clamp(stars, 1, 5)), dense_(dense), onTap_(std::move(onTap)) {
  set_name("your-stars-chip");
  set_relief(Gtk::RELIEF_NONE);
  set_focus_on_click(false);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
  get_style_context()->add_class("quillet-your-stars");
  style_ = Gtk::CssProvider::create();
  get_style_context()->add_provider(style_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);

  const AppLocalizations& m = L10n::current();
  const double textPx = TextScaling::app(platformTextScale(), dense_ ? 11.5 : 12.5);
  textPx_ = textPx;

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  const std::string text = m.libraryYourStarsChip(l10nSlot(0), stars_);
  // The translation decides where the star stands: an element span becomes the icon and any other
  // span a label, so text on both sides of the star takes two labels.
  for (const L10nSpan& span : l10nSpans(text, 1)) {
    if (span.kind == L10nSpan::Kind::element) {
      // The icon is 2 px larger than the text, rounded: 12.5 gives 14.5 and so 15, the dense 11.5
      // gives 14.
      auto* star = glyph("star-fill", static_cast<int>(std::lround(textPx + 2)), rgba(kGold));
      star->set_name("your-stars-icon");
      star->set_valign(Gtk::ALIGN_CENTER);
      row->pack_start(*star, false, false);
    } else {
      auto* label = Gtk::make_managed<Gtk::Label>(span.text);
      labels_.push_back(label);
      label->set_valign(Gtk::ALIGN_CENTER);
      row->pack_start(*label, false, false);
    }
  }
  add(*row);
  show_all();

  set_tooltip_text(m.libraryYourStarsTooltip(stars_));
  if (auto accessible = get_accessible()) accessible->set_name(m.libraryYourStarsSemantics(stars_));
  signal_clicked().connect([this] {
    // Calling an empty std::function would throw, so a chip without an action ignores the click.
    if (onTap_) onTap_();
  });
  restyle();
  signal_theme_changed().connect(sigc::mem_fun(*this, &YourStarsChip::restyle));
}

void YourStarsChip::restyle() {
  const ThemeColors& theme = themeColors();
  const char* padding = dense_ ? "1px 6px" : "2px 8px";
  style_->load_from_data(".quillet-your-stars { border: 1px solid " + hexOf(theme.outline) +
                         "; border-radius: 12px; padding: " + padding +
                         "; min-height: 0; min-width: 0; background: none; box-shadow: none; }");
  // A provider of this button's own does not reach its labels: their look is their own.
  const Gdk::RGBA& ink = theme.onSurfaceVariant;
  // Pango takes 16-bit channels while Gdk gives 0 to 1: 0.5 becomes 32768.
  const auto channel = [](double v) { return static_cast<guint16>(std::lround(v * 65535)); };
  for (Gtk::Label* label : labels_) {
    Pango::AttrList attributes;
    // An absolute size is in pixels times PANGO_SCALE, so 12.5 gives 12800, and the font DPI does
    // not scale it again.
    auto size = Pango::Attribute::create_attr_size_absolute(
        static_cast<int>(std::lround(textPx_ * PANGO_SCALE)));
    attributes.insert(size);
    auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
    attributes.insert(weight);
    auto color = Pango::Attribute::create_attr_foreground(
        channel(ink.get_red()), channel(ink.get_green()), channel(ink.get_blue()));
    attributes.insert(color);
    label->set_attributes(attributes);
  }
}

}  // namespace quillet
