/*
 * Implements the widgets that show the library's items, which are built once and then bound to one
 * item after another. bind() writes an item into the existing labels and images and mostly skips
 * what is already shown, because it runs while the list scrolls. It also leaves a shape number and
 * a Latin-text flag, by which a view's height can be reused for others like it. A tap on a row or
 * header goes to the page's actions, and a row's checkbox edits the selected names in the shared
 * state and asks for a rebuild. Puzzle rows need the context's model set before they are bound,
 * and keep a pointer to their entry until the next bind.
 */
#include "home/list/list_views.hpp"

#include <atkmm/object.h>
#include <glibmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <unordered_map>

#include "about/shell_pages.hpp"
#include "home/list/home_list_style.hpp"
#include "home/list/row_menu.hpp"
#include "home/model/puzzle_status.hpp"
#include "home/page/home_page_actions.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "shell/dates.hpp"
#include "sources/catalog/unofficial.hpp"
#include "sources/state/state.hpp"
#include "sources/views/feed_badge.hpp"
#include "stats/community_stars.hpp"
#include "stats/flame/streak_badge.hpp"
#include "stats/your_stars_chip.hpp"
#include "theme/ui_theme.hpp"

namespace quillet::home_list {

namespace {

using home_model::LibraryItem;

constexpr int kColumnCheck = 48;
constexpr int kColumnFeed = 180;
constexpr int kColumnFavorite = 48;
// The wide row's favourite button is given this height and the compact row's the same less 12 for
// its margins, so that the button does not make a row taller than this.
constexpr int kItemHeight = 46;
constexpr int kAnimationMs = 200;

void oneLine(Gtk::Label& label) {
  label.set_ellipsize(Pango::ELLIPSIZE_END);
  label.set_single_line_mode(true);
  label.set_xalign(0);
}

void setText(Gtk::Label& label, const std::string& text) {
  // Giving a label text makes GTK lay it out again even when the text is the same, which would add
  // up over the rows bound during a scroll.
  if (label.get_text() != text) label.set_text(text);
}

void setTooltip(Gtk::Widget& widget, const std::string& text) {
  if (widget.get_tooltip_text() != text) widget.set_tooltip_text(text);
}

void setClass(Gtk::Widget& widget, const char* name, bool on) {
  auto style = widget.get_style_context();
  // A change of class has the widget styled again, so nothing is touched when the class is already
  // as wanted.
  if (style->has_class(name) == on) return;
  if (on) {
    style->add_class(name);
  } else {
    style->remove_class(name);
  }
}

void setAccessibleName(Gtk::Widget& widget, const std::string& name) {
  auto accessible = widget.get_accessible();
  if (accessible && accessible->get_name() != name) accessible->set_name(name);
}

bool latin(const Glib::ustring& text) {
  return latinOnly(text);
}

// Bits of `flags`, the first the lowest.
unsigned bits(std::initializer_list<bool> flags) {
  // The position of a flag is its meaning: {true, false, true} gives 1 + 4 = 5. Shapes can be
  // compared only when their flags were listed in the same order.
  unsigned shape = 0, bit = 1;
  for (const bool flag : flags) {
    if (flag) shape |= bit;
    bit <<= 1;
  }
  return shape;
}

// A flat round icon button of `size` square with no inner inset.
void iconButton(Gtk::Button& button, Gtk::Image& image, int size) {
  button.set_relief(Gtk::RELIEF_NONE);
  button.get_style_context()->add_class("home-icon-button");
  button.set_size_request(size, size);
  button.set_valign(Gtk::ALIGN_CENTER);
  // A click leaves the keyboard focus where it was; the button can still be reached with the
  // keyboard.
  button.set_focus_on_click(false);
  button.add(image);
}

std::chrono::year_month_day localDay(std::chrono::system_clock::time_point time) {
  // The day is taken in the device's time zone, so a moment shortly before midnight counts for the
  // day the user saw. tm counts years from 1900 and months from 0, hence the two corrections
  // below.
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm tm{};
  localtime_r(&t, &tm);
  return std::chrono::year_month_day{std::chrono::year{tm.tm_year + 1900},
                                     std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                                     std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
}

// `t` runs from 0 (all `a`) to 1 (all `b`), and alpha is mixed too, so a translucent highlight
// fades in. A red of 0.2 going to 0.6 is 0.3 at t = 0.25.
Gdk::RGBA mix(const Gdk::RGBA& a, const Gdk::RGBA& b, double t) {
  Gdk::RGBA c;
  c.set_rgba(a.get_red() + (b.get_red() - a.get_red()) * t,
             a.get_green() + (b.get_green() - a.get_green()) * t,
             a.get_blue() + (b.get_blue() - a.get_blue()) * t,
             a.get_alpha() + (b.get_alpha() - a.get_alpha()) * t);
  return c;
}

// Whether the event being handled belongs to `widget` rather than to a button inside it
// (a checkbox, the favourite, a chip: their clicks are theirs alone). Drawn parts with
// windows of their own (stars, a progress bar) count as the widget's. True when there is
// no event (a long press ends on a timer).
bool ownEvent(Gtk::Widget& widget) {
  // GTK hands out a copy of the event here, which has to be freed on every way out once it is not
  // null; that is why the loop breaks and does not return.
  GdkEvent* event = gtk_get_current_event();
  if (!event) return true;
  bool own = true;
  // Climbs from the widget that got the event towards `widget`, and a button met on the way claims
  // the event. An event that began on `widget` itself skips the loop and is its own.
  for (GtkWidget* w = gtk_get_event_widget(event); w && w != GTK_WIDGET(widget.gobj());
       w = gtk_widget_get_parent(w)) {
    if (GTK_IS_BUTTON(w)) {
      own = false;
      break;
    }
  }
  gdk_event_free(event);
  return own;
}

// Caps a child's natural width at a share of the nearest title room.
class RoomShare : public Gtk::Box {
 public:
  RoomShare(Gtk::Widget& child, double share) : share_(share) { pack_start(child, true, true); }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    // Without a TitleRoom around it the child keeps its natural width. With a room of 400 and a
    // share of 0.7, a natural width of 350 becomes 280, but a minimum of 300 would still win, as
    // GTK does not allow a natural width below the minimum.
    if (auto room = TitleRoom::of(*this)) {
      natural = std::max(minimum, std::min(natural, static_cast<int>(*room * share_)));
    }
  }

 private:
  double share_;
};

}  // namespace

const std::string& ListContext::feedName(const std::string& id) const {
  auto it = names_.find(id);
  // The name is kept under its id until resetNames(). A map does not move its elements, so the
  // returned reference stays good while other names are added. With no lookup function set, the id
  // itself stands in for the name.
  if (it == names_.end()) it = names_.emplace(id, nameOf_ ? nameOf_(id) : id).first;
  return it->second;
}

void ListContext::resetNames(std::function<std::string(const std::string&)> nameOf) {
  nameOf_ = std::move(nameOf);
  // The kept names came from the previous function. References handed out by feedName() end here,
  // so callers must not hold them across a refresh.
  names_.clear();
}

ViewKind viewKindOf(const LibraryItem& item, bool compact) {
  switch (item.kind) {
    case LibraryItem::Kind::heading:
      return ViewKind::heading;
    case LibraryItem::Kind::feedHeader:
      return ViewKind::feedHeader;
    case LibraryItem::Kind::row:
      break;
  }
  // Headings and feed headers have one kind for both layouts, with the layout given to their
  // constructors; puzzle rows have a kind, and a class, for each layout.
  return compact ? ViewKind::compactRow : ViewKind::wideRow;
}

std::string dateText(const Entry& entry) {
  if (!entry.date) return "—";
  // The short dates written so far in the current language, by day: a library's dates
  // recur from row to row, and the same rows come back as the list scrolls.
  struct Written {
    Locale locale;
    std::unordered_map<int, std::string> days;
  };
  // One store for all rows, without a lock, so this function belongs to a single thread.
  static Written written;
  const std::chrono::year_month_day day = localDay(*entry.date);
  // Days counted from the epoch make a small integer key, the same for all moments of one local
  // day.
  const int number = std::chrono::sys_days(day).time_since_epoch().count();
  Locale locale = L10n::currentLocale();
  // The limit is tested before the lookup, so a full store is emptied even when it holds the day
  // asked for. The cost is only that the dates are written again, and the store cannot grow beyond
  // 4096 days.
  if (locale != written.locale || written.days.size() >= 4096) {
    written.locale = std::move(locale);
    written.days.clear();
  }
  auto it = written.days.find(number);
  if (it == written.days.end()) it = written.days.emplace(number, main::shortDate(day)).first;
  return it->second;
}

// Needs the context's model. A puzzle in three feeds reads as the first feed's name and "2 more"
// in the current language's wording; one in no feed gives an empty text.
std::string feedLabel(const ListContext& context, const Entry& entry) {
  const auto& feeds = context.model->feedsOf(entry);
  if (feeds.empty()) return {};
  const std::string& name = context.feedName(feeds.front());
  if (feeds.size() == 1) return name;
  return L10n::current().libraryFeedAndMore(name, static_cast<int>(feeds.size() - 1));
}

// Works from the item alone, without a view, so the shape of a row can be known before any view is
// bound to it. The conditions repeat those by which bind() and bindCells() show their parts: a
// part shown there under another condition would let rows of different heights share a shape.
unsigned rowShape(const ListContext& context, const LibraryItem& item, ViewKind kind) {
  if (!item.entry || !context.model) return 0;
  const Entry& entry = *item.entry;
  const home_model::LibraryModel& model = *context.model;
  const bool done = model.done(entry);
  const bool yours = home_model::showsYourStars(model, entry, context.guest) &&
                     home_model::stars(model, entry) > 0;
  unsigned shape = bits(
      {model.view().settings.favoritePuzzles.contains(entry.name), done, yours,
       !home_model::status(model, entry).empty(), !done && home_model::progressOf(model, entry) > 0,
       context.suggestion && *context.suggestion == entry.name, model.community(entry).has_value(),
       entry.key && context.suggestedKeys.contains(*entry.key)});
  // The wide row's own parts, above the bits every puzzle row has.
  if (kind == ViewKind::wideRow) {
    // The list above has eight flags, bits 0 to 7, so these start at bit 8; a ninth flag there
    // would run into them. A wide row that is a done favourite with no puzPath, outside the feed
    // grouping, has 1 + 2 = 3 below and (2 + 4) << 8 = 1536 here, together 1539.
    shape |= bits({!entry.notes.empty(), !entry.puzPath, !context.byFeed}) << 8;
  }
  return shape;
}

ItemView::ItemView(ListContext& context, ViewKind kind) : context_(context), kind_(kind) {
  // The event box gets no visible window of its own, so the view is drawn on its parent's window
  // and still receives events.
  set_visible_window(false);
}

// A positive height is imposed on the view; 0 gives the choice back to its contents, which is how
// the view can be measured.
void ItemView::setHeight(int height) {
  if (height == height_) return;
  height_ = height;
  queue_resize();
}

void ItemView::get_preferred_height_vfunc(int& minimum, int& natural) const {
  // With a height set the children are not asked, which spares the layout of their texts for each
  // view that is placed.
  if (height_ > 0) {
    minimum = natural = height_;
  } else {
    Gtk::EventBox::get_preferred_height_vfunc(minimum, natural);
  }
}

void ItemView::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  // GTK may ask for the height with or without a width, so both answers have to agree.
  if (height_ > 0) {
    minimum = natural = height_;
  } else {
    Gtk::EventBox::get_preferred_height_for_width_vfunc(width, minimum, natural);
  }
}

void LineLabel::get_preferred_height_vfunc(int& minimum, int& natural) const {
  // One line of Latin text is taken to be as tall as any other in the same style, so its height is
  // measured once and then given out. Other scripts may bring in fonts of another height and are
  // measured each time. A negative minimum_ means not measured yet.
  const bool known = latin(get_text());
  if (known && minimum_ >= 0) {
    minimum = minimum_;
    natural = natural_;
    return;
  }
  Gtk::Label::get_preferred_height_vfunc(minimum, natural);
  if (known) {
    minimum_ = minimum;
    natural_ = natural;
  }
}

void LineLabel::on_style_updated() {
  // Another font, size or weight.
  minimum_ = natural_ = -1;
  Gtk::Label::on_style_updated();
}

ShortenedLabel::ShortenedLabel() {
  set_ellipsize(Pango::ELLIPSIZE_END);
  set_xalign(0);
}

ShortenedLabel::~ShortenedLabel() {
  // The queued callback holds a bare `this`, and would otherwise run on a label that is gone.
  pending_.disconnect();
}

void ShortenedLabel::setTexts(std::string whole, std::string shorter) {
  // Only the whole text is ever measured, so a new short text leaves the known width valid.
  if (whole != whole_) wholeWidth_ = -1;
  whole_ = std::move(whole);
  shorter_ = std::move(shorter);
  const int width = get_allocated_width();
  // A widget that has not been laid out reports a width of 1, which says nothing about the room it
  // will get; until then the whole text stands, and on_size_allocate() corrects it.
  const std::string& text = get_realized() && width > 1 ? textFor(width) : whole_;
  if (get_text() != text) set_text(text);
}

// Measures the whole text when first needed and keeps the width. A whole text of 240 in a room of
// 200 gives way to the short one, or stays and is ellipsized when there is no short one. The
// reference is to a member, which setTexts() overwrites.
const std::string& ShortenedLabel::textFor(int width) {
  if (wholeWidth_ < 0) {
    int height = 0;
    create_pango_layout(whole_)->get_pixel_size(wholeWidth_, height);
  }
  return wholeWidth_ <= width || shorter_.empty() ? whole_ : shorter_;
}

void ShortenedLabel::on_size_allocate(Gtk::Allocation& allocation) {
  LineLabel::on_size_allocate(allocation);
  const std::string& text = textFor(allocation.get_width());
  // One waiting callback is enough for several allocations, because it reads the width when it
  // runs.
  if (get_text() == text || pending_.connected()) return;
  // Not while the window is being laid out: the label's request does not depend on its
  // text (it is cut to what it is given), so the next layout gives it the same width.
  pending_ = Glib::signal_idle().connect(
      [this] {
        // Asked again and not captured: the texts or the width may have changed since the callback
        // was queued.
        const std::string& now = textFor(get_allocated_width());
        if (get_text() != now) set_text(now);
        return false;
      },
      Glib::PRIORITY_HIGH_IDLE);
}

void ShortenedLabel::on_style_updated() {
  // The width was measured in the old font.
  wholeWidth_ = -1;
  LineLabel::on_style_updated();
}

ProgressBar::ProgressBar(int width, int height, bool namesShare) : namesShare_(namesShare) {
  // Drawn in the row's window: a window of its own would take the row's clicks.
  set_has_window(false);
  set_size_request(width, height);
  set_valign(Gtk::ALIGN_CENTER);
}

void ProgressBar::setValue(double value) {
  // Shares outside 0 to 1 are cut, so the fill cannot leave the track. A share of 0.456 gives a
  // tooltip of 46 percent, and an unchanged share costs neither a tooltip nor a redraw.
  value = std::clamp(value, 0.0, 1.0);
  if (value == value_) return;
  value_ = value;
  if (namesShare_) {
    set_tooltip_text(
        L10n::current().libraryPercentFilled(static_cast<int>(std::lround(value * 100))));
  }
  queue_draw();
}

bool ProgressBar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  // The ends are half circles up to a height of 8: a bar 6 high has a radius of 3, one 5 high has
  // 2.5.
  const double r = std::min(4.0, h / 2);
  auto rounded = [&](double width) {
    cr->begin_new_sub_path();
    cr->arc(width - r, r, r, -M_PI / 2, 0);
    cr->arc(width - r, h - r, r, 0, M_PI / 2);
    cr->arc(r, h - r, r, M_PI / 2, M_PI);
    cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
  };
  const Gdk::RGBA track = rgba(kProgressTrack), fill = rgba(kProgressFill);
  rounded(w);
  cr->set_source_rgba(track.get_red(), track.get_green(), track.get_blue(), 1);
  cr->fill();
  if (value_ > 0) {
    cr->save();
    // The fill is the full-length bar cut by a rectangle, not a shorter bar, so a small share
    // stays inside the rounded left end. On a bar 44 wide, 0.05 shows the first 2.2 pixels of that
    // shape.
    cr->rectangle(0, 0, w * value_, h);
    cr->clip();
    rounded(w);
    cr->set_source_rgba(fill.get_red(), fill.get_green(), fill.get_blue(), 1);
    cr->fill();
    cr->restore();
  }
  return true;
}

// ---- Puzzle rows ----

PuzzleRow::PuzzleRow(ListContext& context, ViewKind kind, RowMenu& menu)
    : ItemView(context, kind),
      menu_(menu),
      badgeSize_(kind == ViewKind::compactRow ? 16 : 17),
      progress_(kind == ViewKind::compactRow ? 36 : 44, kind == ViewKind::compactRow ? 5 : 6,
                kind != ViewKind::compactRow) {
  add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK | Gdk::BUTTON_PRESS_MASK |
             Gdk::BUTTON_RELEASE_MASK);
  set_app_paintable(true);
  check_.set_valign(Gtk::ALIGN_CENTER);
  check_.set_focus_on_click(false);
  check_.signal_toggled().connect([this] {
    // bind() sets the checkbox too, which also emits this signal. Without the flag, binding a row
    // would edit the selection and start a rebuild in the middle of the bind.
    if (binding_ || !entry_) return;
    // The selection is the state's; the rebuild ticks the boxes of every row of the entry.
    auto& selected = context_.actions.state().selected;
    if (check_.get_active()) {
      selected.insert(entry_->name);
    } else {
      selected.erase(entry_->name);
    }
    context_.actions.rebuild();
  });
  title_.get_style_context()->add_class("home-row-title");
  for (Gtk::Image* badge : {&favBadge_, &doneBadge_, &suggestedBadge_}) {
    badge->set_valign(Gtk::ALIGN_CENTER);
    // The subclasses call show_all() at the end of their constructors; parts marked like this stay
    // hidden through it, and bind() alone decides whether they show.
    badge->set_no_show_all(true);
    badge->set_margin_start(8);
  }
  // Fixed names: a widget whose name changes is styled anew with all it holds, which would
  // restyle every row bound while scrolling. The row's identity is `rowId()`.
  set_name("row");
  favBadge_.set_name("fav-badge");
  suggestedBadge_.set_name("suggested-badge");
  yourSlot_.set_name("you");
  favorite_.set_name("row-favorite");
  doneBadge_.set_tooltip_text(L10n::current().libraryDoneTooltip());
  setAccessibleName(doneBadge_, L10n::current().libraryDoneTooltip());
  setAccessibleName(favBadge_, L10n::current().libraryFavoriteBadge());
  accessible_ = get_accessible();
  checkAccessible_ = check_.get_accessible();
  suggestedBadge_.set_tooltip_text(L10n::current().librarySuggestedTooltip());
  yourSlot_.set_no_show_all(true);
  yourSlot_.set_valign(Gtk::ALIGN_CENTER);
  yourSlot_.set_margin_start(kind == ViewKind::compactRow ? 4 : 8);
  status_.set_no_show_all(true);
  status_.setFeatures("tnum");
  progress_.set_no_show_all(true);
  starsSlot_.set_valign(Gtk::ALIGN_CENTER);
  iconButton(favorite_, favoriteGlyph_, 48);
  favorite_.signal_clicked().connect([this] {
    if (entry_) context_.actions.toggleFavorite(*entry_);
  });

  press_ = Gtk::GestureMultiPress::create(*this);
  // 0 listens to all mouse buttons; by default the gesture reports only the first, and the right
  // button's menu would not open.
  press_->set_button(0);
  press_->signal_pressed().connect([this](int presses, double, double) {
    menuOpened_ = false;
    // Remembers whether the press fell on the row itself. The release asks the same again, so a
    // press that starts or ends on the checkbox or a chip is no tap.
    pressedHere_ = ownEvent(*this);
    // A double click plays at its second press, without waiting for the release. In full: first
    // press, first release (tap), second press (doubleTap), and a second release that counts two
    // presses and is ignored below.
    playedOnPress_ = pressedHere_ && press_->get_current_button() == 1 && presses == 2;
    if (playedOnPress_) {
      // The press that plays is no long press: the solving screen covers the list before
      // its release, which then never comes here to end the wait for one.
      longPress_->reset();
      doubleTap();
    }
  });
  press_->signal_released().connect([this](int presses, double x, double y) {
    if (!pressedHere_ || !ownEvent(*this)) return;
    const unsigned button = press_->get_current_button();
    if (button == 3) {
      openMenu(x, y);
    } else if (button == 1 && presses == 1 && !menuOpened_) {
      tap();
    }
  });
  longPress_ = Gtk::GestureLongPress::create(*this);
  // By default the gesture takes touches only; this lets a held mouse button open the menu too.
  longPress_->set_touch_only(false);
  longPress_->signal_pressed().connect([this](double x, double y) {
    if (playedOnPress_) return;
    menuOpened_ = true;
    // A long press ends in a timer, outside any event: the menu is given the press that
    // started it, without which GTK warns and cannot tell the menu which seat it serves.
    if (entry_) {
      menu_.open(*this, *entry_, x, y,
                 longPress_->get_last_event(longPress_->get_current_sequence()));
    }
  });
}

// A running colour animation ends with the widget: GTK drops its tick callbacks.
PuzzleRow::~PuzzleRow() = default;

void PuzzleRow::tap() {
  if (!entry_) return;
  // A copy, so that the entry lasts through the call even if the call leads to this row being
  // rebound or its entry replaced.
  const Entry entry = *entry_;
  context_.actions.setSuggestion(entry);
  if (context_.compact) context_.actions.scrollToTop();
}

void PuzzleRow::doubleTap() {
  // The compact layout has no double tap: there the first tap has already sent the list back to
  // its top.
  if (!entry_ || context_.compact) return;
  context_.actions.play(*entry_);
}

void PuzzleRow::openMenu(double x, double y) {
  if (entry_) menu_.open(*this, *entry_, x, y);
}

void PuzzleRow::setGlyph(Gtk::Image& image, std::string_view icon, int size,
                         const Gdk::RGBA& color) {
  // Keeps one record per image of what was last put in it, so a row rebound with the same icon,
  // size and colour skips fetching the glyph. The colour is part of the comparison, so that a
  // change of theme gets through. `icon` is kept as a view and not copied, so its characters must
  // outlive the row; the callers here pass literals.
  auto shown = std::find_if(glyphs_.begin(), glyphs_.end(),
                            [&image](const ShownGlyph& g) { return g.image == &image; });
  if (shown != glyphs_.end() && shown->icon == icon && shown->size == size &&
      shown->color == color) {
    return;
  }
  if (shown == glyphs_.end()) shown = glyphs_.insert(glyphs_.end(), ShownGlyph{&image, {}, 0, {}});
  *shown = ShownGlyph{&image, icon, size, color};
  auto pixbuf = glyphPixbuf(icon, size, color);
  // The cached glyph may be the very one the image holds already, and setting it again would only
  // cause work.
  if (pixbuf && image.get_pixbuf() != pixbuf) image.set(pixbuf);
  image.set_size_request(size, size);
}

void PuzzleRow::setOwnTooltip(Gtk::Widget& widget, std::string& shown, const std::string& text) {
  // Compares with the row's own copy and does not ask the widget. That holds only while nothing
  // else sets this widget's tooltip.
  if (text == shown) return;
  shown = text;
  widget.set_tooltip_text(text);
}

void PuzzleRow::nameAccessible(const Glib::RefPtr<Atk::Object>& accessible, std::string& shown,
                               const std::string& name) {
  // Without an accessible object nothing is recorded in `shown`. With one, an unchanged name is
  // not set again, which would be announced to assistive tools for nothing.
  if (!accessible || name == shown) return;
  shown = name;
  accessible->set_name(name);
}

void PuzzleRow::bindStars(const Entry& entry, int size) {
  const auto community = context_.model->community(entry);
  const std::pair<double, int> key =
      community ? std::pair{community->average, community->count} : std::pair{0.0, 0};
  // The stars are rebuilt only for another average or count; a puzzle without a rating compares as
  // 0 and 0. shownStars_ starts empty, so the first bind builds them in any case. `size` is not
  // compared, as each kind of row passes a fixed one.
  if (shownStars_ && *shownStars_ == key) return;
  shownStars_ = key;
  dropChildren(starsSlot_);
  std::optional<double> average;
  std::optional<int> count;
  if (community) {
    average = community->average;
    count = community->count;
  }
  auto* stars = Gtk::make_managed<CommunityStars>(average, count, size);
  starsSlot_.pack_start(*stars, false, false);
}

void PuzzleRow::bindYourStars(const Entry& entry) {
  // 0 stands both for no stars given and for stars that are not to be shown; in either case the
  // slot is hidden.
  const int stars = home_model::showsYourStars(*context_.model, entry, context_.guest)
                        ? home_model::stars(*context_.model, entry)
                        : 0;
  if (stars != shownYours_) {
    shownYours_ = stars;
    dropChildren(yourSlot_);
    if (stars > 0) {
      auto* chip = Gtk::make_managed<YourStarsChip>(
          stars,
          [this] {
            // Reads the entry at the click. The chip outlives a rebind to another puzzle with the
            // same number of stars, and an entry captured here would then be the wrong one.
            if (entry_) context_.actions.showInfo(*entry_);
          },
          true);
      yourSlot_.pack_start(*chip, false, false);
      chip->show_all();
    }
  }
  yourSlot_.set_visible(stars > 0);
}

void PuzzleRow::bind(const LibraryItem& item, int index) {
  // An item without an entry leaves the row as it was, with its former entry.
  if (!item.entry) return;
  const Entry& entry = *item.entry;
  const home_model::LibraryModel& model = *context_.model;
  const AppLocalizations& m = L10n::current();
  const ThemeColors& theme = themeColors();
  binding_ = true;
  std::string id = home_model::rowId(entry, item.feedId);
  // Tells a refresh of the same row from a view handed over to another one. Only the first fades
  // to its new background; a view taken from the pool would otherwise drag the colour of its
  // former row into view.
  const bool same = id == rowId_;
  rowId_ = std::move(id);
  entry_ = &entry;
  index_ = index;
  suggested_ = context_.suggestion && *context_.suggestion == entry.name;
  done_ = model.done(entry);

  animateTo(rowBackground(index, suggested_), same);

  check_.set_active(context_.actions.state().selected.contains(entry.name));
  // Worked out again only for another title or language.
  if (title_.text() != entry.title || checkMessages_.get() != &m) {
    // Held, so that no other language's messages can come to lie where these did.
    checkMessages_ = L10n::currentShared();
    nameAccessible(checkAccessible_, checkName_, m.librarySelectPuzzle(entry.title));
  }

  // Set after the comparison above, which needs the title bound before; the other way round the
  // checkbox would keep the former puzzle's name.
  title_.setText(entry.title);
  // Only the wide row makes a suggested title bolder; the compact row shows the suggestion by its
  // background alone.
  setClass(title_, "suggested", suggested_ && kind_ == ViewKind::wideRow);
  setClass(title_, "done", done_);
  title_.setStrike(done_ ? std::optional<Gdk::RGBA>(theme.outline) : std::nullopt);

  const auto& settings = model.view().settings;
  const bool favourite = settings.favoritePuzzles.contains(entry.name);
  setGlyph(favBadge_, "favorite-fill", badgeSize_, theme.primary);
  favBadge_.set_visible(favourite);
  setGlyph(doneBadge_, "check_circle-fill", badgeSize_,
           rgba(theme.dark ? Palette::dark().success : Palette::light().success));
  doneBadge_.set_visible(done_);
  bindYourStars(entry);
  // A puzzle that a player of the party suggested.
  setGlyph(suggestedBadge_, "lightbulb", badgeSize_, theme.primary);
  suggestedBadge_.set_visible(entry.key && context_.suggestedKeys.count(*entry.key) > 0);

  const std::string status = home_model::status(model, entry);
  status_.setText(status);
  status_.set_visible(!status.empty());
  const double progress = home_model::progressOf(model, entry);
  progress_.setValue(progress);
  // Both conditions are also in rowShape(): a done puzzle shows its badge and no bar, and one not
  // begun shows neither.
  progress_.set_visible(!done_ && progress > 0);

  setGlyph(favoriteGlyph_, favourite ? "favorite-fill" : "favorite", 20,
           favourite ? theme.primary : theme.onSurfaceVariant);
  setOwnTooltip(favorite_, favoriteTip_,
                favourite ? m.libraryUnfavoritePuzzle() : m.libraryFavoritePuzzle());

  shape_ = rowShape(context_, item, kind_);
  // Starts the flag with the texts that both layouts have. bindCells() then narrows it with its
  // own, so this line has to come first.
  latinText_ = latin(entry.title) && latin(status);
  bindCells(entry);
  // The texts are drawn, not labels: the row names what it shows.
  nameAccessible(accessible_, accessibleName_, title_.text());
  // Cells and status are joined by the separator only where both have text. cellsText() reads what
  // bindCells() has just set, so it cannot be called earlier.
  std::string description = cellsText();
  if (!status.empty()) description += (description.empty() ? "" : " · ") + status;
  if (accessible_ && description != accessibleDescription_) {
    accessibleDescription_ = description;
    accessible_->set_description(description);
  }
  binding_ = false;
}

void PuzzleRow::animateTo(const Gdk::RGBA& target, bool animate) {
  // Nothing to do when the row already shows the colour or is on its way to it; starting again
  // would stretch the fade with each refresh.
  if (target == target_ && (tick_ || shown_ == target)) return;
  target_ = target;
  // A row that is not on screen, or a user without animations, gets the colour at once. A fade
  // still running is removed first, or its next frame would overwrite the colour set here.
  if (!animate || !animationsOn() || !get_mapped()) {
    if (tick_) {
      remove_tick_callback(tick_);
      tick_ = 0;
    }
    shown_ = target;
    queue_draw();
    return;
  }
  // Starts from the colour on screen, which in the middle of a fade is a mixture, so a new target
  // causes no jump. The 0 below has the next frame set the start time.
  from_ = shown_;
  animationStart_ = 0;
  // The callback already running reads from_, target_ and the start time afresh on each frame, so
  // it carries on with the new values; a second one would only double the work.
  if (tick_) return;
  tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const gint64 now = clock->get_frame_time();
    if (animationStart_ == 0) animationStart_ = now;
    // Frame times are in microseconds, so the 200 ms are 200000 and a frame 50000 after the first
    // gives t = 0.25. The cap makes a late last frame end exactly on the target.
    const double t = std::min(1.0, (now - animationStart_) / (kAnimationMs * 1000.0));
    shown_ = mix(from_, target_, t);
    queue_draw();
    if (t >= 1) {
      // Returning false removes the callback, so its id is cleared here; animateTo() would
      // otherwise take the fade for a running one and not start the next.
      tick_ = 0;
      return false;
    }
    return true;
  });
}

bool PuzzleRow::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  cr->rectangle(0, 0, w, h);
  cr->set_source_rgba(shown_.get_red(), shown_.get_green(), shown_.get_blue(), shown_.get_alpha());
  cr->fill();
  // The hover colour is translucent and laid over the background, so stripe and highlight stay
  // visible through it. The cells come last, drawn by the base class.
  if (hovered_) {
    const Gdk::RGBA hover = hoverColor();
    cr->rectangle(0, 0, w, h);
    cr->set_source_rgba(hover.get_red(), hover.get_green(), hover.get_blue(), hover.get_alpha());
    cr->fill();
  }
  return Gtk::EventBox::on_draw(cr);
}

bool PuzzleRow::on_enter_notify_event(GdkEventCrossing* event) {
  // GDK_NOTIFY_INFERIOR reports a crossing between the row and a window inside it, such as a
  // button's. The pointer is still over the row then, and reacting would make the hover flicker.
  if (event->detail != GDK_NOTIFY_INFERIOR && !hovered_) {
    hovered_ = true;
    queue_draw();
  }
  return false;
}

bool PuzzleRow::on_leave_notify_event(GdkEventCrossing* event) {
  if (event->detail != GDK_NOTIFY_INFERIOR && hovered_) {
    hovered_ = false;
    queue_draw();
  }
  return false;
}

WideRow::WideRow(ListContext& context, RowMenu& menu)
    : PuzzleRow(context, ViewKind::wideRow, menu),
      date_(RowText::Width::column, RowText::Sharing::shared),
      feed_(RowText::Width::column, RowText::Sharing::shared),
      author_(RowText::Width::column, RowText::Sharing::shared) {
  // Insets and column widths are those of the header line in HomeListCard: 12, then 48, date,
  // title, 180, 200, rating, 48 and 12. A change on one side alone moves the titles off their
  // columns.
  cells_.set_margin_start(12);
  cells_.set_margin_end(12);
  checkBox_.set_size_request(kColumnCheck, -1);
  checkBox_.pack_start(check_, false, false);
  cells_.pack_start(checkBox_, false, false);
  date_.get_style_context()->add_class("home-row-dim");
  date_.get_style_context()->add_class("home-row-date");
  date_.setFeatures("tnum");
  date_.set_size_request(home_list::dateColumnWidth(), -1);
  cells_.pack_start(date_, false, false);

  // The title is not given the spare room, so the badges follow right after its text and the room
  // is left at the end of the line.
  titleLine_.pack_start(title_, false, true);
  titleLine_.pack_start(favBadge_, false, false);
  titleLine_.pack_start(doneBadge_, false, false);
  titleLine_.pack_start(yourSlot_, false, false);
  titleLine_.pack_start(suggestedBadge_, false, false);
  for (Gtk::Image* g : {&note_, &pdf_}) {
    g->set_margin_start(6);
    g->set_no_show_all(true);
    g->set_valign(Gtk::ALIGN_CENTER);
    titleLine_.pack_start(*g, false, false);
  }
  pdf_.set_tooltip_text(L10n::current().libraryPdfOnly());
  status_.get_style_context()->add_class("home-row-status");
  status_.set_margin_start(10);
  titleLine_.pack_start(status_, false, false);
  progress_.set_margin_start(10);
  titleLine_.pack_start(progress_, false, false);
  titleLine_.set_margin_end(8);
  cells_.pack_start(titleLine_, true, true);

  feed_.get_style_context()->add_class("home-row-dim");
  feed_.set_size_request(kColumnFeed, -1);
  feed_.set_no_show_all(true);
  cells_.pack_start(feed_, false, false);
  author_.get_style_context()->add_class("home-row-dim");
  author_.set_size_request(200, -1);
  cells_.pack_start(author_, false, false);
  starsSlot_.set_size_request(
      home_list::ratingColumnWidth(L10n::current().guestLibraryColumnRating()), -1);
  starsSlot_.set_halign(Gtk::ALIGN_START);
  cells_.pack_start(starsSlot_, false, false);
  // As wide as its column and as tall as the row: a 48-high button would make every row
  // 48 high.
  favorite_.set_size_request(kColumnFavorite, kItemHeight);
  cells_.pack_start(favorite_, false, false);
  add(cells_);
  show_all();
}

void WideRow::bindCells(const Entry& entry) {
  const ThemeColors& theme = themeColors();
  date_.setText(dateText(entry));
  setGlyph(note_, "notes", 16, theme.secondary);
  note_.set_visible(!entry.notes.empty());
  // The tooltip is set even for empty notes, so that a reused row does not keep the former
  // puzzle's notes.
  setOwnTooltip(note_, noteTip_, entry.notes);
  setGlyph(pdf_, "picture_as_pdf", 16, theme.error);
  pdf_.set_visible(!entry.puzPath);
  feed_.set_visible(!context_.byFeed);
  // Under feed headers the cell is hidden and its text left from an earlier bind, which is why
  // cellsText() tests byFeed as well.
  if (!context_.byFeed) feed_.setText(feedLabel(context_, entry));
  const int authorWidth = context_.byFeed ? 240 : 200;
  int w = 0, h = 0;
  author_.get_size_request(w, h);
  // A size request queues a layout, so it is made only when the grouping has changed. The two
  // widths are those HomeListCard::refresh() gives the author's title.
  if (w != authorWidth) author_.set_size_request(authorWidth, -1);
  author_.setText(entry.author);
  bindStars(entry, 16);
  latinText_ = latinText_ && latin(date_.text()) && latin(feed_.text()) && latin(author_.text());
}

std::string WideRow::cellsText() const {
  // The date cell always has text, a dash when there is no date, so the separators can follow it
  // without a test.
  std::string text = date_.text();
  if (!context_.byFeed && !feed_.text().empty()) text += " · " + feed_.text();
  if (!author_.text().empty()) text += " · " + author_.text();
  return text;
}

CompactRow::CompactRow(ListContext& context, RowMenu& menu)
    : PuzzleRow(context, ViewKind::compactRow, menu) {
  cells_.set_margin_start(4);
  cells_.set_margin_end(8);
  // The 6 above and 6 below are the 12 taken off the favourite button further down: 34 + 12 gives
  // the 46 of kItemHeight.
  cells_.set_margin_top(6);
  cells_.set_margin_bottom(6);
  // The title starts 8 after the checkbox, never against it.
  check_.set_margin_end(8);
  cells_.pack_start(check_, false, false);
  lines_.set_valign(Gtk::ALIGN_CENTER);
  titleLine_.pack_start(title_, false, true);
  titleLine_.pack_start(favBadge_, false, false);
  titleLine_.pack_start(doneBadge_, false, false);
  titleLine_.pack_start(yourSlot_, false, false);
  titleLine_.pack_start(suggestedBadge_, false, false);
  lines_.pack_start(titleLine_, false, false);
  details_.get_style_context()->add_class("home-row-details");
  detailLine_.set_margin_top(2);
  detailLine_.pack_start(details_, false, true);
  status_.get_style_context()->add_class("home-row-details-status");
  status_.set_margin_start(8);
  detailLine_.pack_start(status_, false, false);
  progress_.set_margin_start(8);
  detailLine_.pack_start(progress_, false, false);
  lines_.pack_start(detailLine_, false, false);
  cells_.pack_start(lines_, true, true);
  starsSlot_.set_margin_start(8);
  cells_.pack_start(starsSlot_, false, false);
  // The row's height less its insets, so that two lines of text decide it.
  favorite_.set_size_request(kColumnFavorite, kItemHeight - 12);
  cells_.pack_start(favorite_, false, false);
  add(cells_);
  show_all();
}

void CompactRow::bindCells(const Entry& entry) {
  std::string details;
  // Empty parts are dropped with their separator, so a puzzle with a date and an author but no
  // feed reads "date · author", without a leading dot.
  auto join = [&details](const std::string& part) {
    if (part.empty()) return;
    if (!details.empty()) details += " · ";
    details += part;
  };
  if (!context_.byFeed) join(feedLabel(context_, entry));
  // The date is tested here because dateText() would answer with a dash, which has its place in a
  // column but not in a joined line.
  if (entry.date) join(dateText(entry));
  join(entry.author);
  details_.setText(details);
  bindStars(entry, 14);
  latinText_ = latinText_ && latin(details);
}

std::string CompactRow::cellsText() const {
  return details_.text();
}

// ---- Headings ----

HeadingView::HeadingView(ListContext& context, bool compact)
    : ItemView(context, ViewKind::heading) {
  const int inset = compact ? 16 : 20;
  line_.set_margin_start(inset);
  line_.set_margin_end(inset);
  heart_.set_no_show_all(true);
  heart_.set_margin_end(8);
  heart_.set_valign(Gtk::ALIGN_CENTER);
  line_.pack_start(heart_, false, false);
  oneLine(text_);
  text_.get_style_context()->add_class("home-heading");
  text_.set_valign(Gtk::ALIGN_CENTER);
  line_.pack_start(text_, false, true);
  oneLine(note_);
  note_.set_no_show_all(true);
  note_.set_margin_start(8);
  note_.set_valign(Gtk::ALIGN_CENTER);
  TextStyles::caption(note_);
  // Written once, here; bind() only shows or hides it.
  note_.set_text(L10n::current().unofficialHeadingNote());
  line_.pack_start(note_, true, true);
  add(line_);
  show_all();
}

void HeadingView::bind(const LibraryItem& item, int index) {
  index_ = index;
  if (item.favorites) {
    auto pixbuf = glyphPixbuf("favorite-fill", 16, themeColors().primary);
    if (pixbuf && heart_.get_pixbuf() != pixbuf) heart_.set(pixbuf);
  }
  heart_.set_visible(item.favorites);
  // The uppercasing goes through Glib::ustring, which handles whole characters where a byte-wise
  // one would miss accented letters. Language names keep their own case.
  setText(text_, item.language ? item.title : std::string(Glib::ustring(item.title).uppercase()));
  text_.set_name(item.favorites ? "favorites-heading" : item.key.value_or(""));
  set_name(text_.get_name());
  setClass(text_, "sub", item.sub);
  setClass(text_, "language", item.language);
  note_.set_visible(item.note);
  // These flags are this view's own and mean something else than the bits of a puzzle row, so
  // shapes are told apart by kind as well as by number.
  shape_ = bits({item.favorites, item.sub, item.language, item.note});
  latinText_ = latin(text_.get_text()) && latin(note_.get_text());
}

// ---- Feed headers ----

FeedHeaderView::FeedHeaderView(ListContext& context, bool compact)
    : ItemView(context, ViewKind::feedHeader) {
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  get_style_context()->add_class("home-feed-header");
  line_.set_margin_start(compact ? 8 : 12);
  line_.set_margin_end(compact ? 8 : 12);
  foldBox_.set_size_request(compact ? 40 : 48, -1);
  fold_.set_halign(Gtk::ALIGN_CENTER);
  foldBox_.pack_start(fold_, true, true);
  line_.pack_start(foldBox_, false, false);

  badgeSlot_.set_no_show_all(true);
  badgeSlot_.set_margin_end(8);
  badgeSlot_.set_valign(Gtk::ALIGN_CENTER);
  titleArea_.pack_start(badgeSlot_, false, false);
  oneLine(name_);
  name_.get_style_context()->add_class("home-feed-name");
  // Beside the by-line it leaves that a share; above it (a narrow list) it has the line.
  nameCap_ = Gtk::make_managed<RoomShare>(name_, compact ? 1.0 : 0.7);
  titleArea_.pack_start(*nameCap_, false, true);
  streakSlot_.set_no_show_all(true);
  streakSlot_.set_margin_start(8);
  streakSlot_.set_valign(Gtk::ALIGN_CENTER);
  titleArea_.pack_start(streakSlot_, false, false);
  pill_.set_text(L10n::current().libraryUnofficialFlair());
  pill_.get_style_context()->add_class("home-feed-pill");
  pill_.set_no_show_all(true);
  pill_.set_margin_start(8);
  pill_.set_valign(Gtk::ALIGN_CENTER);
  titleArea_.pack_start(pill_, false, false);
  oneLine(byLine_);
  // The by-line takes what the name leaves, never the name's room.
  byLine_.set_max_width_chars(1);
  TextStyles::caption(byLine_);
  // RoomShare looks for this widget among its ancestors to learn the width it may share, so the
  // name has to stay inside it.
  room_ = Gtk::make_managed<TitleRoom>(titleArea_);
  if (compact) {
    // A narrow list has no room beside the name: the by-line goes under it.
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    column->set_valign(Gtk::ALIGN_CENTER);
    column->pack_start(*room_, false, false);
    column->pack_start(byLine_, false, false);
    line_.pack_start(*column, true, true);
  } else {
    byLine_.set_margin_start(8);
    titleArea_.pack_start(byLine_, true, true);
    line_.pack_start(*room_, true, true);
  }

  iconButton(support_, supportGlyph_, 48);
  support_.set_no_show_all(true);
  support_.signal_clicked().connect([this] {
    if (!supportLink_.empty()) openLink(*this, supportLink_);
  });
  line_.pack_start(support_, false, false);
  iconButton(plus_, plusGlyph_, 48);
  plus_.set_no_show_all(true);
  plus_.signal_clicked().connect([this] {
    // bindPlus() chooses what the button does for the bound feed; this handler is connected once
    // and serves all of them.
    if (plusAction_) plusAction_();
  });
  line_.pack_start(plus_, false, false);
  iconButton(favorite_, favoriteGlyph_, 48);
  favorite_.set_no_show_all(true);
  favorite_.signal_clicked().connect([this] {
    if (!feedId_.empty()) context_.actions.toggleFavoriteFeed(feedId_);
  });
  line_.pack_start(favorite_, false, false);
  add(line_);
  show_all();
}

bool FeedHeaderView::on_button_press_event(GdkEventButton* event) {
  // Only noted here, and the event is passed on. A fold needs the press and the release both on
  // the header itself.
  pressedHere_ = event->button == 1 && ownEvent(*this);
  return false;
}

bool FeedHeaderView::on_button_release_event(GdkEventButton* event) {
  // A click on one of the header's buttons is the button's alone.
  const bool fold = pressedHere_ && event->button == 1 && ownEvent(*this) && !feedId_.empty();
  // Cleared before the decision is acted on, so that one press folds at most once.
  pressedHere_ = false;
  if (!fold) return false;
  context_.actions.toggleFeed(feedId_);
  return true;
}

void FeedHeaderView::bindPlus(const LibraryFeed& feed) {
  // Dropped first, because the view may come from another feed: in the cases below that hide the
  // button no action is left behind.
  plusAction_ = nullptr;
  const AppLocalizations& m = L10n::current();
  const ThemeColors& theme = themeColors();
  bool shown = context_.actions.canAddPuzzles() && context_.hasLibrary && feed.id != "gone";
  Gdk::RGBA color = theme.primary;
  // Three cases follow: the feed "own" adds the user's puzzles, a feed with a known source browses
  // it, and a feed whose source is not in the list shows no button.
  if (shown && feed.id == "own") {
    setTooltip(plus_, m.libraryAddOwnTooltip());
    plusAction_ = [this] { context_.actions.addOwn(); };
  } else if (shown) {
    std::optional<PuzzleSource> source;
    for (const PuzzleSource& s : context_.actions.state().sources().all()) {
      if (s.id == feed.id) {
        source = s;
        break;
      }
    }
    if (!source) {
      shown = false;
    } else if (source->unofficial && !unofficial::unofficialAllowed()()) {
      setTooltip(plus_, m.libraryBrowseFeedPausedTooltip(feed.name));
      color = theme.outline;
      plusAction_ = [this] { context_.actions.showSettings(SettingsGroup::puzzles); };
    } else {
      setTooltip(plus_, m.libraryBrowseFeedTooltip(feed.name));
      // The source is captured by value, as the list it came from may have changed by the time of
      // the click.
      plusAction_ = [this, source = *source] { context_.actions.browseFeed(source); };
    }
  }
  plus_.set_name("feed-plus-" + feed.id);
  if (shown) {
    auto pixbuf = glyphPixbuf("add", 24, color);
    if (pixbuf && plusGlyph_.get_pixbuf() != pixbuf) plusGlyph_.set(pixbuf);
  }
  plus_.set_visible(shown);
}

void FeedHeaderView::bind(const LibraryItem& item, int index) {
  if (!item.feed) return;
  const LibraryFeed& feed = *item.feed;
  const AppLocalizations& m = L10n::current();
  const ThemeColors& theme = themeColors();
  index_ = index;
  feedId_ = feed.id;
  collapsed_ = item.collapsed;
  set_name("feed-" + feed.id);

  auto foldPixbuf = glyphPixbuf(item.collapsed ? "keyboard_arrow_right" : "keyboard_arrow_down", 24,
                                theme.onSurfaceVariant);
  if (foldPixbuf && fold_.get_pixbuf() != foldPixbuf) fold_.set(foldPixbuf);

  // A badge helps only where the library spans several languages, and needs a feed that names its
  // own.
  const bool badge = context_.spansLanguages && feed.language && !feed.language->empty();
  // The language is not empty when there is a badge, so an empty key means none. "fr/" and "fr/CA"
  // differ, so a change of country alone rebuilds the badge.
  const std::string badgeKey =
      badge ? *feed.language + "/" + feed.country.value_or("") : std::string();
  if (badgeKey != shownBadge_) {
    shownBadge_ = badgeKey;
    dropChildren(badgeSlot_);
    if (badge) {
      auto* b = Gtk::make_managed<FeedBadge>(*feed.language, feed.country.value_or(""));
      badgeSlot_.pack_start(*b, false, false);
      b->show_all();
    }
  }
  badgeSlot_.set_name("feed-badge-" + feed.id);
  badgeSlot_.set_visible(badge);

  setText(name_, feed.name);

  std::optional<FeedStreak> streak;
  if (context_.streaks) streak = context_.streaks(feed.id);
  const bool streakChanged =
      streak.has_value() != shownStreak_.has_value() ||
      (streak && (streak->text != shownStreak_->text || streak->label != shownStreak_->label ||
                  streak->atRisk != shownStreak_->atRisk));
  if (streakChanged) {
    shownStreak_ = streak;
    dropChildren(streakSlot_);
    if (streak) {
      auto* b = Gtk::make_managed<StreakBadge>(streak->text, streak->label, streak->atRisk, 16);
      streakSlot_.pack_start(*b, false, false);
      b->show_all();
    }
  }
  streakSlot_.set_name("feed-streak-" + feed.id);
  streakSlot_.set_visible(streak.has_value());

  const auto& settings = context_.actions.state().settings();
  const bool favourite = settings.isFavoriteFeed(feed.id);
  pill_.set_name("feed-unofficial-" + feed.id);
  // The pill needs both: an unofficial feed that is not a favourite shows none.
  pill_.set_visible(feed.unofficial && favourite);

  std::string by;
  if (!feed.by.empty()) by = m.libraryFeedBy(feed.by) + " · ";
  // Where the whole line does not fit (a narrow window, large text), the counts alone in
  // their short form.
  byLine_.setTexts(by + m.libraryFeedCounts(item.count, item.doneCount),
                   m.libraryFeedCountsShort(item.count, item.doneCount));

  // Emptied for official feeds too, so that neither the button nor its handler is left with the
  // link of the feed bound before.
  supportLink_ = feed.unofficial ? feed.support : std::string();
  support_.set_name("feed-support-" + feed.id);
  if (!supportLink_.empty()) {
    auto pixbuf = glyphPixbuf("open_in_new", 20, theme.onSurfaceVariant);
    if (pixbuf && supportGlyph_.get_pixbuf() != pixbuf) supportGlyph_.set(pixbuf);
    setTooltip(support_, m.feedsSupport(feed.by.empty() ? feed.name : feed.by));
  }
  support_.set_visible(!supportLink_.empty());

  bindPlus(feed);

  favorite_.set_name("feed-favorite-" + feed.id);
  // The feed "gone" can be neither a favourite nor added to, so here the heart is hidden, as
  // bindPlus() hides its button.
  if (feed.id != "gone") {
    auto pixbuf = glyphPixbuf(favourite ? "favorite-fill" : "favorite", 20,
                              favourite ? theme.primary : theme.onSurfaceVariant);
    if (pixbuf && favoriteGlyph_.get_pixbuf() != pixbuf) favoriteGlyph_.set(pixbuf);
    setTooltip(favorite_, favourite ? m.libraryUnfavoriteFeed() : m.libraryFavoriteFeed());
  }
  favorite_.set_visible(feed.id != "gone");

  // Read from the widgets, so it has to follow all the set_visible() calls above, those of
  // bindPlus() included. get_visible() gives a widget's own flag, so the shape comes out the same
  // while the view itself is hidden.
  shape_ = bits({badge, streak.has_value(), pill_.get_visible(), support_.get_visible(),
                 plus_.get_visible(), favorite_.get_visible()});
  latinText_ = latin(name_.get_text()) && latin(byLine_.get_text()) && latin(pill_.get_text());
}

}  // namespace quillet::home_list
