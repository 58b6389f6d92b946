/*
 * Shows the playtesters page and moves it between loading, failed, empty and named states. The
 * load task stores the list and state, showList turns the state into widgets, and showNames
 * refills the part below the search field. A retry goes back to loading and starts the same task
 * again. The widget pointers in the members refer to the latest build, so showList clears them
 * before it makes new ones.
 */
#include "about/playtesters_page.hpp"

#include <gtkmm/button.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/stylecontext.h>

#include "about/shell_pages.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "puzzle/clean_text.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// A list of 39 names has no search field; one of 40 has.
constexpr std::size_t kSearchFrom = 40;

// A line of text in a card, with an optional button under it.
Gtk::Widget* messageCard(const std::string& text, Gtk::Widget* button = nullptr) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_start(16);
  column->set_margin_end(16);
  column->set_margin_top(8);
  column->set_margin_bottom(8);
  auto* line = textLabel(text, "quillet-page-line");
  line->set_margin_top(8);
  line->set_margin_bottom(8);
  column->pack_start(*line, false, false);
  if (button) {
    // Keeps the button at its natural width instead of stretching it across the card.
    button->set_halign(Gtk::ALIGN_START);
    button->set_margin_bottom(8);
    column->pack_start(*button, false, false);
  }
  return Gtk::make_managed<OutlinedCard>(*column);
}

Gtk::Widget* chip(const std::string& name) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  row->get_style_context()->add_class("quillet-chip");
  row->pack_start(*themedIcon("extension", 16, [](const ThemeColors& c) { return c.primary; }),
                  false, false);
  row->pack_start(*textLabel(name, "quillet-chip-small", false), false, false);
  return row;
}

}  // namespace

PlaytestersPage::PlaytestersPage(Getter get)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), get_(std::move(get)) {
  useShellPagesStyle();
  const AppLocalizations& t = L10n::current();
  get_style_context()->add_class("quillet-page");
  pack_start(
      *Gtk::make_managed<QuilletAppBar>(t.playtestersTitle(), std::vector<Gtk::Widget*>{}, true),
      false, false);
  holder_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // The builder makes a new holder, points holder_ at it and has showList fill it from the stored
  // state, so a rebuilt body shows what was already loaded without another download.
  auto* body = Gtk::make_managed<PageBody>(
      [this](bool) {
        const AppLocalizations& t = L10n::current();
        auto* heading = textLabel(t.playtestersHeading(), "quillet-page-heading");
        auto* intro = textLabel(t.playtestersBody(), "quillet-page-intro");
        intro->set_margin_top(8);
        auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        holder->set_margin_top(24);
        holder_ = holder;
        showList();
        // The holder is missing here because showList has already shown it.
        for (auto* widget : {heading, intro}) widget->show_all();
        return std::vector<Gtk::Widget*>{heading, intro, holder};
      },
      720);
  pack_start(*body, true, true);
  show_all();
  load().detach();
}

// The state is set and drawn before the task starts, so the loading card replaces the failure
// message at once.
void PlaytestersPage::reload() {
  state_ = State::loading;
  showList();
  load().detach();
}

Task<void> PlaytestersPage::load() {
  // Taken before the wait, since the page may be closed during it; afterwards nothing of the page
  // is touched unless the token still holds.
  auto alive = lifetime_.token();
  std::optional<Playtesters> list = co_await fetchPlaytesters(get_);
  if (!alive) co_return;
  list_ = std::move(list);
  // No list means failure, and a list with neither names nor a count means "soon". A list with
  // just an unnamed count is in the names state, so names may be empty there.
  state_ = !list_ ? State::failed : list_->isEmpty() ? State::soon : State::names;
  showList();
}

void PlaytestersPage::showList() {
  if (!holder_) return;
  const AppLocalizations& t = L10n::current();
  dropChildren(*holder_);
  // Dropping the children removes the widgets these two pointed at. Left as they were, showNames
  // could use a widget that no longer exists.
  search_ = nullptr;
  names_ = nullptr;
  shown_.clear();
  switch (state_) {
    case State::loading:
      holder_->pack_start(*Gtk::make_managed<StatusCard>(StatusCard::Options{
                              std::nullopt, true, t.playtestersLoading(), std::nullopt, false}),
                          false, false);
      break;
    case State::failed: {
      auto* again = Gtk::make_managed<Gtk::Button>();
      auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
      inner->pack_start(*themedIcon("refresh", 18, [](const ThemeColors& c) { return c.primary; }),
                        false, false);
      inner->pack_start(*Gtk::make_managed<Gtk::Label>(t.commonTryAgain()), false, false);
      again->add(*inner);
      again->get_style_context()->add_class("quillet-outlined-action");
      again->signal_clicked().connect([this] {
        // reload drops this very button, so it waits for the idle loop and lets the click finish
        // first. track_obj ties the call to the page, which cancels it if the page is destroyed
        // before then.
        Glib::signal_idle().connect_once(sigc::track_obj([this] { reload(); }, *this));
      });
      holder_->pack_start(*messageCard(t.playtestersLoadFailed(), again), false, false);
      break;
    }
    case State::soon:
      holder_->pack_start(*messageCard(t.playtestersSoon()), false, false);
      break;
    case State::names: {
      auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
      column->set_margin_start(16);
      column->set_margin_end(16);
      column->set_margin_top(16);
      column->set_margin_bottom(16);
      if (list_->names.size() >= kSearchFrom) {
        search_ = Gtk::make_managed<Gtk::Entry>();
        search_->set_placeholder_text(t.playtestersSearchHint());
        search_->set_icon_from_pixbuf(glyphPixbuf("search", 20, themeColors().onSurfaceVariant),
                                      Gtk::ENTRY_ICON_PRIMARY);
        search_->set_margin_bottom(16);
        // Typing refills names_ alone. The entry is not rebuilt, so it keeps its focus and its
        // text.
        search_->signal_changed().connect([this] {
          bool typed = !search_->get_text().empty();
          // The clear icon is there while the field has text; an empty pixbuf takes it away.
          search_->set_icon_from_pixbuf(
              typed ? glyphPixbuf("close", 20, themeColors().onSurfaceVariant)
                    : Glib::RefPtr<Gdk::Pixbuf>(),
              Gtk::ENTRY_ICON_SECONDARY);
          if (typed)
            search_->set_icon_tooltip_text(L10n::current().guestLibrarySearchClear(),
                                           Gtk::ENTRY_ICON_SECONDARY);
          showNames();
        });
        search_->signal_icon_release().connect(
            [this](Gtk::EntryIconPosition position, const GdkEventButton*) {
              // Emptying the text sends the changed signal, which removes the icon and brings back
              // all names.
              if (position == Gtk::ENTRY_ICON_SECONDARY) search_->set_text("");
            });
        column->pack_start(*search_, false, false);
      }
      names_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
      column->pack_start(*names_, false, false);
      holder_->pack_start(*Gtk::make_managed<OutlinedCard>(*column), false, false);
      // Has to follow the creation of both the entry and names_, because showNames reads the one
      // and fills the other.
      showNames();
      break;
    }
  }
  holder_->show_all();
}

// Shows the names that match the present query. Without a names area or a list it does nothing.
void PlaytestersPage::showNames() {
  if (!names_ || !list_) return;
  const AppLocalizations& t = L10n::current();
  dropChildren(*names_);
  // Without a search field the query is empty and all names match. A query of spaces is trimmed to
  // empty too, so it does not lead to the "no match" line.
  std::string query = search_ ? std::string(puz::trimText(search_->get_text().raw())) : "";
  shown_ = list_->matching(query);
  if (!query.empty() && shown_.empty()) {
    auto* none = textLabel(t.playtestersNoMatch(), "quillet-page-line");
    none->set_margin_top(8);
    none->set_margin_bottom(8);
    names_->pack_start(*none, false, false);
  }
  if (!shown_.empty()) {
    auto* chips = Gtk::make_managed<Gtk::FlowBox>();
    chips->set_selection_mode(Gtk::SELECTION_NONE);
    chips->set_row_spacing(8);
    chips->set_column_spacing(8);
    chips->set_max_children_per_line(100);
    for (const auto& name : shown_) chips->add(*chip(name));
    names_->pack_start(*chips, false, false);
  }
  // The unnamed count belongs to the whole list, so it is hidden during a search. With 0 names and
  // a count of 12 the line stands alone; with 3 names it uses the "more" wording and a margin
  // above.
  if (query.empty() && list_->unnamed > 0) {
    auto* line = textLabel(list_->names.empty() ? t.playtestersUnnamedOnly(list_->unnamed)
                                                : t.playtestersUnnamedMore(list_->unnamed),
                           "quillet-unnamed");
    if (!list_->names.empty()) line->set_margin_top(16);
    names_->pack_start(*line, false, false);
  }
  names_->show_all();
}

}  // namespace quillet
