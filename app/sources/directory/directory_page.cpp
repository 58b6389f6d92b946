/*
 * Builds the directory page: a search field, a column of feed rows, and a bar that counts the
 * picks and hands them over. Each rebuild asks directoryView for the current query and makes the
 * rows again, while picked_ is kept apart from them, so picks outlast searches and refreshes.
 * Ticking a box or tapping a row goes through toggle(), which brings picked_, the feed's boxes and
 * the bar into line. openDirectory pushes the page onto a navigator and waits for a result that is
 * either the picks or none.
 */
#include "sources/directory/directory_page.hpp"

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/stylecontext.h>

#include <cstdio>

#include "about/shell_pages.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "platform/decimal.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "sources/catalog/unofficial.hpp"
#include "sources/engine/fetcher.hpp"
#include "sources/state/state.hpp"
#include "sources/views/feed_badge.hpp"
#include "sources/views/unofficial_dialog.hpp"
#include "theme/text_scaling.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// The widest the content grows, in pixels. The body gets it directly and fitWidth uses it for the
// search row and the bar, so a change here moves all three together.
constexpr int maxColumn = 720;

std::string labelSheet(double factor) {
  return ".quillet-source-label { font-size: " + decimal::fixed(TextScaling::app(factor, 11.5), 2) +
         "px; font-weight: 700; border-radius: 8px; padding: 1px 8px; "
         "background-color: @m3_secondary_container; color: @m3_on_secondary_container; }\n";
}

// Font sizes follow the text scale factor through TextScaling, while paddings, borders and radii
// are fixed pixels.
std::string sheet(double factor) {
  auto size = [factor](double s) { return decimal::fixed(TextScaling::app(factor, s), 2) + "px"; };
  std::string css;
  css += ".quillet-directory-about { font-size: " + size(13) + "; color: @quillet_ink; }\n";
  css += ".quillet-directory-language { font-weight: 700; }\n";
  css += ".quillet-directory-added { font-size: " + size(14) + "; font-weight: 700; }\n";
  css +=
      ".quillet-directory-bar { background-color: @quillet_card; "
      "border-top: 1px solid @m3_outline_variant; "
      "box-shadow: 0 -2px 6px alpha(#000000, 0.12); }\n";
  css += ".quillet-directory-bar-text { font-size: " + size(14) +
         "; font-weight: 600; color: @m3_on_surface_variant; }\n";
  css +=
      "button.quillet-directory-icon { background: none; border: none; box-shadow: none; "
      "border-radius: 999px; padding: 6px; min-width: 0; min-height: 0; }\n";
  css +=
      "button.quillet-directory-icon:hover { background-color: "
      "alpha(@m3_on_surface_variant, 0.08); }\n";
  css +=
      "button.quillet-filled-button:disabled { background-color: "
      "alpha(@m3_on_surface, 0.12); color: alpha(@m3_on_surface, 0.38); }\n";
  return css;
}

void addClass(Gtk::Widget& widget, const char* name) {
  widget.get_style_context()->add_class(name);
}

Gtk::Label* wrapped(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  return label;
}

// Called from a click handler, so a failed save is logged here instead of being thrown through the
// signal.
void saveSettings(Settings& settings) {
  try {
    settings.save();
  } catch (const std::exception& e) {
    // The change stays in memory; the next save that succeeds writes it.
    std::fprintf(stderr, "Could not save the settings: %s\n", e.what());
  }
}

}  // namespace

SourceLabel::SourceLabel(const std::string& label) : Gtk::Label(label) {
  // Its look goes with it: the add-puzzles page shows labels without the directory.
  installScaledSheet(labelSheet);
  addClass(*this, "quillet-source-label");
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_START);
  set_ellipsize(Pango::ELLIPSIZE_NONE);
}

// Makes the fixed parts once: app bar, search row, body and bottom bar. Only the content of body_
// is made again later, through build(), so the search field keeps its text and focus while the
// rows change.
DirectoryPage::DirectoryPage(std::shared_ptr<SourcesState> state, OnAdd onAdd)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      state_(std::move(state)),
      onAdd_(std::move(onAdd)),
      appLanguage_(directory_page::appLanguageOf(L10n::currentLocale().languageCode)) {
  installScaledSheet(sheet);
  set_name("directory-page");
  addClass(*this, "quillet-page");
  const AppLocalizations& m = L10n::current();
  pack_start(
      *Gtk::make_managed<QuilletAppBar>(m.feedDirectoryTitle(), std::vector<Gtk::Widget*>{}, true),
      false, false);

  searchRow_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  searchRow_->set_margin_top(16);
  search_ = Gtk::make_managed<Gtk::Entry>();
  search_->set_name("directory-search");
  search_->set_placeholder_text(m.feedDirectorySearchHint());
  search_->set_icon_from_pixbuf(glyphPixbuf("search", 20, themeColors().onSurfaceVariant),
                                Gtk::ENTRY_ICON_PRIMARY);
  search_->set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK);
  // GTK emits this for each edit; setQuery drops the ones that leave the normalized query as it
  // was.
  search_->signal_changed().connect([this] { setQuery(search_->get_text()); });
  searchRow_->pack_start(*search_, true, true);
  pack_start(*searchRow_, false, false);

  body_ = Gtk::make_managed<PageBody>([this](bool wide) { return build(wide); }, maxColumn);
  body_->set_vexpand(true);
  pack_start(*body_, true, true);

  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  addClass(*bar, "quillet-directory-bar");
  barRow_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  barRow_->set_margin_top(12);
  barRow_->set_margin_bottom(12);
  pickedLine_ = wrapped("");
  pickedLine_->set_name("directory-picked");
  addClass(*pickedLine_, "quillet-directory-bar-text");
  pickedLine_->set_valign(Gtk::ALIGN_CENTER);
  barRow_->pack_start(*pickedLine_, true, true);
  add_ = Gtk::make_managed<Gtk::Button>();
  add_->set_name("directory-add");
  addClass(*add_, "quillet-filled-button");
  auto* addContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* plus = Gtk::make_managed<Gtk::Image>();
  addContent->pack_start(*plus, false, false);
  addLabel_ = Gtk::make_managed<Gtk::Label>();
  addContent->pack_start(*addLabel_, false, false);
  add_->add(*addContent);
  add_->set_valign(Gtk::ALIGN_CENTER);
  add_->signal_clicked().connect([this] {
    if (picked_.empty()) return;
    // The callback gets a copy and runs before the route closes. openDirectory also gives the
    // navigator a callback that answers with none, so the picks have to reach the result first.
    std::vector<PuzzleSource> picks = picked_;
    if (onAdd_) onAdd_(std::move(picks));
    closeOwnRoute(*this);
  });
  barRow_->pack_start(*add_, false, false);
  bar->pack_start(*barRow_, false, false);
  pack_start(*bar, false, false);

  // The plus is a pixbuf drawn in one colour, which style sheets can't recolour. It is therefore
  // drawn again when the button's state or the theme changes.
  auto restyle = [this, plus] {
    const ThemeColors& theme = themeColors();
    plus->set(glyphPixbuf("add", 20, add_->is_sensitive() ? theme.onPrimary : theme.onSurface));
  };
  add_->signal_state_flags_changed().connect([restyle](Gtk::StateFlags) { restyle(); });
  // Tracking the page drops this connection when the page is destroyed; otherwise a later theme
  // change would call into freed widgets.
  signal_theme_changed().connect(sigc::track_obj(restyle, *this));
  signal_size_allocate().connect(
      [this](Gtk::Allocation& allocation) { fitWidth(allocation.get_width()); });
  fitWidth(0);
  updateBar();
  restyle();
  show_all();

  // The catalogue is fetched again when it is more than five minutes old; the page shows
  // what it has until then.
  auto refresh = [](std::shared_ptr<SourcesState> state, Lifetime::Token alive,
                    DirectoryPage* page) -> Task<void> {
    // The state, token and page come in as parameters because those are copied into the
    // coroutine's frame. Captures would belong to the lambda object, which is gone once the
    // constructor returns, while the fetch may still be running. The token is tested before `page`
    // is used, since the page may have been closed meanwhile.
    co_await refreshCatalog(std::move(state), std::chrono::seconds(300));
    if (alive) page->rebuild();
  };
  refresh(state_, token(), this).detach();
}

DirectoryPage::~DirectoryPage() {
  // Ends the lifetime before the members go, so that work still waiting on a token sees that the
  // page is gone.
  lifetime_.end();
}

void DirectoryPage::fitWidth(int width) {
  // Changing margins can cause another allocation; stopping at an unchanged width keeps that from
  // going round in a loop.
  if (width == fittedWidth_) return;
  fittedWidth_ = width;
  const int gutter = Widths::gutter(width);
  const int searchSide = gutter + std::max(0, width - 2 * gutter - maxColumn) / 2;
  const int barPadding = width >= 600 ? 24 : 16;
  // At a width of 1000 the padding is 24, and (1000 - 48 - 720) / 2 = 116 is added, so 140 on each
  // side leaves exactly 720. At 500 the padding is 16, the spare width is negative and counts as
  // 0, and the row gets the remaining 468.
  const int barSide = barPadding + std::max(0, width - 2 * barPadding - maxColumn) / 2;
  // Margins are set from the loop, not inside the allocation that reported the width.
  Glib::signal_idle().connect_once(sigc::track_obj(
      [this, searchSide, barSide] {
        searchRow_->set_margin_start(searchSide);
        searchRow_->set_margin_end(searchSide);
        barRow_->set_margin_start(barSide);
        barRow_->set_margin_end(barSide);
      },
      *this));
}

bool DirectoryPage::unofficialOn() {
  // The setting is looked up on the first call and then kept, so a change made elsewhere doesn't
  // reach an open page; turnOnUnofficial replaces the kept value. unofficialAllowed() returns a
  // callable, hence the second pair of parentheses.
  if (!unofficialOn_) unofficialOn_ = unofficial::unofficialAllowed()();
  return *unofficialOn_;
}

void DirectoryPage::setQuery(const std::string& text) {
  std::string query = directory_page::searchQuery(text);
  // The comparison is made after trimming and lower-casing, so adding a trailing space or changing
  // case doesn't rebuild the rows.
  if (query == query_) return;
  query_ = std::move(query);
  rebuild();
}

void DirectoryPage::rebuild() {
  body_->refresh();
}

std::vector<PuzzleSource> DirectoryPage::picks() const {
  return picked_;
}

// Adds the feed to the picks or takes it out again, matching by id. Both the check boxes and the
// row taps end up here, so picked_ is the one record and the boxes only mirror it.
void DirectoryPage::toggle(const PuzzleSource& feed) {
  // A feed that was already added can't be picked again, even if its row was built before it was
  // added.
  if (state_->added.contains(feed.id)) return;
  auto at = std::find_if(picked_.begin(), picked_.end(),
                         [&](const PuzzleSource& p) { return p.id == feed.id; });
  // Whether this is a pick is settled before the vector changes, because push_back and erase can
  // both invalidate `at`.
  const bool pick = at == picked_.end();
  if (pick) {
    picked_.push_back(feed);
  } else {
    picked_.erase(at);
  }
  // Every box of the feed shows it (a feed in two categories has two).
  syncing_ = true;
  // set_active emits the toggled signal when it changes a box. For a feed in two categories,
  // clicking one box comes here, the second box is then set and signals too, and syncing_ makes
  // its handler ignore that; otherwise the pick would be undone at once.
  auto [from, to] = checks_.equal_range(feed.id);
  for (auto it = from; it != to; ++it) it->second->set_active(pick);
  syncing_ = false;
  updateBar();
}

void DirectoryPage::updateBar() {
  const AppLocalizations& m = L10n::current();
  const auto count = static_cast<long long>(picked_.size());
  pickedLine_->set_text(count > 0 ? m.feedDirectoryPicked(count) : m.feedDirectoryPickHint());
  addLabel_->set_text(m.feedDirectoryAdd(count));
  // An empty selection disables the button, and the state change this causes also redraws the plus
  // in its other colour.
  add_->set_sensitive(count > 0);
}

Task<void> DirectoryPage::turnOnUnofficial() {
  // The token is taken before the wait, because the page may be destroyed while the question is
  // open and no member may be touched after that.
  auto alive = token();
  Task<bool> asked =
      unofficial_dialog::setUnofficialFeeds(Watched<Gtk::Widget>(*this), Settings::live(), true);
  const bool on = co_await asked;
  if (!alive) co_return;
  // The answer replaces the cached one whichever way it went, and the rebuild then shows either
  // the feeds or the turn-on row again.
  unofficialOn_ = on;
  rebuild();
}

// Makes the whole content of the body for the current query. wide_ and view_ have to be set before
// any row is made, because rowsCard, entry and unofficialBlock read them instead of taking them as
// arguments.
std::vector<Gtk::Widget*> DirectoryPage::build(bool wide) {
  ++builds_;
  wide_ = wide;
  // The old boxes are about to be replaced, so their pointers must go before entry() adds the new
  // ones; toggle() would otherwise set widgets that no longer exist.
  checks_.clear();
  const AppLocalizations& m = L10n::current();
  view_ = directory_page::directoryView(*state_, query_, unofficialOn(), appLanguage_, m);

  std::vector<Gtk::Widget*> out;
  bool first = true;
  for (const auto& section : view_.sections) {
    auto* heading = Gtk::make_managed<SectionHeading>(section.name, first, !wide, 4);
    heading->set_name("directory-category-" + section.id);
    out.push_back(heading);
    first = false;
    if (!section.about.empty()) {
      auto* about = wrapped(section.about);
      addClass(*about, "quillet-directory-about");
      about->set_margin_start(4);
      about->set_margin_end(4);
      about->set_margin_bottom(10);
      out.push_back(about);
    }
    out.push_back(rowsCard(section.feeds));
  }
  // Lets otherLanguageSections place feed rows without knowing this page; it only needs something
  // that turns feeds into a card.
  FeedRowsCard rows = [this](const std::vector<PuzzleSource>& feeds) { return rowsCard(feeds); };
  for (Gtk::Widget* w :
       directory_page::otherLanguageSections(view_.otherLanguages, rows, "directory", false)) {
    out.push_back(w);
  }
  for (Gtk::Widget* w : unofficialBlock()) out.push_back(w);
  // Checked last, so the status card stands alone. Its title tells an empty directory apart from a
  // search without a match.
  if (out.empty()) {
    auto* status = Gtk::make_managed<StatusCard>(StatusCard::Options{
        .icon = "search_off",
        .title = query_.empty() ? m.feedDirectoryEmpty() : m.feedDirectoryNoMatch(),
        .body = std::nullopt,
        .error = false});
    status->set_name("directory-empty");
    out.push_back(status);
  }
  // The constructor's show_all ran for the widgets that existed then; those made by a later
  // rebuild have to be shown here.
  for (Gtk::Widget* w : out) w->show_all();
  return out;
}

Gtk::Widget* DirectoryPage::rowsCard(const std::vector<PuzzleSource>& feeds) {
  std::vector<Gtk::Widget*> rows;
  rows.reserve(feeds.size());
  for (const PuzzleSource& feed : feeds) rows.push_back(entry(feed));
  auto* card = Gtk::make_managed<RowsCard>(rows, wide_ ? 72 : 16);
  card->show_all();
  return card;
}

std::vector<Gtk::Widget*> DirectoryPage::unofficialBlock() {
  std::vector<Gtk::Widget*> out;
  if (!view_.unofficial) return out;
  const AppLocalizations& m = L10n::current();
  // Refers into view_, so it holds only until the next build replaces the view. Handlers that
  // outlive this call must copy what they need.
  const directory_page::UnofficialBlock& block = *view_.unofficial;
  // The heading counts as the first one only when no category section or language group stands
  // above it.
  auto* heading = Gtk::make_managed<SectionHeading>(
      m.unofficialHeading(), view_.sections.empty() && view_.otherLanguages.empty(), !wide_, 4);
  heading->set_name("directory-unofficial");
  out.push_back(heading);
  auto* note = wrapped(m.unofficialHeadingNote());
  TextStyles::secondary(*note);
  note->set_margin_start(4);
  note->set_margin_bottom(10);
  out.push_back(note);
  // When on, the feeds are listed, the app language's first and then the other groups. When off, a
  // single row stands in for them and tells how many the search keeps.
  if (unofficialOn()) {
    if (!block.same.empty()) out.push_back(rowsCard(block.same));
    FeedRowsCard rows = [this](const std::vector<PuzzleSource>& feeds) { return rowsCard(feeds); };
    for (Gtk::Widget* w :
         directory_page::otherLanguageSections(block.groups, rows, "directory-unofficial", true)) {
      out.push_back(w);
    }
  } else {
    auto alive = token();
    auto* row = Gtk::make_managed<ListRow>(
        ListRow::Options{.leading = Gtk::make_managed<IconTile>("public", TileTone::muted),
                         .title = m.unofficialTurnOnRow(),
                         .subtitle = m.unofficialTurnOnRowLine(static_cast<long long>(block.kept)),
                         .trailing = Gtk::make_managed<RowChevron>(),
                         .onTap = [this, alive] {
                           // The row may be tapped after the page's lifetime has ended, so the
                           // token is tested before the page is used.
                           if (alive) turnOnUnofficial().detach();
                         }});
    row->set_name("directory-unofficial-turn-on");
    out.push_back(Gtk::make_managed<RowsCard>(std::vector<Gtk::Widget*>{row}, 72));
  }
  return out;
}

Gtk::Widget* DirectoryPage::supportButton(const PuzzleSource& feed) {
  // None for official feeds and for those without a support address; entry() then leaves the place
  // out.
  if (!feed.unofficial || feed.support.empty()) return nullptr;
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name("directory-support-" + feed.id);
  addClass(*button, "quillet-directory-icon");
  button->set_image(*glyph("open_in_new", 20, themeColors().onSurfaceVariant));
  button->set_tooltip_text(L10n::current().feedsSupport(feed.by.empty() ? feed.name : feed.by));
  button->set_valign(Gtk::ALIGN_CENTER);
  button->signal_clicked().connect(
      [button, address = feed.support] { openLink(*button, address); });
  return button;
}

Gtk::Widget* DirectoryPage::favoriteButton(const std::string& id) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name("directory-favorite-" + id);
  addClass(*button, "quillet-directory-icon");
  button->set_valign(Gtk::ALIGN_CENTER);
  // Reads the live settings on each call, so the same function draws the heart at first and again
  // after a click. Icon and tooltip change together.
  auto show = [button, id] {
    const bool favorite = Settings::live()->isFavoriteFeed(id);
    const ThemeColors& theme = themeColors();
    button->set_image(*glyph(favorite ? "favorite-fill" : "favorite", 22,
                             favorite ? theme.primary : theme.onSurfaceVariant));
    const AppLocalizations& m = L10n::current();
    button->set_tooltip_text(favorite ? m.libraryUnfavoriteFeed() : m.libraryFavoriteFeed());
  };
  show();
  button->signal_clicked().connect([show, id] {
    std::shared_ptr<Settings> settings = Settings::live();
    // The change is made in memory and drawn before the save, so a failed save still leaves the
    // heart agreeing with the settings in use.
    settings->toggleFavoriteFeed(id);
    show();
    saveSettings(*settings);
  });
  return button;
}

// Builds one feed's row in one of three states: already added (ticked, locked, with a heart and a
// mark), picked (ticked) or free. The tick is read from picked_, which is how picks reappear after
// a rebuild.
Gtk::Widget* DirectoryPage::entry(const PuzzleSource& feed) {
  const AppLocalizations& m = L10n::current();
  const bool followed = state_->added.contains(feed.id);
  const bool picked = std::any_of(picked_.begin(), picked_.end(),
                                  [&](const PuzzleSource& p) { return p.id == feed.id; });

  auto* check = Gtk::make_managed<Gtk::CheckButton>();
  check->set_name("directory-check-" + feed.id);
  // The box is set before its handler is connected; in the other order, restoring a pick would
  // call toggle() and remove it.
  check->set_active(followed || picked);
  check->set_sensitive(!followed);
  check->set_halign(Gtk::ALIGN_CENTER);
  check->set_valign(Gtk::ALIGN_CENTER);
  if (!followed) {
    // Boxes are filed by feed id and one id may have several. Boxes of added feeds are left out,
    // so toggle() doesn't change them.
    checks_.emplace(feed.id, check);
    // Toggling makes every box of the feed show the pick (the sync does not come back here).
    check->signal_toggled().connect([this, feed] {
      if (!syncing_) toggle(feed);
    });
  }
  auto* leading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  leading->set_size_request(40, 40);
  leading->pack_start(*check, true, true);

  Gtk::Widget* badge = nullptr;
  if (view_.spans) {
    auto* b = Gtk::make_managed<FeedBadge>(feed.lang, feed.country);
    b->set_name("feed-badge-" + feed.id);
    badge = b;
  }
  Gtk::Widget* label = feed.label.empty() ? nullptr : Gtk::make_managed<SourceLabel>(feed.label);

  auto* trailing = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  if (Gtk::Widget* support = supportButton(feed)) trailing->pack_start(*support, false, false);
  // Narrow, the "Added" mark goes under the title, which would otherwise be left a few
  // letters' width beside the heart and the mark.
  Gtk::Box* mark = nullptr;
  if (followed) {
    trailing->pack_start(*favoriteButton(feed.id), false, false);
    mark = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    mark->pack_start(*glyph("check", 18, themeColors().primary), false, false);
    auto* added = Gtk::make_managed<Gtk::Label>(m.feedDirectoryAdded());
    added->set_name("directory-added-" + feed.id);
    addClass(*added, "quillet-directory-added");
    mark->pack_start(*added, false, false);
    if (wide_) {
      trailing->pack_start(*mark, false, false);
      // The mark now sits in `trailing`; clearing the pointer keeps it from being passed as
      // `below` as well, since a widget can have only one parent.
      mark = nullptr;
    } else {
      mark->set_halign(Gtk::ALIGN_START);
    }
  }
  const std::string detail = directory_page::feedDetailLine(m, feed);
  std::function<void()> onTap;
  if (!followed) {
    // The feed is copied into the handler, since the reference points into view_ and that is
    // replaced on the next build.
    onTap = [this, feed] { toggle(feed); };
  }
  auto* row = Gtk::make_managed<ListRow>(ListRow::Options{
      .leading = leading,
      .title = feed.name,
      .badge = badge,
      .titleTrailing = label,
      .subtitle = detail.empty() ? std::nullopt : std::optional<std::string>(detail),
      .subtitleLines = 3,
      .below = mark,
      .trailing = trailing->get_children().empty() ? nullptr : trailing,
      .onTap = std::move(onTap),
      .enabled = !followed});
  row->set_name("directory-feed-" + feed.id);
  return row;
}

namespace directory_page {

// Lists the groups under one common heading, each as its language name followed by the card that
// `rows` makes. With `inner` the heading is a smaller upper-case label, for use inside a block
// that has its own heading. `keyPrefix` keeps widget names apart when the page shows both the
// catalogue's groups and the unofficial ones.
std::vector<Gtk::Widget*> otherLanguageSections(
    const std::vector<feed_languages::LanguageGroup<PuzzleSource>>& groups, FeedRowsCard rows,
    const std::string& keyPrefix, bool inner) {
  std::vector<Gtk::Widget*> out;
  // No groups means no heading either, so callers can append the result without checking.
  if (groups.empty()) return out;
  const std::string text = L10n::current().feedDirectoryOtherLanguages();
  Gtk::Label* heading = nullptr;
  if (inner) {
    heading = Gtk::make_managed<Gtk::Label>(Glib::ustring(text).uppercase());
    SectionHeading::style(*heading);
    heading->set_xalign(0);
    heading->set_line_wrap(true);
    heading->set_margin_start(4);
    heading->set_margin_top(16);
    heading->set_margin_bottom(4);
  } else {
    heading = Gtk::make_managed<SectionHeading>(text, false, false, 4);
  }
  heading->set_name(keyPrefix + "-other-languages");
  out.push_back(heading);
  for (const auto& group : groups) {
    auto* name = wrapped(group.name);
    name->set_name(keyPrefix + "-language-" + group.code);
    TextStyles::secondary(*name);
    addClass(*name, "quillet-directory-language");
    name->set_margin_start(4);
    name->set_margin_top(12);
    name->set_margin_bottom(6);
    out.push_back(name);
    // `rows` may be unset or return null; the language name is then listed without a card.
    if (rows) {
      if (Gtk::Widget* card = rows(group.feeds)) out.push_back(card);
    }
  }
  for (Gtk::Widget* w : out) w->show_all();
  return out;
}

// Opens the page and finishes when it is answered: with the picks after the add button, or with
// none when the page is left otherwise. It also gives none at once if there is no navigator or no
// state.
Task<std::optional<std::vector<PuzzleSource>>> openDirectory(Watched<Gtk::Widget> from,
                                                             std::shared_ptr<SourcesState> state) {
  // The starting widget may already be gone, in which case the app's own navigator is used.
  Gtk::Widget* widget = from.get();
  Navigator* navigator = widget ? Navigator::of(*widget) : nullptr;
  if (!navigator) navigator = appNavigator();
  if (!navigator || !state) co_return std::nullopt;
  using Picks = std::optional<std::vector<PuzzleSource>>;
  Later<Picks> result;
  // `state` and `result` are captured by copy, because the navigator keeps this function and may
  // call it after the first page is made. The copies of `result` stand for one shared outcome, the
  // one awaited below.
  auto build = [state, result]() -> Gtk::Widget* {
    auto give = [result](std::vector<PuzzleSource> picks) mutable {
      result.give(Picks(std::move(picks)));
    };
    auto* page = Gtk::make_managed<DirectoryPage>(state, give);
    return Gtk::make_managed<BackKeys>(*page);
  };
  // The navigator gets a finished page, what to do when it is left, and the function that can make
  // the page again.
  navigator->push(
      *build(), [result]() mutable { result.give(std::nullopt); }, build);
  Picks picks = co_await result;
  co_return picks;
}

}  // namespace directory_page
}  // namespace quillet
