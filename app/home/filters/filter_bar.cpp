/*
 * Shows the library's filters and turns the user's choices into page state. Data runs in a circle:
 * a handler writes to the state behind actions_ and calls rebuild(), and refresh() then copies the
 * state and the rebuilt model back into the widgets. Setting a widget from code fires the same
 * signals as a user's input, so syncing_ marks the time when handlers must not write back. The
 * menus are filled from the current state each time they open, so refresh() does not touch them.
 * NoMatches follows the same pattern with its single button.
 */
#include "home/filters/filter_bar.hpp"

#include <atkmm/object.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/layout.h>

#include "home/filters/filter_state.hpp"
#include "home/filters/home_filter_style.hpp"
#include "home/model/filter_labels.hpp"
#include "home/page/home_page_actions.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "sources/dates/range_picker.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

using home_filters::ChoiceMenu;
using home_filters::GlyphTone;

namespace {

// The widest the feed chip's label grows.
constexpr int kFeedLabelCap = 160;

// Measures the text in the widget's own font and style, in pixels, without changing the widget.
// The cast is needed only because creating a layout is not a const call.
int textWidth(const Gtk::Widget& styled, const std::string& text) {
  auto layout = const_cast<Gtk::Widget&>(styled).create_pango_layout(text);
  int width = 0;
  int height = 0;
  layout->get_pixel_size(width, height);
  return width;
}

}  // namespace

// The one-line rule captures `this` and reads the chips, the count and byFeed_ through measured().
// The chips and the count are declared after layout_ and so are built after it, which means the
// rule may be stored here but must not run until they exist. The menus come last because each
// takes the chip it opens under.
FilterBar::FilterBar(HomePageActions& actions, bool compact)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      actions_(actions),
      compact_(compact),
      layout_(
          compact
              ? home_filters::FilterLayout::OneLine()
              : [this](
                    int width) { return home_model::filterBarOneLine(measured(), byFeed_, width); }),
      feed_("rss_feed", GlyphTone::primary, kFeedLabelCap),
      date_("date_range", GlyphTone::primary),
      rating_("star-fill", GlyphTone::amber),
      sort_("sort", GlyphTone::primary),
      hideDone_("check", GlyphTone::primary, std::nullopt, true),
      shuffleGlyph_("shuffle", 20, GlyphTone::primary),
      feedMenu_(feed_),
      ratingMenu_(rating_),
      sortMenu_(sort_) {
  home_filters::installStyle();
  const AppLocalizations& m = L10n::current();
  set_name(compact ? "home-filters-compact" : "home-filter-bar");
  if (!compact) get_style_context()->add_class("home-filter-bar");

  search_.set_name("home-search");
  search_.get_style_context()->add_class("home-search");
  if (compact) search_.get_style_context()->add_class("compact");
  search_.set_placeholder_text(compact ? m.librarySearchHintCompact() : m.librarySearchHint());
  // Asks for almost no width of its own; the field grows into the free room through hexpand
  // instead.
  search_.set_width_chars(1);
  search_.set_hexpand(true);
  // The icons are updated before the syncing_ check, because the clear icon must follow the text
  // even when refresh() sets it. Only the write to the state and the rebuild are held back.
  search_.signal_changed().connect([this] {
    showSearchIcons();
    if (syncing_) return;
    actions_.state().search = search_.get_text();
    actions_.rebuild();
  });
  search_.signal_icon_release().connect(
      [this](Gtk::EntryIconPosition where, const GdkEventButton*) {
        // Emptying the field fires signal_changed, so the handler above clears the search in the
        // state and rebuilds; nothing more is needed here.
        if (where == Gtk::ENTRY_ICON_SECONDARY) search_.set_text("");
      });
  layout_.setHead(search_);

  feed_.set_name("feed-chip");
  feed_.button().set_tooltip_text(m.guestLibraryFeedFilterTooltip());
  feed_.button().signal_clicked().connect([this] { openFeedMenu(); });
  layout_.addControl(feed_, 0);

  date_.set_name("date-chip");
  // The picker stays open long after this handler returns, so the task is detached and pickRange()
  // itself checks whether the bar still exists.
  date_.button().signal_clicked().connect([this] { pickRange().detach(); });
  date_.deleteButton().set_name("date-chip-delete");
  date_.deleteButton().signal_clicked().connect([this] {
    actions_.state().dateRange.reset();
    actions_.rebuild();
  });
  layout_.addControl(date_, 8);

  rating_.set_name("rating-chip");
  rating_.button().set_tooltip_text(m.libraryRatingFilterTooltip());
  rating_.button().signal_clicked().connect([this] { openRatingMenu(); });
  layout_.addControl(rating_, 8);

  sort_.set_name("sort-chip");
  sort_.button().set_tooltip_text(m.librarySortTooltip());
  sort_.button().signal_clicked().connect([this] { openSortMenu(); });
  layout_.addControl(sort_, 8);

  hideDone_.set_name("hide-done-chip");
  hideDone_.setText(m.libraryHideDone());
  // Keeps a later show_all() from bringing back the check while the filter is off; refresh() alone
  // decides whether it shows.
  hideDone_.glyph().set_no_show_all(true);
  // toggle() is not null here because hideDone_ is built with its toggle flag set. On the other
  // chips it would be null.
  hideDone_.toggle()->signal_toggled().connect([this] {
    if (syncing_) return;
    home_filters::setHideDone(actions_.state(), hideDone_.toggle()->get_active());
    actions_.rebuild();
  });
  layout_.addControl(hideDone_, 8);

  shuffle_.set_name("list-random");
  shuffle_.get_style_context()->add_class("home-shuffle");
  shuffle_.set_relief(Gtk::RELIEF_NONE);
  shuffle_.set_tooltip_text(m.libraryRandomFromListTooltip());
  shuffle_.set_valign(Gtk::ALIGN_CENTER);
  shuffle_.set_halign(Gtk::ALIGN_CENTER);
  shuffle_.add(shuffleGlyph_);
  shuffle_.signal_clicked().connect([this] { actions_.randomFromList(); });
  layout_.addControl(shuffle_, 8);

  count_.set_name("filter-count");
  count_.get_style_context()->add_class("home-filter-count");
  count_.set_single_line_mode(true);
  layout_.addControl(count_, compact ? 12 : 16);

  pack_start(layout_, true, true);
  show_all();
  themed_ = signal_theme_changed().connect([this] { showSearchIcons(); });
  refresh();
}

// The theme handler holds a bare `this`, so it must be disconnected by hand. Ending life_ tells a
// pickRange() still waiting for its picker that the bar is gone.
FilterBar::~FilterBar() {
  themed_.disconnect();
  life_.end();
}

// The icons are pixbufs with the colour painted in, so a theme change needs new ones. The clear
// icon is there only while there is text to clear.
void FilterBar::showSearchIcons() {
  const ThemeColors& colors = themeColors();
  search_.set_icon_from_pixbuf(glyphPixbuf("search", 20, colors.onSurfaceVariant),
                               Gtk::ENTRY_ICON_PRIMARY);
  if (search_.get_text_length() > 0) {
    search_.set_icon_from_pixbuf(glyphPixbuf("close", 20, colors.onSurfaceVariant),
                                 Gtk::ENTRY_ICON_SECONDARY);
    search_.set_icon_activatable(true, Gtk::ENTRY_ICON_SECONDARY);
  } else {
    search_.unset_icon(Gtk::ENTRY_ICON_SECONDARY);
  }
}

void FilterBar::refresh() {
  HomePageState& state = actions_.state();
  const home_model::LibraryModel& model = actions_.model();
  const AppLocalizations& m = L10n::current();
  // From here to the reset below, set_text() and set_active() may fire their signals at once.
  // Without the flag those handlers would call rebuild() from inside a refresh.
  syncing_ = true;
  // While the user types, the handler has already stored the same text, so the field is left alone
  // and the cursor stays put. Typing "ab" stores "ab", and the refresh that follows finds no
  // difference.
  if (search_.get_text() != state.search) {
    // Changed elsewhere (cleared filters): the field follows, its cursor at the end.
    search_.set_text(state.search);
    search_.set_position(-1);
  }
  feed_.setText(home_model::feedChipLabel(model));
  feed_.setFiltered(state.feedFilter.has_value());
  date_.setText(home_model::dateChipLabel(home_filters::viewRange(state.dateRange)));
  date_.setDeletable(state.dateRange.has_value());
  rating_.setText(home_model::ratingLabel(state.ratingFilter));
  const LibrarySort sort = state.settings().librarySort;
  sort_.setText(home_model::sortShort(sort));
  // The chip shows the short name of the sort order, so screen readers get a phrase with the full
  // one.
  if (auto accessible = sort_.button().get_accessible()) {
    accessible->set_name(m.librarySortSemantics(home_model::sortLabel(sort)));
  }
  const bool hide = state.settings().hideCompleted;
  hideDone_.toggle()->set_active(hide);
  hideDone_.setSelected(hide);
  hideDone_.glyph().set_visible(hide);
  // Without its check the chip's label stands alone, with even room on both sides.
  if (hide) {
    hideDone_.get_style_context()->remove_class("bare");
  } else {
    hideDone_.get_style_context()->add_class("bare");
  }
  syncing_ = false;
  const std::string count =
      home_model::countText(model.filtering(), model.shownRows().size(), state.entries.size());
  if (count_.get_text() != count) count_.set_text(count);
  // The one-line rule reads byFeed_ during layout, so the new value is stored first and a fresh
  // layout asked for. The chips' texts may not have changed, in which case nothing else would
  // trigger one.
  if (model.byFeed() != byFeed_) {
    byFeed_ = model.byFeed();
    layout_.queue_resize();
  }
}

// The order of `chips` is the order of `labels` in the result, and `labels` may not have more
// places than there are chips here. Widths are those of the whole texts, before any ellipsis or
// the feed label's cap.
home_model::FilterBarText FilterBar::measured() const {
  home_model::FilterBarText text;
  const home_filters::HomeChip* chips[] = {&feed_, &date_, &rating_, &sort_, &hideDone_};
  for (std::size_t i = 0; i < text.labels.size(); ++i) {
    auto& chip = const_cast<home_filters::HomeChip&>(*chips[i]);
    text.labels[i] = textWidth(chip.label(), chip.label().get_text());
  }
  text.count = textWidth(count_, count_.get_text());
  return text;
}

void FilterBar::focusSearch() {
  // A plain grab_focus() would select the whole text, and the next key typed would replace it.
  search_.grab_focus_without_selecting();
}

Task<void> FilterBar::pickRange() {
  // Taken before the wait, while the bar surely exists; after the wait it is the only thing that
  // may be looked at first.
  auto alive = life_.token();
  HomePageState& state = actions_.state();
  const std::optional<DateRange> bounds = home_filters::pickerBounds(state.entries);
  if (!bounds) co_return;
  std::optional<DateRange> picked = co_await range_picker::pickDateRange(
      Watched<Gtk::Widget>(*this, alive), bounds->start, home_filters::pickerRange(state.dateRange),
      bounds->end, L10n::current().homeDateRangeHelp());
  // `alive` is tested before any member is used, since the bar may have been destroyed while the
  // picker was open. Closing the picker without a range leaves the old filter in place.
  if (!alive || !picked) co_return;
  actions_.state().dateRange = home_filters::stateRange(*picked);
  actions_.rebuild();
}

void FilterBar::openFeedMenu() {
  std::vector<ChoiceMenu::Item> items;
  for (home_filters::FeedChoice& choice : home_filters::feedChoices(actions_.model())) {
    ChoiceMenu::Item item;
    // Copies the id into the name before the id is moved into the lambda below; the other way
    // round the name would lose it.
    item.name = "feed-choice-" + choice.id;
    item.text = std::move(choice.label);
    item.current = choice.current;
    item.choose = [this, id = std::move(choice.id)] {
      auto& filter = actions_.state().feedFilter;
      // The choice with an empty id stands for no feed filter, so it resets the optional instead
      // of storing an empty id.
      if (id.empty()) {
        filter.reset();
      } else {
        filter = id;
      }
      actions_.rebuild();
    };
    items.push_back(std::move(item));
  }
  feedMenu_.open(items);
}

void FilterBar::openRatingMenu() {
  const AppLocalizations& m = L10n::current();
  std::vector<ChoiceMenu::Item> items;
  ChoiceMenu::Item note;
  note.text = m.libraryRatingMenuNote();
  note.name = "rating-note";
  // The note has no `choose`, which makes the menu show it as a line that cannot be pressed. It
  // also shifts the rating buttons by one in the menu's list.
  items.push_back(std::move(note));
  const int current = actions_.state().ratingFilter;
  // The same choices twice: once with the texts of the compact menu, once as this bar shows them.
  // They are paired by index below, so both calls must give the same choices in the same order.
  const auto spoken = home_filters::ratingChoices(current, true);
  const auto shown = home_filters::ratingChoices(current, compact_);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    ChoiceMenu::Item item;
    item.name = "rating-choice-" + std::to_string(shown[i].value);
    item.text = shown[i].text;
    item.stars = shown[i].stars;
    item.current = shown[i].current;
    // Drawn stars say nothing to a screen reader, so items that have them get the text version as
    // their accessible name.
    if (shown[i].stars > 0) item.accessibleName = spoken[i].text;
    item.choose = [this, value = shown[i].value] {
      actions_.state().ratingFilter = value;
      actions_.rebuild();
    };
    items.push_back(std::move(item));
  }
  ratingMenu_.open(items);
}

void FilterBar::openSortMenu() {
  std::vector<ChoiceMenu::Item> items;
  const LibrarySort current = actions_.state().settings().librarySort;
  for (const LibrarySort sort : home_filters::sortOrder) {
    ChoiceMenu::Item item;
    item.name = "sort-choice-" + std::string(library_sort::name(sort));
    item.text = home_model::sortLabel(sort);
    item.current = sort == current;
    item.choose = [this, sort] {
      // The sort order lives in the settings, not beside the filters in the page state, so it is
      // changed through setSort() and not by assignment.
      home_filters::setSort(actions_.state(), sort);
      actions_.rebuild();
    };
    items.push_back(std::move(item));
  }
  sortMenu_.open(items);
}

NoMatches::NoMatches(HomePageActions& actions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      actions_(actions),
      text_(L10n::current().libraryNoMatches()) {
  home_filters::installStyle();
  set_name("no-matches");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  text_.get_style_context()->add_class("home-no-matches");
  text_.set_line_wrap(true);
  text_.set_justify(Gtk::JUSTIFY_CENTER);
  text_.set_max_width_chars(40);
  pack_start(text_, false, false);
  clear_.set_name("clear-filters");
  clear_.get_style_context()->add_class("quillet-outlined-button");
  clear_.set_halign(Gtk::ALIGN_CENTER);
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  inner->pack_start(
      *Gtk::make_managed<home_filters::ThemedGlyph>("filter_alt_off", 18, GlyphTone::primary),
      false, false);
  inner->pack_start(*Gtk::make_managed<Gtk::Label>(L10n::current().libraryClearFilters()), false,
                    false);
  clear_.add(*inner);
  clear_.signal_clicked().connect([this] { actions_.clearFilters(); });
  pack_start(clear_, false, false);
  show_all();
  // Set after show_all(), so the button's icon and label are already shown and refresh() only has
  // to switch the button itself.
  clear_.set_no_show_all(true);
  refresh();
}

void NoMatches::refresh() {
  // Without a filter there is nothing to clear, so the message then stands alone.
  clear_.set_visible(actions_.model().filtering());
}

Gtk::Widget* makeNoMatches(HomePageActions& actions) {
  // Managed: the container it is added to will own and delete it, so the caller must not.
  return Gtk::make_managed<NoMatches>(actions);
}

}  // namespace quillet
