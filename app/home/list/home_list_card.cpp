/*
 * Builds the card's widgets once and then keeps the header in step with the rows shown and the
 * names selected. refresh() has the list read its rows first, since the tick and the choice
 * between column titles and selection bar are worked out after that from those rows and the shared
 * state. A click on the select-all box runs toggleAll(), which edits the same set of names and
 * asks the page for a rebuild. Drawing is overridden so that the children are cut to the card's
 * rounded corners.
 */
#include "home/list/home_list_card.hpp"

#include <atkmm/object.h>

#include <algorithm>
#include <cmath>

#include "home/list/home_list_style.hpp"
#include "home/page/home_page_actions.hpp"
#include "l10n/l10n.hpp"

namespace quillet {

namespace {

constexpr double kRadius = 18;

// With a positive `width` the one-character limits keep a long title from widening its column, so
// the size request decides and the text is ellipsized. A `width` of 0 leaves the label to the room
// it is packed into.
void columnTitle(Gtk::Label& label, const std::string& text, int width) {
  label.set_text(text);
  label.set_xalign(0);
  label.set_ellipsize(Pango::ELLIPSIZE_END);
  label.get_style_context()->add_class("home-col-title");
  if (width > 0) {
    label.set_width_chars(1);
    label.set_max_width_chars(1);
    label.set_size_request(width, -1);
  }
}

}  // namespace

HomeListCard::HomeListCard(HomePageActions& actions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      actions_(actions),
      bar_(actions, false),
      list_(actions, false) {
  home_list::installStyle();
  set_name("home-list-card");
  get_style_context()->add_class("quillet-card");
  get_style_context()->add_class("home-list-card");
  const AppLocalizations& m = L10n::current();

  header_.get_style_context()->add_class("home-list-header");
  header_.set_size_request(-1, 48);
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  inner->set_margin_start(12);
  inner->set_margin_end(12);
  checkBox_.set_size_request(48, -1);
  selectAll_.set_valign(Gtk::ALIGN_CENTER);
  selectAll_.set_focus_on_click(false);
  selectAll_.set_name("select-all");
  if (auto accessible = selectAll_.get_accessible()) accessible->set_name(m.librarySelectAll());
  selectAll_.signal_toggled().connect([this] {
    // refresh() sets the box as well, which also emits this signal; without the flag a mere
    // refresh would change the selection.
    if (!updating_) toggleAll();
  });
  checkBox_.pack_start(selectAll_, false, false);
  inner->pack_start(checkBox_, false, false);

  columnTitle(dateTitle_, m.guestLibraryColumnDate(), home_list::dateColumnWidth());
  columnTitle(titleTitle_, m.guestLibraryColumnTitle(), 0);
  columnTitle(feedTitle_, m.libraryColumnFeed(), 180);
  columnTitle(authorTitle_, m.guestLibraryColumnAuthor(), 200);
  columnTitle(ratingTitle_, m.guestLibraryColumnRating(),
              home_list::ratingColumnWidth(m.guestLibraryColumnRating()));
  titles_.pack_start(dateTitle_, false, false);
  titles_.pack_start(titleTitle_, true, true);
  titles_.pack_start(feedTitle_, false, false);
  titles_.pack_start(authorTitle_, false, false);
  titles_.pack_start(ratingTitle_, false, false);
  auto* gap = Gtk::make_managed<Gtk::Box>();
  gap->set_size_request(48, -1);
  titles_.pack_start(*gap, false, false);
  // The labels are shown before the box is shut out of show_all(): the card's own show_all() below
  // skips it with all it holds, so they would stay hidden.
  titles_.show_all();
  titles_.set_no_show_all(true);
  feedTitle_.set_no_show_all(true);
  inner->pack_start(titles_, true, true);
  bar_.set_no_show_all(true);
  inner->pack_start(bar_, true, true);
  header_.pack_start(*inner, true, true);
  pack_start(header_, false, false);

  divider_.get_style_context()->add_class("home-list-divider");
  divider_.set_size_request(-1, 1);
  pack_start(divider_, false, false);
  pack_start(list_, true, true);
  show_all();
  refresh();
}

void HomeListCard::refresh() {
  list_.refresh();
  const auto& rows = list_.rows();
  const auto& selected = actions_.state().selected;
  std::size_t ticked = 0;
  for (const Entry* entry : rows) ticked += selected.contains(entry->name) ? 1 : 0;
  // No ticked row is tested first, so an empty list is `none` although 0 equals its row count.
  // With 3 rows, 2 ticked give `some` and 3 give `all`.
  tick_ = ticked == 0 ? Tick::none : ticked == rows.size() ? Tick::all : Tick::some;
  updating_ = true;
  selectAll_.set_inconsistent(tick_ == Tick::some);
  selectAll_.set_active(tick_ == Tick::all);
  selectAll_.set_sensitive(!rows.empty());
  updating_ = false;

  // This asks for any selected name, shown or not: when the filters hide all the selected puzzles,
  // the bar still shows while the tick is `none`.
  const bool selecting = !selected.empty();
  auto style = header_.get_style_context();
  if (selecting) {
    style->add_class("selecting");
  } else {
    style->remove_class("selecting");
  }
  titles_.set_visible(!selecting);
  bar_.set_visible(selecting);
  if (selecting) {
    bar_.refresh();
    bar_.show_all();
  }
  const bool byFeed = actions_.model().byFeed();
  feedTitle_.set_visible(!byFeed);
  // Of the 180 the feed column frees, the author takes 40 and the title the rest.
  // WideRow::bindCells uses the same two widths and has to change with this.
  authorTitle_.set_size_request(byFeed ? 240 : 200, -1);
}

void HomeListCard::toggleAll() {
  const auto& rows = list_.rows();
  auto& selected = actions_.state().selected;
  // Decided once before the loop, which changes the very set it looks at. A partly selected list
  // becomes wholly selected.
  const bool all = !rows.empty() && std::all_of(rows.begin(), rows.end(), [&](const Entry* e) {
    return selected.contains(e->name);
  });
  // Only the shown rows change: a selected puzzle the filters hide stays selected.
  for (const Entry* entry : rows) {
    if (all) {
      selected.erase(entry->name);
    } else {
      selected.insert(entry->name);
    }
  }
  actions_.rebuild();
}

bool HomeListCard::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The list is clipped to the card's rounded shape. A clip of curves makes every fill and
  // every glyph of the rows under it go through a mask, so the curves clip only the four
  // corner squares, and the rest is clipped to rectangles on whole pixels, which cost
  // nothing; the regions do not overlap, so each pixel is drawn once, as under one clip.
  const double w = get_allocated_width(), h = get_allocated_height();
  const double r = std::min(kRadius, std::min(w, h) / 2);
  const double c = std::ceil(r);  // the corner squares, on whole pixels
  auto rounded = [&] {
    cr->begin_new_sub_path();
    cr->arc(w - r, r, r, -M_PI / 2, 0);
    cr->arc(w - r, h - r, r, 0, M_PI / 2);
    cr->arc(r, h - r, r, M_PI / 2, M_PI);
    cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
  };
  bool drawn = false;
  cr->save();
  // For a card of 400 by 300 these are 400 by 264 in the middle and 364 by 18 above and below.
  cr->rectangle(0, c, w, std::max(0.0, h - 2 * c));
  cr->rectangle(c, 0, std::max(0.0, w - 2 * c), c);
  cr->rectangle(c, h - c, std::max(0.0, w - 2 * c), c);
  cr->clip();
  drawn = Gtk::Box::on_draw(cr);
  cr->restore();
  // The corners: the two of the top, then the two of the bottom.
  for (const double y : {0.0, h - c}) {
    cr->save();
    rounded();
    cr->clip();
    cr->rectangle(0, y, c, c);
    cr->rectangle(w - c, y, c, c);
    cr->clip();
    drawn = Gtk::Box::on_draw(cr) || drawn;
    cr->restore();
  }
  return drawn;
}

}  // namespace quillet
