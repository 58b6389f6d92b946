/*
 * Builds and paints the GTK pieces of a suggestion card and brings the current entry into them.
 * FadingCard::refresh sets the card's height for the text scale and passes the model's current
 * entry to CardFader, which updates the front face in place or fills the hidden one and
 * cross-fades. EntryFace keeps a copy of its entry, works out the CardFacts and hands them to
 * showEntry; its buttons act on that same copy when clicked. Several widgets remember what they
 * last showed and skip equal values, so a theme change has to clear that memory before they
 * redraw.
 */
#include "home/card/card_parts.hpp"

#include <gdkmm/cursor.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>

#include "game/dialogs/dialog_parts.hpp"
#include "game/grid/grid_preview.hpp"
#include "game/grid/paint_shapes.hpp"
#include "home/model/home_layout.hpp"
#include "home/page/home_page_actions.hpp"
#include "home/state/home_party.hpp"
#include "l10n/l10n.hpp"
#include "party/controller/party.hpp"
#include "platform/decimal.hpp"
#include "stats/community_stars.hpp"
#include "stats/your_stars_chip.hpp"
#include "theme/text_scaling.hpp"
#include "theme/ui_theme.hpp"

namespace quillet::home_card {

namespace {

// Fast at first, slow at the end: 0.5 gives 0.875.
double easeOutCubic(double t) {
  return 1 - std::pow(1 - t, 3);
}

// Slow at first: 0.5 gives 0.125. The fader takes 1 minus this for the leaving face, so halfway
// through both faces stand at 0.875 and little of the background shows between them.
double easeInCubic(double t) {
  return t * t * t;
}

// The Pango markup of `text` in a size, weight, letter spacing and colour.
std::string spanOf(const std::string& text, double px, int weight, double spacing,
                   const Gdk::RGBA& color) {
  // Pango counts letter spacing in 1024ths, so 0.8 is written as 819. The text is escaped because
  // a bare "&" or "<" in it would make the markup invalid.
  return "<span font_desc=\"" + decimal::fixed(px, 2) + "px\" weight=\"" + std::to_string(weight) +
         "\" letter_spacing=\"" + std::to_string(static_cast<int>(std::lround(spacing * 1024))) +
         "\" foreground=\"" + hexOf(color) + "\">" + Glib::Markup::escape_text(text) + "</span>";
}

}  // namespace

double cardTextScale() {
  // Scales a sample size of 10 and divides by 10 to get a factor: a scaled size of 13 gives 1.3,
  // which textScaleOf then turns into the card's scale.
  return home_model::textScaleOf(TextScaling::app(platformTextScale(), 10) / 10);
}

Gdk::RGBA toneColor(PillTone tone) {
  const ThemeColors& c = themeColors();
  // The named colours, a step lighter on dark cards so that they stay readable there.
  switch (tone) {
    case PillTone::primary:
      return c.primary;
    case PillTone::sky:
      return rgba(c.dark ? 0xFF38BDF8 : 0xFF0284C7);
    case PillTone::pink:
      return rgba(c.dark ? 0xFFF472B6 : 0xFFDB2777);
    case PillTone::done:
      return rgba(c.dark ? 0xFF4ADE80 : 0xFF16A34A);
    case PillTone::amber:
      return rgba(c.dark ? 0xFFFBBF24 : 0xFFD97706);
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return c.primary;
}

Pill::Pill() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {
  set_name("card-pill");
  set_app_paintable(true);
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_START);
  line_ = Gtk::make_managed<OneLine>("", Gtk::ALIGN_CENTER);
  line_->set_margin_start(10);
  line_->set_margin_end(10);
  line_->set_margin_top(4);
  line_->set_margin_bottom(4);
  pack_start(*line_, true, true);
}

void Pill::set(const std::string& text, const Gdk::RGBA& color) {
  // The size follows the text scale, which may have changed since the last time.
  std::string markup =
      spanOf(text, scaledPx(TextLook(11, 800, std::nullopt, 1.2)), 800, 0.8, color);
  // The markup holds the text, size and colour together, so this one comparison notices a change
  // in any of them.
  if (markup == markup_) return;
  text_ = text;
  color_ = color;
  markup_ = std::move(markup);
  line_->set_markup(markup_);
  queue_draw();
}

// Draws a capsule from two half circles, which cairo joins with straight edges. A pill of 80 by 24
// has radius 12 and arcs centred at x 68 and x 12. The fill must come before the base class draws,
// or it would tint the label.
bool Pill::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  const double r = h / 2;
  cr->begin_new_sub_path();
  cr->arc(w - r, r, r, -M_PI / 2, M_PI / 2);
  cr->arc(r, r, r, M_PI / 2, 3 * M_PI / 2);
  cr->close_path();
  cr->set_source_rgba(color_.get_red(), color_.get_green(), color_.get_blue(), 0.12);
  cr->fill();
  return Gtk::Box::on_draw(cr);
}

FavoriteButton::FavoriteButton(std::function<void()> onToggle) {
  set_name("card-favorite");
  get_style_context()->add_class("quillet-outlined-button");
  get_style_context()->add_class("quillet-card-icon-button");
  set_focus_on_click(false);
  icon_ = Gtk::make_managed<Gtk::Image>();
  add(*icon_);
  signal_clicked().connect([onToggle = std::move(onToggle)] {
    if (onToggle) onToggle();
  });
  // The favourite state is the same after a theme change, so shown_ is emptied to get restyle past
  // its early return. track_obj ends the connection when the button is destroyed.
  signal_theme_changed().connect(sigc::track_obj(
      [this] {
        shown_.reset();
        restyle();
      },
      *this));
  restyle();
}

void FavoriteButton::set(bool favorite) {
  favorite_ = favorite;
  restyle();
}

void FavoriteButton::restyle() {
  // An empty shown_ equals neither true nor false, so the first call and the one after a theme
  // change always go through.
  if (shown_ == favorite_) return;
  shown_ = favorite_;
  const ThemeColors& c = themeColors();
  setGlyph(*icon_, favorite_ ? "favorite-fill" : "favorite", 20,
           favorite_ ? rgba(0xFFE0245E) : c.onSurfaceVariant);
  const AppLocalizations& m = L10n::current();
  const std::string tip = favorite_ ? m.libraryUnfavoritePuzzle() : m.libraryFavoritePuzzle();
  set_tooltip_text(tip);
  // The button holds just an image, so a screen reader needs the name set here.
  if (auto accessible = get_accessible()) accessible->set_name(tip);
  if (favorite_) {
    // The false keeps the other state flags, such as hover and focus, and adds the checked one to
    // them.
    set_state_flags(Gtk::STATE_FLAG_CHECKED, false);
  } else {
    unset_state_flags(Gtk::STATE_FLAG_CHECKED);
  }
}

InfoLink::InfoLink(Gtk::Widget& child, std::function<void()> onTap) : onTap_(std::move(onTap)) {
  // The box has no visible window, so the card's surface shows through. Its input window lies
  // above the child and takes the clicks meant for anything inside.
  set_visible_window(false);
  set_above_child(true);
  add_events(Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::ENTER_NOTIFY_MASK);
  add(child);
}

bool InfoLink::on_enter_notify_event(GdkEventCrossing* event) {
  // The event comes from the box's own input window: its cursor stays the hand.
  if (event->window) {
    GdkCursor* hand = gdk_cursor_new_from_name(gdk_window_get_display(event->window), "pointer");
    gdk_window_set_cursor(event->window, hand);
    // The GDK window holds its own reference, so ours is released here. A cursor theme without
    // this name gives null, which must not be unreferenced.
    if (hand) g_object_unref(hand);
  }
  return false;
}

bool InfoLink::on_button_release_event(GdkEventButton* event) {
  // Other buttons, and a link without a callback, return false so that the event travels on to the
  // parent widgets.
  if (event->button != 1 || !onTap_) return false;
  onTap_();
  return true;
}

CommunityStarsSlot::CommunityStarsSlot(int size)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), size_(size) {
  set_name("card-community");
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_START);
  signal_theme_changed().connect(sigc::track_obj(
      [this] {
        // shown_ has two levels: empty outside means nothing has been shown yet, empty inside
        // means an entry without ratings. The value is copied out before the reset, so that set
        // sees a change and builds the view again in the new colours.
        auto stars = shown_;
        shown_.reset();
        if (stars) set(*stars);
      },
      *this));
}

void CommunityStarsSlot::set(std::optional<home_model::CommunityStars> stars) {
  auto same = [](const auto& a, const auto& b) {
    return a.has_value() == b.has_value() &&
           (!a || (a->average == b->average && a->count == b->count));
  };
  if (shown_ && same(*shown_, stars)) return;
  shown_ = stars;
  // get_children returns a list of its own, so deleting the widgets does not disturb the loop.
  for (auto* child : get_children()) delete child;
  // Without ratings a view is still made, from two empty values, so the slot does not disappear.
  auto* view = stars ? Gtk::make_managed<CommunityStars>(stars->average, stars->count, size_)
                     : Gtk::make_managed<CommunityStars>(std::nullopt, std::nullopt, size_);
  pack_start(*view, false, false);
  view->show();
}

YourStarsSlot::YourStarsSlot(std::function<void()> onTap, bool dense)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), onTap_(std::move(onTap)), dense_(dense) {
  set_name("card-your-stars");
  set_valign(Gtk::ALIGN_CENTER);
  // Keeps a show_all on the card from revealing the slot while there are no stars; set alone
  // decides. It also stops show_all from reaching the chip, which is why set shows the chip
  // itself.
  set_no_show_all(true);
}

void YourStarsSlot::set(int stars) {
  if (stars == stars_) return;
  stars_ = stars;
  for (auto* child : get_children()) delete child;
  set_visible(stars > 0);
  if (stars <= 0) return;
  auto* chip = Gtk::make_managed<YourStarsChip>(
      stars,
      [this] {
        if (onTap_) onTap_();
      },
      dense_);
  pack_start(*chip, false, false);
  chip->show();
}

PreviewSlot::PreviewSlot(int side, int sheetWidth, int glyphSize, bool pdfLabel)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), side_(side) {
  set_name("card-preview");
  set_size_request(side, side);
  set_valign(Gtk::ALIGN_START);
  set_halign(Gtk::ALIGN_CENTER);
  auto* sheet = Gtk::make_managed<FilledBox>(Gtk::ORIENTATION_VERTICAL, 8, 0xFFFFFFFF, 10);
  sheet->set_name("card-pdf-sheet");
  sheet->setOutline(0xFF000000, 0.12, 1);
  sheet->set_size_request(sheetWidth, side);
  sheet->set_halign(Gtk::ALIGN_CENTER);
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  inner->set_valign(Gtk::ALIGN_CENTER);
  inner->pack_start(*glyph("picture_as_pdf", glyphSize, themeColors().primary), false, false);
  if (pdfLabel) {
    auto* label = lookLabel(L10n::current().libraryPdfOnly(), TextLook(12.5, 700, 0xFF5B5670));
    label->set_name("card-pdf-only");
    label->set_xalign(0.5);
    inner->pack_start(*label, false, false);
  }
  sheet->pack_start(*inner, true, true);
  sheet_ = sheet;
  pack_start(*sheet, false, false);
  // The order matters: show_all does nothing on a widget with no_show_all set, so the sheet's
  // contents are shown first. The flag then keeps a later show_all from bringing the sheet back
  // beside the grid.
  sheet->show_all();
  sheet->set_no_show_all(true);
}

// The slot asks for side_ by side_ whatever it holds, so a tall grid cannot push the rest of the
// card around. The four requests below must agree on that number.
Gtk::SizeRequestMode PreviewSlot::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void PreviewSlot::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = side_;
}

void PreviewSlot::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = side_;
}

void PreviewSlot::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  minimum = natural = side_;
}

void PreviewSlot::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  minimum = natural = side_;
}

void PreviewSlot::on_size_allocate(Gtk::Allocation& allocation) {
  // Run first so that the slot's own allocation is recorded; the loop below then overrides the
  // places it gave to the children.
  Gtk::Box::on_size_allocate(allocation);
  // The box gives a grid taller than wide more than the square: each child is placed again
  // inside it.
  const int width = std::min(allocation.get_width(), side_);
  const int height = std::min(allocation.get_height(), side_);
  for (Gtk::Widget* child : get_children()) {
    if (!child->get_visible()) continue;
    // The grid takes the whole square and draws itself inside it; the PDF sheet keeps its
    // own width. Both are centred across the slot, at its top.
    int minimum = 0, natural = 0;
    child->get_preferred_width(minimum, natural);
    const int childWidth = child == sheet_ ? std::min(width, natural) : width;
    int minimumHeight = 0, naturalHeight = 0;
    // These heights are not used, as the child gets the height of the slot. GTK expects a widget
    // to be measured before it is given a size.
    child->get_preferred_height_for_width(childWidth, minimumHeight, naturalHeight);
    // In a slot 120 wide, a sheet of 90 starts 15 from the left; a grid in a slot 200 wide with
    // side_ 120 starts at 40.
    Gtk::Allocation place(allocation.get_x() + (allocation.get_width() - childWidth) / 2,
                          allocation.get_y(), childWidth, height);
    child->size_allocate(place);
  }
}

// Exactly one of the sheet and the grid is visible afterwards. The grid widget is made for the
// first puzzle and reused from then on, so preview_ may still be null when there is no puzzle.
void PreviewSlot::set(const std::optional<PuzFile>& puzzle) {
  if (!puzzle) {
    if (preview_) preview_->hide();
    sheet_->show();
    return;
  }
  sheet_->hide();
  if (!preview_) {
    preview_ = Gtk::make_managed<GridPreview>(*puzzle);
    preview_->set_name("card-grid-preview");
    preview_->set_valign(Gtk::ALIGN_CENTER);
    preview_->set_no_show_all(true);
    pack_start(*preview_, false, false);
  } else {
    preview_->setPuzzle(*puzzle);
  }
  preview_->show();
}

Gtk::Button* outlinedButton(Gtk::Widget& content, const std::string& name) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(name);
  button->get_style_context()->add_class("quillet-outlined-button");
  // A mouse click leaves the keyboard focus where it was.
  button->set_focus_on_click(false);
  button->add(content);
  return button;
}

IconLabel iconLabel(int iconSize, int spacing, Gtk::Orientation orientation) {
  auto* box = Gtk::make_managed<Gtk::Box>(orientation, spacing);
  box->set_halign(Gtk::ALIGN_CENTER);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  // The image starts empty; the fixed size reserves its place until setGlyph fills it.
  icon->set_size_request(iconSize, iconSize);
  auto* label = Gtk::make_managed<ButtonLabel>("");
  box->pack_start(*icon, false, false);
  // Under an icon the label takes the remaining height. Beside one it keeps its own width, so the
  // pair stays centred together.
  box->pack_start(*label, orientation == Gtk::ORIENTATION_VERTICAL, true);
  return {box, icon, label};
}

void setGlyph(Gtk::Image& image, std::string_view icon, int size, const Gdk::RGBA& color) {
  // The colour is drawn into the pixels, so a theme change needs a new call.
  image.set(glyphPixbuf(icon, size, color));
}

void paintCardSurface(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
                      double radius) {
  const ThemeColors& c = themeColors();
  const Palette& p = c.dark ? Palette::dark() : Palette::light();
  // The gradient runs from the top left corner to the bottom right, with its three colours at 0,
  // 0.5 and 1.
  auto gradient = Cairo::LinearGradient::create(0, 0, width, height);
  for (int i = 0; i < 3; ++i) {
    const Gdk::RGBA stop = rgba(p.cardGradient[static_cast<std::size_t>(i)]);
    gradient->add_color_stop_rgb(i / 2.0, stop.get_red(), stop.get_green(), stop.get_blue());
  }
  roundedRectPath(cr->cobj(), 0, 0, width, height, radius);
  cr->set_source(gradient);
  cr->fill();
  // The path takes its edges, not a size. Moving them in by half a pixel lets the 1 px line cover
  // whole pixels instead of blurring over two, and the smaller radius keeps it parallel to the
  // fill's edge.
  roundedRectPath(cr->cobj(), 0.5, 0.5, width - 0.5, height - 0.5, radius - 0.5);
  const Gdk::RGBA& line = c.outlineVariant;
  cr->set_source_rgba(line.get_red(), line.get_green(), line.get_blue(), 0.7);
  cr->set_line_width(1);
  cr->stroke();
}

ClipColumn::ClipColumn(int spacing) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, spacing) {}

void ClipColumn::get_preferred_height_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_height_vfunc(minimum, natural);
  // A minimum of 0 lets the parent make the column shorter than its content; the natural height
  // stays the real one.
  minimum = 0;
}

void ClipColumn::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  Gtk::Box::get_preferred_height_for_width_vfunc(width, minimum, natural);
  minimum = 0;
}

void ClipColumn::on_size_allocate(Gtk::Allocation& allocation) {
  // The children get at least what they need; the part below the column is not drawn.
  int minimum = 0, natural = 0;
  // Calls the base class by name because the override above would report a minimum of 0. With
  // children that need 150 in a column of 100, they are laid out in 150 and the lowest 50 are cut
  // off.
  Gtk::Box::get_preferred_height_for_width_vfunc(allocation.get_width(), minimum, natural);
  Gtk::Allocation inner = allocation;
  inner.set_height(std::max(allocation.get_height(), minimum));
  Gtk::Box::on_size_allocate(inner);
  // The base call recorded the taller inner size as the column's own. Putting the real one back
  // gives on_draw the right height to clip to.
  set_allocation(allocation);
  set_clip(allocation);
}

bool ClipColumn::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->rectangle(0, 0, get_allocated_width(), get_allocated_height());
  cr->clip();
  return Gtk::Box::on_draw(cr);
}

CardFader::CardFader(CardFace& first, CardFace& second) : faces_{&first, &second} {
  set_name("card-fader");
  for (CardFace* face : faces_) {
    face->set_hexpand(true);
    face->set_vexpand(true);
    // Both faces share one grid cell, so they lie on top of each other and can fade across.
    attach(*face, 0, 0, 1, 1);
  }
  second.set_no_show_all(true);
  second.hide();
}

void CardFader::present(const Entry* entry) {
  // "none" has to match the identity EntryFace gives itself without an entry; otherwise each
  // refresh of an empty card would start a fade.
  const std::string identity = entry ? entry->name : "none";
  // The same entry again is updated in place, even while its fade is still running. An empty
  // identity means the face has never been filled.
  if (!faces_[front_]->identity().empty() && identity == faces_[front_]->identity()) {
    faces_[front_]->present(entry);
    return;
  }
  // Ends a running fade at once, since the face that is still leaving is the one to be filled
  // next.
  if (fade_) finish();
  const bool first = faces_[front_]->identity().empty();
  CardFace& out = *faces_[front_];
  front_ = 1 - front_;
  CardFace& in = *faces_[front_];
  in.present(entry);
  in.set_no_show_all(false);
  in.show();
  in.set_sensitive(true);
  // The first entry, a card that is not on screen and switched-off animations swap the faces
  // directly. The opacities are set because an earlier fade may have changed them.
  if (first || !get_mapped() || !animationsOn()) {
    out.set_no_show_all(true);
    out.hide();
    out.set_opacity(1);
    in.set_opacity(1);
    return;
  }
  // The outgoing face takes no clicks while it fades.
  out.set_sensitive(false);
  in.set_opacity(0);
  // -1 marks a fade without a start time. The first tick supplies it, so a delay before the first
  // frame does not shorten the fade.
  start_ = -1;
  fade_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const gint64 now = clock->get_frame_time();
    if (start_ < 0) start_ = now;
    // Frame times are in microseconds and fadeMs in milliseconds. At a quarter of the time t is
    // 0.25, the new face is at about 0.58 and the old one at about 0.98.
    const double t = std::clamp((now - start_) / (fadeMs * 1000.0), 0.0, 1.0);
    faces_[front_]->set_opacity(easeOutCubic(t));
    faces_[1 - front_]->set_opacity(1 - easeInCubic(t));
    if (t < 1) return true;
    // Cleared before finish so that it does not remove the callback it is called from; returning
    // false does that.
    fade_ = 0;
    finish();
    return false;
  });
}

void CardFader::finish() {
  if (fade_) remove_tick_callback(fade_);
  fade_ = 0;
  // front_ already names the new face, so the other is the one that left. It is hidden, but made
  // opaque and sensitive again for its next turn.
  CardFace& out = *faces_[1 - front_];
  out.set_no_show_all(true);
  out.hide();
  out.set_opacity(1);
  out.set_sensitive(true);
  faces_[front_]->set_opacity(1);
}

EntryButtons::EntryButtons(HomePageActions& actions, const std::optional<Entry>& entry,
                           bool stacked) {
  const auto side = stacked ? Gtk::ORIENTATION_VERTICAL : Gtk::ORIENTATION_HORIZONTAL;
  play = Gtk::make_managed<Gtk::Button>();
  play->set_name("card-play");
  play->get_style_context()->add_class("quillet-filled-button");
  play->get_style_context()->add_class("suggested-action");
  playFace = iconLabel(20, 8, Gtk::ORIENTATION_HORIZONTAL);
  play->add(*playFace.box);
  // The handlers hold references and read the entry at the moment of the click, so one connection
  // serves every entry shown. Both the actions and the optional must outlive the buttons; an empty
  // optional makes a click do nothing.
  play->signal_clicked().connect([&actions, &entry] {
    if (entry) actions.play(*entry);
  });
  favorite = Gtk::make_managed<FavoriteButton>([&actions, &entry] {
    if (entry) actions.toggleFavorite(*entry);
  });
  printFace = iconLabel(20, stacked ? 2 : 8, side);
  print = outlinedButton(*printFace.box, "card-print");
  print->signal_clicked().connect([&actions, &entry] {
    // detach lets the task run on without anyone waiting for its result.
    if (entry) actions.state().print(*entry).detach();
  });
  doneFace = iconLabel(20, stacked ? 2 : 8, side);
  done = outlinedButton(*doneFace.box, "card-done");
  doneStyle = Gtk::CssProvider::create();
  // The higher priority lets these rules win over the application's style sheet, on this button
  // alone.
  done->get_style_context()->add_provider(doneStyle, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
  done->signal_clicked().connect([&actions, &entry] {
    if (entry) actions.state().markDone(*entry).detach();
  });
  restartIcon = Gtk::make_managed<Gtk::Image>();
  restart = outlinedButton(*restartIcon, "card-restart");
  restart->get_style_context()->add_class("quillet-card-icon-button");
  restart->signal_clicked().connect([&actions, &entry] {
    if (entry) actions.state().restart(*entry).detach();
  });
}

// Sets the texts and which buttons respond. The glyphs also depend on the facts but are drawn by
// paint, so new facts need both calls.
void EntryButtons::show(const CardFacts& facts, const std::string& doneLabel, bool isFavorite,
                        bool printing) {
  playFace.label->set_text(facts.playLabel);
  play->set_sensitive(facts.canPlay);
  play->set_tooltip_text(facts.playTooltip);
  favorite->set(isFavorite);
  print->set_sensitive(!printing);
  doneFace.label->set_text(doneLabel);
  restart->set_sensitive(facts.restartable);
  restart->set_tooltip_text(facts.restartTooltip);
}

void EntryButtons::paint(const CardFacts& facts, const std::string& doneCss) {
  const ThemeColors& c = themeColors();
  const Palette& p = c.dark ? Palette::dark() : Palette::light();
  Gdk::RGBA playInk = c.onPrimary;
  if (!facts.canPlay) {
    playInk = c.onSurface;
    // The glyph is a finished image that style rules cannot dim, so the disabled look is mixed in
    // here.
    playInk.set_alpha(0.38);
  }
  setGlyph(*playFace.icon, icons::playArrow, 20, playInk);
  setGlyph(*printFace.icon, "print", 20, c.primary);
  setGlyph(*restartIcon, icons::restart, 20, facts.restartable ? c.primary : c.outline);
  if (facts.done) {
    setGlyph(*doneFace.icon, icons::undo, 20, c.primary);
    // Loading replaces the provider's earlier rules, so the green look from the not-done state
    // goes away.
    doneStyle->load_from_data(doneCss);
    return;
  }
  // Mark Done in the palette's done colours, with a stronger outline.
  const std::string green = color::hex(p.success);
  setGlyph(*doneFace.icon, "check_circle-fill", 20, rgba(p.success));
  // The green rule follows doneCss, so it wins where both set the same property with equal weight.
  doneStyle->load_from_data(doneCss + " button { border: 1.5px solid " + green + "; color: " +
                            green + "; background-color: " + color::hex(p.successSoft) + "; }");
}

EntryFace::EntryFace(HomePageActions& actions, Gtk::Orientation orientation, int spacing, int inset,
                     bool stackedButtons)
    : actions_(actions), buttons_(actions, entry_, stackedButtons) {
  set_app_paintable(true);
  none_ = Gtk::make_managed<Gtk::Label>(L10n::current().homeNothingToSuggest());
  none_->set_name("card-nothing");
  none_->set_vexpand(true);
  none_->set_line_wrap(true);
  none_->set_justify(Gtk::JUSTIFY_CENTER);
  TextStyles::secondary(*none_);
  pack_start(*none_, true, true);
  content_ = Gtk::make_managed<Gtk::Box>(orientation, spacing);
  content_->set_margin_start(inset);
  content_->set_margin_end(inset);
  content_->set_margin_top(inset);
  content_->set_margin_bottom(inset);
  pack_start(*content_, true, true);
}

void EntryFace::present(const Entry* entry) {
  identity_ = entry ? entry->name : "none";
  none_->set_visible(!entry);
  content_->set_visible(entry != nullptr);
  if (!entry) {
    // With the copy gone, the button handlers and info do nothing.
    entry_.reset();
    return;
  }
  // A copy, so later clicks do not depend on the model's own entry staying in place.
  entry_ = *entry;
  const home_model::LibraryModel& model = actions_.model();
  const std::optional<PuzFile> puzzle = actions_.state().puzFor(*entry);
  // Read at each call, so a party that starts or ends shows on the card after the next present.
  const PartyController* party = party::activeParty().value().get();
  facts_ = cardFacts(model, *entry, puzzle.has_value(),
                     home_card::PartyRole{party != nullptr, home_party::isGuest(party)});
  showEntry(*entry, puzzle, model);
}

void EntryFace::info() {
  if (entry_) actions_.showInfo(*entry_);
}

bool EntryFace::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  paintCardSurface(cr, get_allocated_width(), get_allocated_height(), 18);
  return CardFace::on_draw(cr);
}

FadingCard::FadingCard(HomePageActions& actions, CardFace& first, CardFace& second,
                       double (*height)(double))
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), actions_(actions), height_(height) {
  fader_ = Gtk::make_managed<CardFader>(first, second);
  pack_start(*fader_, true, true);
}

void FadingCard::refresh() {
  // The height follows the text scale at each refresh; -1 leaves the width to the layout.
  set_size_request(-1, static_cast<int>(std::lround(height_(cardTextScale()))));
  fader_->present(actions_.model().current());
}

Glib::RefPtr<Gtk::GestureMultiPress> sayWhyNoPlay(Gtk::Widget& row, Gtk::Button& play,
                                                  std::function<void()> why) {
  auto press = Gtk::GestureMultiPress::create(row);
  press->set_button(GDK_BUTTON_PRIMARY);
  // An insensitive button gets no clicks of its own, so the row listens instead, in the capture
  // phase, before its children see the press.
  press->set_propagation_phase(Gtk::PHASE_CAPTURE);
  press->signal_pressed().connect([&row, &play, why = std::move(why)](int, double x, double y) {
    // An enabled button handles the press itself, and a hidden one has nothing to explain.
    if (play.get_sensitive() || !play.get_visible()) return;
    int px = 0, py = 0;
    if (!row.translate_coordinates(play, static_cast<int>(x), static_cast<int>(y), px, py)) return;
    // The press is in the row's coordinates and is moved into the button's. On a button 120 wide,
    // 119 still counts and 120 does not.
    if (px < 0 || py < 0 || px >= play.get_allocated_width() || py >= play.get_allocated_height())
      return;
    why();
  });
  // The row does not own the gesture: the caller must keep the returned pointer for as long as it
  // should work, and no longer than the row and the button live.
  return press;
}

}  // namespace quillet::home_card
