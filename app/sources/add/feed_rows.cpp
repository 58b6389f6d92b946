/*
 * Turns one feed's options into a finished row. The constructor first derives the facts, the
 * status text and the menu items from the options, then lays out the widgets from those stored
 * results; the row doesn't refresh them later. What the user does leaves through the callbacks in
 * the options, after a check against the facts or the items. The dialog half uses a keep rule's
 * index in Retention::rules() as the dialog response, and the awaiting caller gets that index
 * turned back into a rule.
 */
#include "sources/add/feed_rows.hpp"

#include <gtkmm/menuitem.h>

#include "about/shell_pages.hpp"
#include "kit/run_dialog.hpp"
#include "kit/wrap_box.hpp"
#include "l10n/l10n.hpp"
#include "platform/decimal.hpp"
#include "sources/directory/directory_feeds.hpp"
#include "sources/directory/directory_page.hpp"
#include "sources/views/feed_badge.hpp"
#include "theme/text_scaling.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// Wraps between words and, when a single word is wider than the line, inside it. With `lines`
// above 0 the text is cut to that many lines and ends in an ellipsis; 0 leaves the height open.
Gtk::Label* label(const std::string& text, const std::string& styleClass, int lines = 0) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_xalign(0);
  l->set_line_wrap(true);
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  if (lines > 0) {
    l->set_lines(lines);
    l->set_ellipsize(Pango::ELLIPSIZE_END);
  }
  if (!styleClass.empty()) l->get_style_context()->add_class(styleClass);
  return l;
}

// Builds the CSS for one text scale factor. Font sizes go through px and follow the factor;
// lengths written into the strings, such as the 18px radius, stay fixed.
std::string sheet(double factor) {
  auto px = [factor](double size) {
    return decimal::fixed(TextScaling::app(factor, size), 2) + "px";
  };
  std::string css;
  css += ".feed-row-name { font-size: " + px(16) + "; font-weight: 700; }\n";
  css += ".feed-row-status { font-size: " + px(12.5) + "; color: @m3_on_surface_variant; }\n";
  // Two classes on one node outrank the single class above, so a failing status takes this colour
  // and weight and keeps the scaled size.
  css += ".feed-row-status.failing { color: @m3_error; font-weight: 600; }\n";
  css +=
      ".add-browse-card { background-color: @m3_primary_container; border-radius: 18px; "
      "color: @m3_on_primary_container; }\n";
  css += ".add-browse-card.first-visit { border: 2px solid @m3_primary; }\n";
  css += ".add-browse-title { font-weight: 700; font-size: " + px(18) + "; }\n";
  // This selector is more specific than the rule above, so a wide card's title starts from 20
  // instead of 18 before scaling.
  css += ".add-browse-card.wide .add-browse-title { font-size: " + px(20) + "; }\n";
  css += ".add-start-here { font-size: " + px(12) +
         "; font-weight: 800; letter-spacing: 0.8px; color: @m3_primary; }\n";
  css += ".add-browse-badge { background-color: @m3_primary; border-radius: 999px; }\n";
  css += "menuitem.feed-menu-item { min-height: 48px; }\n";
  css +=
      "button.add-outlined { border: 1px solid @m3_outline; border-radius: 999px; "
      "background: none; box-shadow: none; padding: 4px 16px; }\n";
  return css;
}

}  // namespace

void installAddPuzzlesStyle() {
  installScaledSheet(sheet);
}

FeedRow::FeedRow(Options options)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), options_(std::move(options)) {
  const AppLocalizations& l10n = L10n::current();
  // Refers to the member, because the `options` parameter has been moved from by now.
  const PuzzleSource& source = options_.source;
  // The facts come first: the status text and the menu are both worked out from them.
  facts_ = add_puzzles::rowFacts(source, options_.state, options_.unofficialOn);
  status_ = add_puzzles::statusText(l10n, facts_, options_.state);
  // The menu learns only whether these callbacks are set; choose() calls them later.
  items_ = add_puzzles::rowMenu(
      l10n, source, facts_, options_.state, static_cast<bool>(options_.onCheck),
      static_cast<bool>(options_.onUnfollow), static_cast<bool>(options_.onBrowse));
  set_name("feed-row-" + source.id);
  get_style_context()->add_class("feed-row");
  set_margin_start(16);
  set_margin_end(8);
  set_margin_top(12);
  set_margin_bottom(12);

  if (options_.wide) {
    // Failing wins over active: a feed that is both gets the error tone, and one that is neither
    // is muted.
    const TileTone tone = facts_.failing  ? TileTone::error
                          : facts_.active ? TileTone::normal
                                          : TileTone::muted;
    auto* tile = Gtk::make_managed<IconTile>(facts_.failing ? "error" : "rss_feed", tone);
    tile->set_valign(Gtk::ALIGN_CENTER);
    tile->set_margin_end(16);
    pack_start(*tile, false, false);
  }

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  column->set_valign(Gtk::ALIGN_CENTER);
  auto* titleLine = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  if (options_.showBadge) {
    auto* badge = Gtk::make_managed<FeedBadge>(source.lang, source.country);
    badge->set_name("feed-badge-" + source.id);
    badge->set_valign(Gtk::ALIGN_CENTER);
    titleLine->pack_start(*badge, false, false);
  }
  auto* name = label(source.name, "feed-row-name");
  name->set_name("feed-name-" + source.id);
  if (source.label.empty()) {
    titleLine->pack_start(*name, true, true);
  } else {
    // The label stands beside the name, and under it when the two do not fit on a line.
    auto* named = Gtk::make_managed<WrapBox>(8, 4);
    named->append(*name);
    auto* tag = Gtk::make_managed<SourceLabel>(source.label);
    tag->set_name("feed-label-" + source.id);
    named->append(*tag);
    titleLine->pack_start(*named, true, true);
  }
  column->pack_start(*Gtk::make_managed<TitleRoom>(*titleLine), false, false);
  const std::string detail = directory_page::feedDetailLine(l10n, source);
  if (!detail.empty()) {
    auto* line = label(detail, "", 2);
    TextStyles::secondary(*line);
    column->pack_start(*line, false, false);
  }
  auto* statusLine = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  // A running check shows its spinner in place of the error glyph. The glyph is for narrow rows
  // only, since a wide row already carries the error tile.
  if (options_.checking) {
    auto* spinner = Gtk::make_managed<Spinner>(12);
    spinner->set_name("feed-checking-" + source.id);
    spinner->start();
    statusLine->pack_start(*spinner, false, false);
  } else if (!options_.wide && facts_.failing) {
    statusLine->pack_start(*glyph("error", 14, themeColors().error), false, false);
  }
  auto* status = label(status_, "feed-row-status");
  status->set_name("feed-status-" + source.id);
  if (facts_.failing) status->get_style_context()->add_class("failing");
  statusLine->pack_start(*status, true, true);
  column->pack_start(*statusLine, false, false);
  pack_start(*column, true, true);
  // Narrow, the switch and the menu end the status line, so that the feed's name has the
  // row's whole width.
  Gtk::Box& ends = options_.wide ? static_cast<Gtk::Box&>(*this) : *statusLine;

  // The switch and the menu button are packed after a child that expands (the text column when
  // wide, the status label when narrow), which pushes them to the far edge.
  switch_ = Gtk::make_managed<Gtk::Switch>();
  switch_->set_name("feed-switch-" + source.id);
  switch_->set_active(facts_.active);
  // A resting feed still shows its switch, but the user can't flip it.
  switch_->set_sensitive(!facts_.resting);
  switch_->set_valign(Gtk::ALIGN_CENTER);
  switch_->set_margin_start(8);
  // Reports only a state that differs from the one the row was built with. On a row built active,
  // switching off calls onSwitch(false), while putting the switch back on calls nothing, so a
  // caller can undo a change without a second report.
  switch_->property_active().signal_changed().connect([this] {
    if (switch_->get_active() == facts_.active) return;
    if (options_.onSwitch) options_.onSwitch(switch_->get_active());
  });
  ends.pack_start(*switch_, false, false);

  menuButton_ = Gtk::make_managed<Gtk::MenuButton>();
  menuButton_->set_name("feed-menu-" + source.id);
  menuButton_->set_relief(Gtk::RELIEF_NONE);
  menuButton_->set_image(*glyph("more_vert", 24, themeColors().onSurfaceVariant));
  menuButton_->set_tooltip_text(l10n.feedsMoreTooltip(source.name));
  menuButton_->set_valign(Gtk::ALIGN_CENTER);
  menu_ = Gtk::make_managed<Gtk::Menu>();
  menu_->set_name("feed-menu-items-" + source.id);
  menu_->set_halign(Gtk::ALIGN_END);
  for (const add_puzzles::MenuItem& item : items_) {
    auto* entry = Gtk::make_managed<Gtk::MenuItem>(item.label);
    entry->set_name("feed-menu-" + item.value);
    entry->get_style_context()->add_class("feed-menu-item");
    entry->set_sensitive(item.enabled);
    // Each entry carries its own copy of the value, which choose() looks up again in items_.
    entry->signal_activate().connect([this, value = item.value] { choose(value); });
    menu_->append(*entry);
  }
  // A GTK menu doesn't show its items by itself when it pops up, so they are shown here.
  menu_->show_all();
  menuButton_->set_popup(*menu_);
  ends.pack_start(*menuButton_, false, false);
}

// Runs the action behind a menu value. The value must belong to an item that is offered and
// enabled, so a direct call can't run what the menu greys out or leaves out. A callback that isn't
// set is passed over.
void FeedRow::choose(const std::string& value) {
  auto offered = std::find_if(items_.begin(), items_.end(), [&](const add_puzzles::MenuItem& i) {
    return i.value == value && i.enabled;
  });
  if (offered == items_.end()) return;
  const PuzzleSource& source = options_.source;
  if (value == "browse") {
    if (options_.onBrowse) options_.onBrowse();
  } else if (value == "check") {
    if (options_.onCheck) options_.onCheck();
  } else if (value == "keep") {
    if (options_.onKeep) options_.onKeep();
  } else if (value == "delete") {
    if (options_.onDelete) options_.onDelete();
  } else if (value == "website") {
    if (options_.openLink) options_.openLink(source.homepage);
  } else if (value == "support") {
    if (options_.openLink) options_.openLink(source.support);
  } else if (options_.onUnfollow) {
    // Reached by every offered value not named above, so a new menu value needs its own branch or
    // choosing it would unfollow the feed.
    options_.onUnfollow();
  }
}

// ---------------------------------------------------------------------------------------
// The keep rule

KeepDialog::KeepDialog(Gtk::Window& parent, const std::string& feedName, const Retention& current)
    : KitDialog(parent, {"", L10n::current().addPuzzlesKeepTitle(feedName), 400, nullptr}) {
  set_name("keep-dialog");
  const AppLocalizations& l10n = L10n::current();
  const std::vector<std::string>& rules = Retention::rules();
  // The loop index doubles as the dialog response: tapping the third row responds with 2, which
  // ruleOf() turns back into the rule at index 2.
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const Retention rule = Retention::parse(rules[i]);
    // Compares parsed rules, not their text. If `current` equals none of them, no row is marked.
    const bool chosen = rule == current;
    ListRow::Options options;
    options.leading = glyph(chosen ? "radio_button_checked" : "radio_button_unchecked", 24,
                            chosen ? themeColors().primary : themeColors().onSurfaceVariant);
    options.title = rule.label(l10n);
    options.onTap = [this, i] { response(static_cast<int>(i)); };
    auto* row = Gtk::make_managed<ListRow>(std::move(options));
    row->set_name("keep-" + rules[i]);
    content().pack_start(*row, false, false);
  }
  content().show_all();
}

// GTK's predefined responses are negative (a closed window gives -4), so dismissing the dialog
// yields none, as does an index past the last rule. With four rules, 0 to 3 would be valid.
std::optional<Retention> KeepDialog::ruleOf(int response) {
  const std::vector<std::string>& rules = Retention::rules();
  if (response < 0 || static_cast<std::size_t>(response) >= rules.size()) return std::nullopt;
  return Retention::parse(rules[static_cast<std::size_t>(response)]);
}

// Gives none without asking when the widget has gone or stands in no window. The name and the rule
// are taken by value, so the coroutine owns them while it is suspended.
Task<std::optional<Retention>> askKeepRule(Watched<Gtk::Widget> context, std::string feedName,
                                           Retention current) {
  Gtk::Widget* widget = context.get();
  // get_toplevel() returns the topmost ancestor even when that is no window, hence the checked
  // cast.
  auto* window = widget ? dynamic_cast<Gtk::Window*>(widget->get_toplevel()) : nullptr;
  if (!window) co_return std::nullopt;
  auto dialog = std::make_unique<KeepDialog>(*window, feedName, current);
  auto read = [](KeepDialog&, int response) { return KeepDialog::ruleOf(response); };
  Task<std::optional<Retention>> asked = runDialog(std::move(dialog), read);
  std::optional<Retention> rule = co_await asked;
  co_return rule;
}

}  // namespace quillet
