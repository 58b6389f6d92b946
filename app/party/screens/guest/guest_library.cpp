/*
 * Shows a guest the host's catalogue: a featured card, a filter bar and a list of feed headers and
 * rows, laid out narrow or wide. Controls change one piece of filter state and call refilter(),
 * which recomputes the visible rows and builds the page anew. News from the party or the ratings
 * store goes through rebuildSoon() to rebuild(), which copies the session's rows and ends in
 * refilter(). The search field, the count label and the bar outlive those rebuilds, so they are
 * taken out of the old page before it is dropped. Searches also go to the host, and suggestions go
 * through the controller.
 */
#include "party/screens/guest/guest_library.hpp"

#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/togglebutton.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "about/shell_pages.hpp"
#include "home/filters/filter_chips.hpp"
#include "home/filters/home_filter_style.hpp"
#include "kit/lazy_rows.hpp"
#include "kit/ui_kit.hpp"
#include "kit/wrap_box.hpp"
#include "kit/wrapped_label.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/client/client_session.hpp"
#include "net/party/client_party.hpp"
#include "party/controller/party.hpp"
#include "platform/decimal.hpp"
#include "stats/community_stars.hpp"
#include "stats/ratings/ratings.hpp"
#include "theme/text_scaling.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// The free room under the end of the list: the floating support button's corner.
constexpr int kCompactFreeBelow = 88;
// Used as the bottom margin of the list inside the wide table's own scroller, so the room scrolls
// with the rows and the table's frame keeps its place.
constexpr int kWideFreeBelow = 72;

// Builds the style sheet for one text scale. Only font sizes go through px() and follow the
// factor; paddings and corner radii are plain pixels and stay as they are.
std::string guestSheet(double factor) {
  auto px = [factor](double size) {
    return decimal::fixed(TextScaling::app(factor, size), 2) + "px";
  };
  std::string css;
  css +=
      ".guest-card { border-radius: 18px; padding: 18px; color: #FFFFFF; background-image: "
      "linear-gradient(135deg, @quillet_scheme_start, @quillet_scheme_seed, "
      "@quillet_scheme_end); }\n";
  css += ".guest-card-title { font-size: " + px(20) + "; font-weight: 800; }\n";
  css += ".guest-card-title.wide { font-size: " + px(26) + "; }\n";
  css += ".guest-pill { font-size: " + px(11) +
         "; font-weight: 800; border-radius: 999px; padding: 2px 8px; "
         "background-color: alpha(white, 0.22); }\n";
  css += ".guest-tile { border-radius: 14px; background-color: alpha(white, 0.2); }\n";
  css += ".guest-row { padding: 0 12px; }\n";
  css += ".guest-row.odd { background-color: alpha(@m3_on_surface, 0.035); }\n";
  css += ".guest-row.current { background-color: alpha(@m3_primary, 0.12); }\n";
  css += ".guest-title-current { font-weight: 800; }\n";
  css += ".guest-title-done { color: @m3_on_surface_variant; }\n";
  css += ".guest-header-row { font-size: " + px(12) +
         "; font-weight: 800; color: @m3_on_surface_variant; }\n";
  css += ".guest-date { font-feature-settings: \"tnum\"; }\n";
  return css;
}

// Runs its body once per process, however many guest libraries are made. It hands over the
// function rather than a finished text, since the sheet depends on the scale factor.
void installGuestStyle() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  installScaledSheet(guestSheet);
}

void addClass(Gtk::Widget& w, const char* name) {
  w.get_style_context()->add_class(name);
}

// When no pixbuf comes back for the name, the image stays empty but is still a valid widget, so
// callers can pack the result without a check.
Gtk::Image* icon(std::string_view name, int size, const Gdk::RGBA& color) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  if (auto pixbuf = glyphPixbuf(name, size, color)) image->set(pixbuf);
  return image;
}

// An ellipsized label asks for its natural width up to the given characters. With 1 it asks for
// almost nothing and takes the room its container gives, so a long title or author cannot widen
// the window.
Gtk::Label* oneLine(const std::string& text, int chars = 1) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_xalign(0);
  l->set_ellipsize(Pango::ELLIPSIZE_END);
  l->set_max_width_chars(chars);
  return l;
}

// The width of a fixed column of the wide table, grown with the text so that its dates,
// sizes and headings stay whole when text is enlarged.
int columnWidth(int px) {
  // The pixel widths passed in are meant for body text of this size; widthForText() gets both and
  // works out the width for the current scale.
  constexpr double kBodyPx = 14;
  return widthForText(px, kBodyPx);
}

// A catalogue size as the rest of the program writes it: "15x15" on the wire, "15×15" here.
std::string shownSize(const std::string& size) {
  // Only the first x is replaced, and a size without one comes back unchanged, the empty size
  // included. The two escaped bytes are the multiplication sign in UTF-8.
  const std::size_t x = size.find('x');
  if (x == std::string::npos) return size;
  return size.substr(0, x) + "\xC3\x97" + size.substr(x + 1);
}

// Skipping empty parts keeps stray separators out: an empty date, "Ann" and "15×15" joined with "
// · " give "Ann · 15×15", and all parts empty give an empty text.
std::string joinNonEmpty(const std::vector<std::string>& parts, const std::string& glue) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += glue;
    out += p;
  }
  return out;
}

}  // namespace

// The order matters: body_ and bar_ must exist before rebuild(), because refilter() uses both
// without a check. The first rebuild() fills the page from what the session already holds, before
// the host is asked for anything.
GuestLibrary::GuestLibrary(std::shared_ptr<PartyController> controller, bool compact,
                           double cardHeight)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      controller_(std::move(controller)),
      compact_(compact),
      cardHeight_(cardHeight) {
  installGuestStyle();
  home_filters::installStyle();
  set_name("guest-library");
  const auto& m = L10n::current();

  search_.set_name("guest-search");
  search_.set_placeholder_text(m.guestLibrarySearchHint());
  search_.set_icon_from_pixbuf(glyphPixbuf("search", 20, themeColors().onSurfaceVariant),
                               Gtk::ENTRY_ICON_PRIMARY);
  search_.set_icon_tooltip_text(m.guestLibrarySearchClear(), Gtk::ENTRY_ICON_SECONDARY);
  // Clearing the text raises the field's changed signal, so the clear icon takes the same path as
  // typing: searched() removes the icon, filters the list and starts the timer for the host.
  search_.signal_icon_release().connect(
      [this](Gtk::EntryIconPosition position, const GdkEventButton*) {
        if (position == Gtk::ENTRY_ICON_SECONDARY) search_.set_text("");
      });
  search_.signal_changed().connect([this] { searched(); });
  search_.set_hexpand(true);
  count_.set_name("guest-count");
  TextStyles::secondary(count_);

  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  body_->set_vexpand(true);
  pack_start(*body_, true, true);
  bar_ = static_cast<Gtk::Box*>(filterBar());
  // Our own reference keeps the bar alive while refilter() has it out of one page and not yet in
  // the next; without it, removal from the parent would destroy it. The destructor gives it back.
  bar_->reference();

  controllerChanged_ = controller_->signal_changed().connect([this] { changed(); });
  // New community stars show in the rows.
  if (Ratings* ratings = Ratings::global()) {
    starsChanged_ = ratings->signal_changed().connect([this] { rebuildSoon(); });
  }
  rebuild();
  // The first question to the host, after the first frame.
  firstFrame_ = Glib::signal_idle().connect(
      [this] {
        changed();
        return false;
      },
      Glib::PRIORITY_LOW);
}

// The signal, idle and timer callbacks hold a bare this, so they are disconnected before anything
// is taken apart.
GuestLibrary::~GuestLibrary() {
  lifetime_.end();
  controllerChanged_.disconnect();
  starsChanged_.disconnect();
  starsAsk_.disconnect();
  pending_.disconnect();
  findTimer_.disconnect();
  firstFrame_.disconnect();
  // search_ and count_ are members, not managed widgets, so they leave their containers before
  // those are destroyed. The bar follows, and dropping our reference comes last, since the lines
  // before still use it.
  if (Gtk::Container* parent = search_.get_parent()) parent->remove(search_);
  if (Gtk::Container* parent = count_.get_parent()) parent->remove(count_);
  if (Gtk::Container* parent = bar_->get_parent()) parent->remove(*bar_);
  bar_->unreference();
}

// Null when the controller has no client session, so callers test the result before using it.
ClientSession* GuestLibrary::session() const {
  return controller_->client();
}

// Looks at the chosen feed and the picked key only, not at the search or "hide done". The featured
// puzzle can therefore be one that the list below does not show.
const CatalogRow* GuestLibrary::current() const {
  return catalog_.current(feed_, selectedKey_);
}

// ---- Following the party and the search.

void GuestLibrary::changed() {
  ClientSession* s = session();
  const PartyPhase phase = controller_->phase();
  if (s &&
      (s != session_ || (phase == PartyPhase::lobby && phase_ && *phase_ != PartyPhase::lobby))) {
    session_ = s;
    ClientParty(*s).find(trimmedSearch());
  }
  // Stored only after the comparison above, which needs the phase of the previous call. It is
  // empty until the first call, so that call can ask only because of a new session.
  phase_ = phase;
  rebuildSoon();
}

void GuestLibrary::searched() {
  const bool hasText = search_.get_text_length() > 0;
  if (hasText) {
    search_.set_icon_from_pixbuf(glyphPixbuf("close", 18, themeColors().onSurfaceVariant),
                                 Gtk::ENTRY_ICON_SECONDARY);
    search_.set_icon_tooltip_text(L10n::current().guestLibrarySearchClear(),
                                  Gtk::ENTRY_ICON_SECONDARY);
  } else {
    search_.unset_icon(Gtk::ENTRY_ICON_SECONDARY);
  }
  // The list follows the field at once; the host is asked after a pause in typing.
  refilter();
  // Each change of the text restarts the wait, so typing "cat" quickly sends one question, 300 ms
  // after the last letter. The session and the text are read when the timer fires, not when it is
  // set.
  findTimer_.disconnect();
  findTimer_ = Glib::signal_timeout().connect(
      [this] {
        if (ClientSession* s = session()) ClientParty(*s).find(trimmedSearch());
        return false;
      },
      300);
}

// Trims both ends and keeps inner spaces. For "  cat dog " the first kept index is 2 and the last
// is 8, so 8 - 2 + 1 = 7 characters remain: "cat dog". A text of white space alone gives the empty
// string.
std::string GuestLibrary::trimmedSearch() const {
  const std::string text = search_.get_text();
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// One key not asked for before is enough to send the whole catalogue: with "a" asked and "a" and
// "b" listed, both go out. With no new key it returns early, which stops a loop, because the
// ratings signal leads to a rebuild and every rebuild schedules this method again.
void GuestLibrary::askStars() {
  std::vector<std::optional<std::string>> keys;
  keys.reserve(catalog_.rows().size());
  bool fresh = false;
  for (const CatalogRow& row : catalog_.rows()) {
    keys.emplace_back(row.key);
    if (!starsAsked_.count(row.key)) fresh = true;
  }
  if (!fresh) return;
  // Must come before the refresh, which moves the keys away.
  for (const auto& key : keys) starsAsked_.insert(*key);
  // The whole catalogue in one call; the store skips buckets it fetched today.
  if (Ratings* ratings = Ratings::global()) ratings->refresh(std::move(keys)).detach();
}

// No value means all feeds. The choice narrows the list and also the rows the featured card picks
// from.
void GuestLibrary::chooseFeed(std::optional<std::string> feed) {
  feed_ = std::move(feed);
  refilter();
}

void GuestLibrary::setHideDone(bool on) {
  hideDone_ = on;
  refilter();
}

// Picking a row changes which puzzle is featured and highlighted, not which rows are visible.
// refilter() is still needed because the card and the row styles are made only while building.
void GuestLibrary::select(const std::string& key) {
  selectedKey_ = key;
  refilter();
}

void GuestLibrary::toggleCollapsed(const std::string& feed) {
  // erase() returns how many entries it removed, so 0 means the feed was open and is now folded.
  // The set holds feed names, not positions, so folding survives a new catalogue.
  if (!collapsed_.erase(feed)) collapsed_.insert(feed);
  refilter();
}

// Draws from the visible rows, so the search, the feed and "hide done" all limit it. No pick,
// which includes an empty list, leaves the selection alone and shows a message instead.
void GuestLibrary::randomPick() {
  const CatalogRow* picked = catalog_.randomPick(visible_, current(), random_);
  if (!picked) {
    say(L10n::current().libraryListAllDone());
    return;
  }
  selectedKey_ = picked->key;
  refilter();
}

// The controller's record decides the direction: an existing suggestion is withdrawn by its id,
// otherwise the key is suggested. Nothing is redrawn here; the buttons read that record when they
// are next built.
void GuestLibrary::toggleSuggest(const std::string& key) {
  if (std::optional<Suggestion> mine = controller_->mySuggestion(key)) {
    controller_->withdraw(mine->id);
  } else {
    controller_->suggest(key);
  }
}

void GuestLibrary::say(const std::string& text) {
  showMessageBar(*this, text);
}

// ---- Building.

void GuestLibrary::rebuildSoon() {
  if (pending_.connected()) return;
  pending_ = Glib::signal_idle().connect([this] {
    rebuild();
    return false;
  });
}

// Drops a waiting deferred rebuild first, since this call does its work. Without a session the
// rows are empty and hasCatalog_ is false, which the page shows as loading.
void GuestLibrary::rebuild() {
  pending_.disconnect();
  ClientSession* s = session();
  std::vector<CatalogRow> rows = s ? s->catalog : std::vector<CatalogRow>{};
  hasCatalog_ = s && s->hasCatalog;
  // An unchanged catalogue keeps its GuestCatalog and the search texts prepared in it, so a signal
  // about something else costs only the refilter. The copy for the next comparison is taken before
  // the rows are moved.
  if (rows != shownRows_) {
    shownRows_ = rows;
    catalog_ = guest_library::GuestCatalog(std::move(rows));
  }
  // Needed at once after a new catalogue: the items still point to rows of the old one until
  // refilter() replaces them.
  refilter();
}

// Brings the page in line with the filter state by building it again, except for the bar, which is
// moved over. The visible rows come first, since the items, the count and the choice between list
// and empty state depend on them.
void GuestLibrary::refilter() {
  const auto& m = L10n::current();
  visible_ = catalog_.visible({std::string(search_.get_text()), hideDone_, feed_});
  items_ = catalog_.items(visible_, feed_, collapsed_);
  count_.set_text(guest_library::countText(visible_.size(), catalog_.rows().size(), m));
  if (feedChip_) {
    feedChip_->setText(feed_ ? guest_library::feedLabel(*feed_, m) : m.libraryFeedChip());
    feedChip_->setFiltered(feed_.has_value());
  }
  if (doneChip_) doneChip_->setSelected(hideDone_);

  // Keep the scroll position of the narrow list across rebuilds.
  double scrolled = 0;
  if (scroller_) scrolled = scroller_->get_vadjustment()->get_value();
  // Both point to widgets that dropChildren() is about to destroy, so they are cleared first. They
  // stay null when the new page has no such widget.
  list_ = nullptr;
  scroller_ = nullptr;
  if (Gtk::Container* parent = bar_->get_parent()) parent->remove(*bar_);
  dropChildren(*body_);

  // The community stars of what was built, after the frame.
  if (!starsAsk_.connected()) {
    starsAsk_ = Glib::signal_idle().connect(
        [this] {
          askStars();
          return false;
        },
        Glib::PRIORITY_LOW);
  }

  // This page leaves out the filter bar, so it is used only when the host has answered and no
  // search is typed. With a search the bar must stay, or the guest could not clear it.
  if (hasCatalog_ && catalog_.rows().empty() && trimmedSearch().empty()) {
    // Nothing to list: only the empty state.
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    auto* state = emptyState();
    state->set_halign(Gtk::ALIGN_CENTER);
    state->set_valign(Gtk::ALIGN_CENTER);
    // Keeps the card between 280 and 480 pixels: a width of 400 gives 368 and a width of 1000
    // gives 480. Before the first layout the allocated width is too small to use, and 280 applies.
    state->set_size_request(std::min(480, std::max(get_allocated_width() - 32, 280)), -1);
    scroller->add(*state);
    body_->pack_start(*scroller, true, true);
    body_->show_all();
    return;
  }

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  const int gutter = compact_ ? 12 : 24;
  column->set_margin_start(gutter);
  column->set_margin_end(gutter);
  column->set_margin_top(gutter / 2);
  // Room under the list's end, as the library's own list leaves, where the floating
  // support button covers none of the last row's controls once scrolled to the end.
  column->set_margin_bottom(compact_ ? kCompactFreeBelow : gutter);
  column->pack_start(*featuredCard(), false, false);
  if (compact_) {
    column->pack_start(*bar_, false, false);
  } else {
    auto* barCard = Gtk::make_managed<OutlinedCard>(*bar_);
    column->pack_start(*barCard, false, false);
  }
  Gtk::Widget* list = nullptr;
  if (visible_.empty()) {
    list = emptyState();
  } else {
    // Rows are made through an index into items_, so the count given here must match that vector.
    // This holds because a new list is made in the same call that replaces the items.
    list_ = Gtk::make_managed<LazyRows>(
        items_.size(), [this](std::size_t i) { return makeItem(i); }, 0);
    list_->set_name("guest-list");
    list = LazyRows::card(*list_);
  }

  if (compact_) {
    column->pack_start(*list, false, false);
    // Here the card, the bar and the list scroll together. Only this layout sets scroller_, so
    // only here is a scroll position carried over.
    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller_->set_name("guest-scroller");
    scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller_->add(*column);
    body_->pack_start(*scroller_, true, true);
    body_->show_all();
    Gtk::ScrolledWindow* keep = scroller_;
    auto token = Lifetime::of(*keep);
    // The new scroller has no range until it is laid out, and an adjustment clamps values to its
    // range, so setting the position now would lose it. The token covers another refilter that
    // destroys this scroller before the idle call runs.
    Glib::signal_idle().connect_once([keep, token, scrolled] {
      if (token) keep->get_vadjustment()->set_value(scrolled);
    });
    return;
  }
  // Wide: the table fills what is left of the height, the whole page scrolling when short.
  auto* table = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  addClass(*head, "guest-row");
  addClass(*head, "guest-header-row");
  head->set_name("guest-table-head");
  head->set_size_request(-1, 36);
  const auto& mm = L10n::current();
  // Width 0 leaves the column free to expand. The widths and their order must match the wide row
  // in makeItem(), or the headings no longer stand over their columns.
  auto col = [&](const std::string& text, int width, bool expand) {
    auto* l = oneLine(text);
    if (width > 0) l->set_size_request(width, -1);
    head->pack_start(*l, expand, expand);
  };
  col(mm.guestLibraryColumnDate(), columnWidth(110), false);
  col(mm.guestLibraryColumnTitle(), 0, true);
  col(mm.guestLibraryColumnAuthor(), 180, false);
  col(mm.guestLibraryColumnSize(), columnWidth(60), false);
  col(mm.guestLibraryColumnRating(), columnWidth(90), false);
  // An empty heading that holds the place of the suggest button in the rows.
  col("", columnWidth(110), false);
  table->pack_start(*head, false, false);
  auto* inner = Gtk::make_managed<Gtk::ScrolledWindow>();
  inner->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  list->set_margin_bottom(kWideFreeBelow);
  inner->add(*list);
  table->pack_start(*inner, true, true);
  auto* top = column;
  auto* fill = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  fill->set_margin_start(gutter);
  fill->set_margin_end(gutter);
  fill->set_margin_bottom(gutter);
  fill->pack_start(*Gtk::make_managed<OutlinedCard>(*table), true, true);
  auto* page = Gtk::make_managed<FillOrScroll>(*top, *fill);
  body_->pack_start(*page, true, true);
  body_->show_all();
}

Gtk::Widget* GuestLibrary::featuredCard() {
  const auto& m = L10n::current();
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  card->set_name("guest-card");
  addClass(*card, "guest-card");
  // A size request is a minimum, so wrapped titles or enlarged text can still make the card
  // taller.
  card->set_size_request(-1, static_cast<int>(cardHeight_));
  const CatalogRow* row = current();
  // No row to feature has three causes, told apart below: the host has not sent a catalogue yet
  // (spinner), the catalogue is empty, or it has rows but none in the chosen feed.
  if (!row) {
    Gtk::Widget* inside;
    if (!hasCatalog_ && catalog_.rows().empty()) {
      inside = Gtk::make_managed<Spinner>(24);
    } else {
      auto* l = Gtk::make_managed<Gtk::Label>(
          catalog_.rows().empty() ? m.guestLibraryCardNoPuzzles() : m.homeNothingToSuggest());
      l->set_name("guest-card-note");
      l->set_line_wrap(true);
      inside = l;
    }
    inside->set_halign(Gtk::ALIGN_CENTER);
    inside->set_valign(Gtk::ALIGN_CENTER);
    card->pack_start(*inside, true, true);
    return card;
  }
  const Gdk::RGBA white("#FFFFFF");
  const int tileSize = compact_ ? 48 : 72;
  auto* tile = Gtk::make_managed<Gtk::Box>();
  addClass(*tile, "guest-tile");
  tile->set_size_request(tileSize, tileSize);
  tile->set_valign(Gtk::ALIGN_START);
  auto* grid = icon("grid_on", tileSize / 2, white);
  grid->set_halign(Gtk::ALIGN_CENTER);
  grid->set_valign(Gtk::ALIGN_CENTER);
  tile->set_center_widget(*grid);
  card->pack_start(*tile, false, false);

  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  // The pills wrap where enlarged text makes them wider than the card.
  auto* pills = Gtk::make_managed<WrapBox>(6, 6);
  auto pill = [&](const std::string& text) {
    auto* p = Gtk::make_managed<Gtk::Label>(text);
    addClass(*p, "guest-pill");
    // A pill longer than the card (German at 2x) is shortened rather than widening the window.
    p->set_ellipsize(Pango::ELLIPSIZE_END);
    pills->add(*p);
  };
  pill(m.guestLibraryHostPill());
  if (!row->size.empty()) pill(shownSize(row->size));
  if (row->done) pill(m.homeDonePill());
  texts->pack_start(*pills, false, false);
  auto* title =
      Gtk::make_managed<Gtk::Label>(row->title.empty() ? m.partyUntitledPuzzle() : row->title);
  title->set_name("guest-card-title");
  addClass(*title, "guest-card-title");
  if (!compact_) addClass(*title, "wide");
  title->set_xalign(0);
  title->set_line_wrap(true);
  // A line limit needs both wrapping and ellipsizing to be on; together they give at most two
  // lines, the second one cut with an ellipsis.
  title->set_lines(2);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  title->set_max_width_chars(1);
  texts->pack_start(*title, false, false);
  // An unreadable date comes back empty and drops out together with its separator. With no author
  // either, the line is left out altogether.
  const std::string line =
      joinNonEmpty({guest_library::formatDate(row->date), row->author}, "  ·  ");
  if (!line.empty()) texts->pack_start(*oneLine(line), false, false);
  auto* picks = oneLine(m.guestLibraryHostPicks());
  picks->set_opacity(0.85);
  texts->pack_start(*picks, false, false);
  Gtk::Widget* suggest = suggestControl(*row, true);
  if (compact_) {
    suggest->set_margin_top(6);
    texts->pack_start(*suggest, false, false);
    card->pack_start(*texts, true, true);
  } else {
    card->pack_start(*texts, true, true);
    suggest->set_valign(Gtk::ALIGN_CENTER);
    card->pack_start(*suggest, false, false);
  }
  return card;
}

// Called once, by the constructor. It packs the members search_ and count_, which can have only
// one parent, and sets the chips and the menu that refilter() and openFeedMenu() rely on.
Gtk::Widget* GuestLibrary::filterBar() {
  const auto& m = L10n::current();
  using home_filters::GlyphTone;
  using home_filters::HomeChip;
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  bar->set_name("guest-filter-bar");
  bar->set_border_width(compact_ ? 0 : 10);
  feedChip_ = Gtk::make_managed<HomeChip>("rss_feed", GlyphTone::primary, 160);
  feedChip_->set_name("guest-feed-chip");
  feedChip_->set_tooltip_text(m.guestLibraryFeedFilterTooltip());
  feedChip_->button().signal_clicked().connect([this] { openFeedMenu(); });
  feedMenu_ = std::make_unique<home_filters::ChoiceMenu>(*feedChip_);
  doneChip_ = Gtk::make_managed<HomeChip>("check", GlyphTone::primary, std::nullopt, true);
  doneChip_->set_name("guest-hide-done");
  doneChip_->setText(m.guestLibraryHideDone());
  // The button's own state is the source here: refilter() then sets the chip to hideDone_, which
  // already has the same value.
  doneChip_->toggle()->signal_toggled().connect(
      [this] { setHideDone(doneChip_->toggle()->get_active()); });
  auto* dice = Gtk::make_managed<Gtk::Button>();
  dice->set_name("guest-random");
  dice->set_relief(Gtk::RELIEF_NONE);
  dice->set_tooltip_text(m.libraryRandomFromListTooltip());
  dice->add(*icon("shuffle", 20, themeColors().primary));
  dice->signal_clicked().connect([this] { randomPick(); });

  count_.set_valign(Gtk::ALIGN_CENTER);
  const std::vector<Gtk::Widget*> pieces = {feedChip_, doneChip_, &count_, dice};
  if (compact_) {
    bar->pack_start(search_, false, false);
    // A narrow window (or enlarged text) wraps the chips onto more lines, each chip whole.
    auto* wrap = Gtk::make_managed<WrapBox>(8, 8);
    wrap->set_name("guest-chips");
    for (Gtk::Widget* piece : pieces) wrap->add(*piece);
    bar->pack_start(*wrap, false, false);
  } else {
    auto* chips = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    for (Gtk::Widget* piece : pieces) chips->pack_start(*piece, false, false);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    row->pack_start(search_, true, true);
    row->pack_start(*chips, false, false);
    bar->pack_start(*row, false, false);
  }
  bar->show_all();
  return bar;
}

// The entries are made on each opening, so they follow the current catalogue and mark the feed now
// chosen.
void GuestLibrary::openFeedMenu() {
  const auto& m = L10n::current();
  std::vector<home_filters::ChoiceMenu::Item> items;
  home_filters::ChoiceMenu::Item all;
  all.text = m.guestLibraryAllFeeds();
  all.current = !feed_;
  all.name = "guest-feed-all";
  all.choose = [this] { chooseFeed(std::nullopt); };
  items.push_back(all);
  for (const std::string& f : catalog_.feedNames()) {
    home_filters::ChoiceMenu::Item item;
    item.text = guest_library::feedLabel(f, m);
    // An empty feed_ equals no name, so with all feeds shown only the first entry is marked.
    item.current = feed_ == f;
    item.name = "guest-feed-" + f;
    // The name is captured by value, because a rebuild may replace the catalogue it comes from
    // while the menu is open.
    item.choose = [this, f] { chooseFeed(f); };
    items.push_back(item);
  }
  feedMenu_->open(items);
}

// Serves both the page with nothing to list and the place of an empty list. It shows a busy card
// until the catalogue arrives, and then separates an empty catalogue from filters that leave no
// row; "hide done" and the feed count as filters too.
Gtk::Widget* GuestLibrary::emptyState() {
  const auto& m = L10n::current();
  StatusCard::Options o;
  if (!hasCatalog_ && catalog_.rows().empty()) {
    o.busy = true;
  } else {
    o.icon = "library_books";
    const bool empty = catalog_.rows().empty() && trimmedSearch().empty();
    o.title = empty ? m.guestLibraryEmptyTitle() : m.guestLibraryNoMatchTitle();
    o.body = empty ? m.guestLibraryEmptyLine() : m.guestLibraryNoMatchLine();
  }
  auto* card = Gtk::make_managed<StatusCard>(o);
  card->set_name("guest-empty");
  return card;
}

// The label, icon and tooltip are fixed when the button is built, from whether this guest has
// suggested the puzzle. The click asks the controller again through toggleSuggest(), so it acts on
// the state at that moment.
Gtk::Widget* GuestLibrary::suggestControl(const CatalogRow& row, bool card) {
  const auto& m = L10n::current();
  const bool mine = controller_->mySuggestion(row.key).has_value();
  const std::string key = row.key;
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_name(card ? "guest-card-suggest" : "guest-row-suggest-" + key);
  b->signal_clicked().connect([this, key] { toggleSuggest(key); });
  if (card) {
    auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    // The icon is white on the outlined button that withdraws and takes the primary colour on the
    // filled one that suggests.
    inside->pack_start(*icon(mine ? "check" : "lightbulb", 18,
                             mine ? Gdk::RGBA("#FFFFFF") : themeColors().primary),
                       false, false);
    inside->pack_start(
        *Gtk::make_managed<Gtk::Label>(mine ? m.guestLibrarySuggested() : m.guestLibrarySuggest()),
        false, false);
    inside->set_halign(Gtk::ALIGN_CENTER);
    b->add(*inside);
    addClass(*b, mine ? "quillet-outlined-button" : "quillet-filled-button");
    b->set_tooltip_text(mine ? m.guestLibraryWithdrawTooltip() : m.guestLibrarySuggestTooltip());
    return b;
  }
  // In a row, a puzzle already suggested shows only an icon, so its tooltip has to say what a
  // click does; the other state carries a label.
  if (mine) {
    b->set_relief(Gtk::RELIEF_NONE);
    b->add(*icon("lightbulb-fill", 20, themeColors().primary));
    b->set_tooltip_text(m.guestLibraryWithdrawTooltip());
  } else {
    b->set_label(m.guestLibrarySuggest());
    b->set_relief(Gtk::RELIEF_NONE);
    addClass(*b, "quillet-text-button");
  }
  b->set_valign(Gtk::ALIGN_CENTER);
  return b;
}

// Builds the widget for one entry of items_: an entry without a row is a feed header, which folds
// on a click, and the others are puzzles.
Gtk::Widget* GuestLibrary::makeItem(std::size_t index) {
  const auto& m = L10n::current();
  const guest_library::Item& item = items_[index];
  auto* box = Gtk::make_managed<Gtk::EventBox>();
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  addClass(*row, "guest-row");
  row->set_size_request(-1, compact_ ? 64 : 48);
  box->add(*row);
  if (!item.row) {
    // A copy, because toggling the feed replaces items_ and with it the entry this name comes
    // from.
    const std::string feed = item.feed;
    box->set_name("guest-feed-header-" + feed);
    const bool folded = collapsed_.count(feed) > 0;
    row->pack_start(
        *icon(folded ? "chevron_right" : "keyboard_arrow_down", 20, themeColors().onSurfaceVariant),
        false, false);
    auto* name = Gtk::make_managed<Gtk::Label>();
    // Feed names arrive from the host and may hold characters such as & or <, which would break
    // the markup unless escaped. The same goes for the struck-through titles below.
    name->set_markup("<b>" + Glib::Markup::escape_text(guest_library::feedLabel(feed, m)) + "</b>");
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    auto* count = oneLine(m.guestLibraryFeedCount(static_cast<long long>(item.count),
                                                  static_cast<long long>(item.done)));
    TextStyles::caption(*count);
    if (compact_) {
      // A narrow list puts the counts under the name, where they have the whole line.
      auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
      texts->set_valign(Gtk::ALIGN_CENTER);
      name->set_xalign(0);
      count->set_xalign(0);
      texts->pack_start(*name, false, false);
      texts->pack_start(*count, false, false);
      row->pack_start(*texts, true, true);
    } else {
      row->pack_start(*name, false, false);
      row->pack_start(*count, true, true);
    }
    box->signal_button_release_event().connect([this, feed](GdkEventButton*) {
      toggleCollapsed(feed);
      return true;
    });
    return box;
  }
  const CatalogRow& r = *item.row;
  box->set_name("guest-row-" + r.key);
  const CatalogRow* featured = current();
  const bool isCurrent = featured && featured->key == r.key;
  // The shading follows the position in the whole list, headers included: with a header at index
  // 0, its first row is odd and the next one even.
  addClass(*row, isCurrent ? "current" : (index % 2 ? "odd" : "even"));
  auto* title = oneLine(r.title.empty() ? m.partyUntitledPuzzle() : r.title);
  if (r.done) {
    // Reads the text back from the label, so an untitled puzzle gets its placeholder struck
    // through as well.
    title->set_markup("<s>" + Glib::Markup::escape_text(title->get_text()) + "</s>");
    addClass(*title, "guest-title-done");
  }
  if (isCurrent && !compact_) addClass(*title, "guest-title-current");
  std::optional<double> average;
  std::optional<int> count;
  if (const Ratings* store = Ratings::global()) {
    if (std::optional<PuzzleStars> community = store->starsFor(r.key)) {
      average = community->average;
      // Clamped before the cast, since the store's count may not fit an int: 3,000,000,000 becomes
      // 2,147,483,647 and a negative count becomes 0. Without an entry in the store, both values
      // stay empty.
      count = static_cast<int>(
          std::clamp<std::int64_t>(community->ratings, 0, std::numeric_limits<int>::max()));
    }
  }
  auto* stars = Gtk::make_managed<CommunityStars>(average, count, 14);
  stars->set_valign(Gtk::ALIGN_CENTER);
  const std::string date = guest_library::formatDate(r.date);
  if (compact_) {
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    texts->set_valign(Gtk::ALIGN_CENTER);
    texts->pack_start(*title, false, false);
    auto* line = oneLine(joinNonEmpty({date, r.author, shownSize(r.size)}, " · "));
    TextStyles::caption(*line);
    texts->pack_start(*line, false, false);
    row->pack_start(*texts, true, true);
    // Under enlarged text the stars go under the lines, leaving the title and the date
    // the row's width.
    if (platformTextScale() > 1.3) {
      stars->set_halign(Gtk::ALIGN_START);
      texts->pack_start(*stars, false, false);
    } else {
      row->pack_start(*stars, false, false);
    }
  } else {
    // The dash keeps the column from looking blank when a date is missing or unreadable. The
    // narrow line above leaves such a date out instead.
    auto* d = oneLine(date.empty() ? "—" : date);
    addClass(*d, "guest-date");
    d->set_size_request(columnWidth(110), -1);
    row->pack_start(*d, false, false);
    row->pack_start(*title, true, true);
    auto* a = oneLine(r.author);
    a->set_size_request(180, -1);
    row->pack_start(*a, false, false);
    auto* s = oneLine(shownSize(r.size));
    s->set_size_request(columnWidth(60), -1);
    row->pack_start(*s, false, false);
    stars->set_size_request(columnWidth(90), -1);
    row->pack_start(*stars, false, false);
  }
  Gtk::Widget* suggest = suggestControl(r, false);
  if (!compact_) suggest->set_size_request(columnWidth(110), -1);
  row->pack_start(*suggest, false, false);
  // The handlers keep the key rather than the row, whose address is good only until the catalogue
  // is replaced.
  const std::string key = r.key;
  box->signal_button_press_event().connect([this, key](GdkEventButton* event) {
    if (event->type == GDK_2BUTTON_PRESS && !compact_) toggleSuggest(key);
    return false;
  });
  box->signal_button_release_event().connect([this, key](GdkEventButton*) {
    select(key);
    if (compact_ && scroller_) scroller_->get_vadjustment()->set_value(0);
    return true;
  });
  return box;
}

}  // namespace quillet
