/*
 * Builds a feed's badge from a language pill and, where the surrounding title is wide enough, a
 * flag. The badge listens to the nearest title room above it and goes through one rebuild function
 * on construction, on a move in the widget tree and on a width change; that function replaces the
 * children only when the flag has to appear or vanish. Flag and pill follow theme changes by
 * themselves, without a rebuild.
 */
#include "sources/views/feed_badge.hpp"

#include <atkmm/object.h>
#include <gdkmm/general.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/attrlist.h>

#include <algorithm>
#include <cmath>

#include "game/grid/paint_shapes.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "platform/assets.hpp"
#include "theme/text_scaling.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace feed_badge_detail {

namespace {

constexpr int kFlagWidth = 21;
constexpr int kFlagHeight = 14;

// The flag picture: the image scaled to cover its box, clipped to rounded corners, in a
// thin outline.
class FlagPicture : public Gtk::DrawingArea {
 public:
  explicit FlagPicture(Glib::RefPtr<Gdk::Pixbuf> image) : image_(std::move(image)) {
    set_size_request(kFlagWidth, kFlagHeight);
    set_valign(Gtk::ALIGN_CENTER);
    // The outline colour is read while drawing, so a redraw is enough to pick up a new theme.
    signal_theme_changed().connect(sigc::mem_fun(*this, &FlagPicture::queue_draw));
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = kFlagWidth, h = kFlagHeight;
    cr->save();
    cr->begin_new_path();
    roundedRectPath(cr->cobj(), 0, 0, w, h, 2.5);
    cr->clip();
    // The larger ratio covers the box and the overflow is centred and clipped: a 60 × 30 image
    // gives max(0.35, 0.467), is drawn 28 wide and starts at x = -3.5.
    const double scale = std::max(w / image_->get_width(), h / image_->get_height());
    cr->translate((w - image_->get_width() * scale) / 2, (h - image_->get_height() * scale) / 2);
    cr->scale(scale, scale);
    Gdk::Cairo::set_source_pixbuf(cr, image_, 0, 0);
    cr->paint();
    cr->restore();
    const Gdk::RGBA& line = themeColors().outlineVariant;
    cr->begin_new_path();
    roundedRectPath(cr->cobj(), 0.25, 0.25, w - 0.25, h - 0.25, 3);
    cr->set_source_rgba(line.get_red(), line.get_green(), line.get_blue(), line.get_alpha());
    cr->set_line_width(0.5);
    cr->stroke();
    return true;
  }

 private:
  Glib::RefPtr<Gdk::Pixbuf> image_;
};

}  // namespace

Flag::Flag(const std::string& country, Gtk::Widget* fallback)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {
  set_name("flag-" + country);
  set_valign(Gtk::ALIGN_CENTER);
  Glib::RefPtr<Gdk::Pixbuf> image;
  // Only a plain code names a file: nothing from outside reaches another path.
  const bool plain = !country.empty() && std::all_of(country.begin(), country.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
  });
  if (plain) {
    try {
      image = Gdk::Pixbuf::create_from_file(assets::path("flags/" + country + ".png").string());
    } catch (const Glib::Error&) {
    }
  }
  // An image without width or height counts as not loaded, since the drawing code divides by both.
  if (image && image->get_width() > 0 && image->get_height() > 0) {
    loaded_ = true;
    pack_start(*Gtk::make_managed<FlagPicture>(image), false, false);
  } else if (fallback) {
    pack_start(*fallback, false, false);
  }
}

LanguagePill::LanguagePill(const std::string& code, std::optional<Argb> color)
    : Gtk::Label(code), color_(color) {
  set_name("language-pill");
  set_line_wrap(false);
  set_single_line_mode(true);
  set_valign(Gtk::ALIGN_CENTER);
  get_style_context()->add_class("quillet-language-pill");
  style_ = Gtk::CssProvider::create();
  get_style_context()->add_provider(style_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  // 11 px text that grows with the system's text scale up to 1.2 times.
  const double px = 11 * std::clamp(platformTextScale(), 1.0, 1.2);
  Pango::AttrList attributes;
  // The size is absolute, in Pango units: a text scale of 1.5 is held to 1.2, giving 13.2 px and
  // 13517 units.
  auto size =
      Pango::Attribute::create_attr_size_absolute(static_cast<int>(std::lround(px * PANGO_SCALE)));
  attributes.insert(size);
  auto weight = Pango::Attribute::create_attr_weight(static_cast<Pango::Weight>(800));
  attributes.insert(weight);
  auto spacing = Pango::Attribute::create_attr_letter_spacing(static_cast<int>(0.6 * PANGO_SCALE));
  attributes.insert(spacing);
  set_attributes(attributes);
  restyle();
  signal_theme_changed().connect(sigc::mem_fun(*this, &LanguagePill::restyle));
}

// Loading replaces the provider's previous rules, so repeated theme changes don't pile up. The
// fill is the text colour with its alpha overwritten.
void LanguagePill::restyle() {
  const Gdk::RGBA c = color_ ? rgba(*color_) : themeColors().secondary;
  Gdk::RGBA fill = c;
  fill.set_alpha(color_ ? 0.2 : 0.14);
  style_->load_from_data(".quillet-language-pill { color: " + c.to_string() +
                         "; background-color: " + fill.to_string() +
                         "; border-radius: 20px; padding: 1px 6px; }");
}

}  // namespace feed_badge_detail

// The label is looked up from the member `language_`, declared before it, because the parameter
// has already been moved from.
FeedBadge::FeedBadge(std::string language, std::string country, FeedBadgeLook /*look*/,
                     std::optional<Argb> color)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4),
      language_(std::move(language)),
      country_(std::move(country)),
      color_(color),
      label_(feed_languages::languageName(L10n::current(), language_)) {
  set_name("feed-badge");
  set_valign(Gtk::ALIGN_CENTER);
  set_tooltip_text(label_);
  if (auto accessible = get_accessible()) accessible->set_name(label_);
  rebuild();
}

void FeedBadge::on_hierarchy_changed(Gtk::Widget* previous) {
  Gtk::Box::on_hierarchy_changed(previous);
  // The connection belongs to the old ancestors; without dropping it, a title the badge has left
  // would still trigger rebuilds.
  roomChanged_.disconnect();
  for (auto* w = get_parent(); w; w = w->get_parent()) {
    if (auto* room = dynamic_cast<TitleRoom*>(w)) {
      roomChanged_ =
          room->signal_width_changed().connect(sigc::mem_fun(*this, &FeedBadge::rebuild));
      break;
    }
  }
  rebuild();
}

void FeedBadge::rebuild() {
  // Outside a title room the width counts as 0, which leaves the pill alone.
  const int room = TitleRoom::of(*this).value_or(0);
  const bool withFlag = room >= 300 && !country_.empty();
  // With a country set, going from 320 to 350 keeps the children, while 320 to 280 rebuilds them.
  // The pill check lets the first call through when no flag is wanted.
  if (withFlag == (flag_ != nullptr) && pill_) return;
  dropChildren(*this);
  flag_ = nullptr;
  if (withFlag) {
    // An empty box stands in for an image that fails to load, and `flag_` stays set, so the
    // comparison above still matches on the next call.
    flag_ = Gtk::make_managed<feed_badge_detail::Flag>(country_, Gtk::make_managed<Gtk::Box>());
    pack_start(*flag_, false, false);
  }
  pill_ = Gtk::make_managed<feed_badge_detail::LanguagePill>(
      feed_badge::languageBadgeCode(language_), color_);
  pack_start(*pill_, false, false);
  show_all();
}

}  // namespace quillet
