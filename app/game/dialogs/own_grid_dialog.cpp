/*
 * Offers the choice between the party's grid, one's own grid and a combination of both, and builds
 * the info section that offers the last two as buttons. In the dialog, radio buttons and row taps
 * both end in select(), which keeps selected_, the radio group and the accessible names in step.
 * ask() shows the dialog over a window and reads selected_ only if it was answered with Continue.
 * The info section keeps no state: its buttons close the route around them and run the caller's
 * action.
 */
#include "game/dialogs/own_grid_dialog.hpp"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>

#include "kit/dialog_fit.hpp"
#include "kit/run_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "kit/wrapped_label.hpp"
#include "l10n/l10n.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

constexpr std::string_view kGridIcon = "own-grid";
constexpr std::string_view kGroupIcon = "group-fill";
constexpr std::string_view kJoinIcon = "join";

// A wrapping label normally asks for a width drawn from its text. Limiting that to one character
// leaves the size request to decide, so the text wraps at `width`.
Gtk::Label* wrapped(const std::string& text, int width) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_line_wrap(true);
  label->set_xalign(0);
  label->set_max_width_chars(1);
  label->set_size_request(width, -1);
  return label;
}

}  // namespace

// Builds the whole dialog at a fixed text width, worked out once from the parent. The radios must
// exist before the closing call to select(), which sets the first choice.
OwnGridChoiceDialog::OwnGridChoiceDialog(Gtk::Window& parent, int more) {
  const AppLocalizations& m = L10n::current();
  makeModalOver(*this, parent);
  set_title(m.ownGridChoiceTitle());
  int windowWidth = parent.get_allocated_width();
  // A GTK widget that has not been laid out yet reports a width of 1, so the window's own size is
  // asked for instead.
  if (windowWidth <= 1) {
    int height = 0;
    parent.get_size(windowWidth, height);
  }
  const auto inset = Widths::dialogInset(windowWidth);
  // The 48 is the content area's two side margins of 24. With insets of 40 on each side, a 600 px
  // window gives 600 - 40 - 40 - 48 = 472. The result stays within 200 to 480, so a very narrow
  // window still gets a 200 px column.
  const int width = std::max(200, std::min(480, windowWidth - inset.left - inset.right - 48));

  auto* area = get_content_area();
  area->set_spacing(0);
  area->set_margin_start(24);
  area->set_margin_end(24);
  area->set_margin_top(24);
  area->set_margin_bottom(8);
  auto* icon = glyph(kGridIcon, 34, themeColors().secondary);
  icon->set_halign(Gtk::ALIGN_CENTER);
  area->pack_start(*icon, false, false);
  auto* title = Gtk::make_managed<Gtk::Label>(m.ownGridChoiceTitle());
  title->set_line_wrap(true);
  // As wide as the body below, not as its whole line of text.
  title->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  title->set_max_width_chars(1);
  title->set_size_request(width, -1);
  title->set_justify(Gtk::JUSTIFY_CENTER);
  title->set_margin_top(16);
  title->set_margin_bottom(16);
  title->get_style_context()->add_class("quillet-dialog-title");
  area->pack_start(*title, false, false);

  // As high as its texts are at the body's width: no empty band under the rows.
  auto* content = Gtk::make_managed<WidthColumn>(width, 16);
  auto* body = wrapped(m.ownGridChoiceBody(), width);
  body->get_style_context()->add_class("quillet-dialog-body");
  content->pack_start(*body, false, false);

  struct RowText {
    OwnGridChoice choice;
    std::string_view icon;
    std::string title;
    std::optional<std::string> subtitle;
  };
  // The line under the first row appears only when the party's grid is ahead by at least one
  // square; with 0 or less the row has a title alone.
  const RowText texts[] = {
      {OwnGridChoice::keepParty, kGroupIcon, m.ownGridKeepParty(),
       more >= 1 ? std::optional<std::string>(m.ownGridKeepPartyMore(more)) : std::nullopt},
      {OwnGridChoice::goBack, icons::person, m.ownGridGoBack(), m.ownGridGoBackLine()},
      {OwnGridChoice::combine, kJoinIcon, m.ownGridCombine(), m.ownGridCombineLine()},
  };
  std::vector<Gtk::Widget*> rows;
  Gtk::RadioButton::Group group;
  for (const RowText& t : texts) {
    // Passing the same group object to every radio makes them exclude one another.
    auto* radio = Gtk::make_managed<Gtk::RadioButton>(group);
    radio->set_can_focus(false);
    radio->set_valign(Gtk::ALIGN_CENTER);
    // The choice's number is the index into radios_, which has three slots, and select() looks the
    // radio up the same way. A further choice needs a larger array and a longer loop there.
    radios_[static_cast<int>(t.choice)] = radio;
    const OwnGridChoice choice = t.choice;
    // The signal fires for the radio going off as well as for the one going on. Without the check,
    // the one being switched off would select its own choice again.
    radio->signal_toggled().connect([this, radio, choice] {
      if (radio->get_active()) select(choice);
    });
    auto* row = Gtk::make_managed<ListRow>(ListRow::Options{
        .leading = Gtk::make_managed<IconTile>(t.icon, TileTone::normal),
        .title = t.title,
        .subtitle = t.subtitle,
        .trailing = radio,
        .onTap = [this, choice] { select(choice); },
    });
    row->set_name(std::string("own-grid-") + std::to_string(static_cast<int>(t.choice)));
    rows.push_back(row);
  }
  content->pack_start(*Gtk::make_managed<OutlinedCard>(*Gtk::make_managed<RowsCard>(rows, 72)),
                      false, false);

  // The scroller asks for its content's natural height up to 520 px and scrolls beyond that. The
  // same 520 is passed to fitDialogHeight below, so the two should change together.
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_propagate_natural_height(true);
  scroller->set_max_content_height(520);
  scroller->add(*content);
  area->pack_start(*scroller, true, true);
  // The rows scroll in the room the title and the button leave in the window.
  signal_show().connect([this, scroller] { fitDialogHeight(*this, *scroller, 96, 520); }, false);

  auto* go = add_button(m.commonContinue(), Gtk::RESPONSE_OK);
  go->get_style_context()->add_class("quillet-filled-button");
  go->get_style_context()->add_class("suggested-action");
  if (auto* actions = go->get_parent()) {
    actions->set_margin_end(16);
    actions->set_margin_bottom(16);
    actions->set_margin_top(8);
  }
  // Makes Enter answer like Continue when the focused widget does not use the key itself.
  set_default_response(Gtk::RESPONSE_OK);
  select(OwnGridChoice::keepParty);
  area->show_all();
}

// Reached from a row tap, from a radio and from the constructor. Switching a radio on fires its
// toggled handler, which calls back in here with the same choice; by then the radio is active, so
// the nested call does not switch it again and the recursion ends. The group turns the previous
// radio off.
void OwnGridChoiceDialog::select(OwnGridChoice choice) {
  selected_ = choice;
  const std::string chosen = L10n::current().startPartyChosen();
  for (int k = 0; k < 3; ++k) {
    // The slots start as null, so a call before the radios are made only records the choice.
    if (!radios_[k]) continue;
    const bool on = k == static_cast<int>(choice);
    if (on && !radios_[k]->get_active()) radios_[k]->set_active(true);
    // Only the chosen radio carries a spoken name; the others are cleared, or a former choice
    // would still be announced as chosen.
    radios_[k]->get_accessible()->set_name(on ? chosen : "");
  }
}

// The parent is watched because it may be gone by the time this runs, so it is checked before it
// is dereferenced. The dialog is handed over to runDialog, and `read` takes the answer from it as
// a value, so nothing returned here points into the dialog.
Task<std::optional<OwnGridChoice>> OwnGridChoiceDialog::ask(Watched<Gtk::Window> parent, int more) {
  Gtk::Window* window = parent.get();
  if (!window) co_return std::nullopt;
  auto read = [](OwnGridChoiceDialog& d, int response) -> std::optional<OwnGridChoice> {
    // selected_ always holds some choice, even if the user touched nothing, so the response alone
    // tells an answer from a dismissal.
    if (response != Gtk::RESPONSE_OK) return std::nullopt;
    return d.selected();
  };
  Task<std::optional<OwnGridChoice>> asked =
      runDialog(std::make_unique<OwnGridChoiceDialog>(*window, more), read);
  std::optional<OwnGridChoice> choice = co_await asked;
  co_return choice;
}

// The returned box is a managed widget, so the container it is added to takes charge of it.
// Callers must handle the null returned when there is no action to offer.
Gtk::Widget* ownGridInfoSection(Gtk::Widget& context, const OwnGridActions& actions) {
  if (!actions.goBack && !actions.combine) return nullptr;
  const AppLocalizations& m = L10n::current();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  box->set_name("own-grid-info");
  box->get_style_context()->add_class("quillet-tile-normal");
  box->set_margin_top(8);
  for (auto* side : {box}) {
    side->set_border_width(16);
  }
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* badge = Gtk::make_managed<IconTile>(icons::person, TileTone::muted);
  head->pack_start(*badge, false, false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* heading = Gtk::make_managed<Gtk::Label>();
  // The heading is set as markup for the bold tag, so the translated text is escaped; an & or < in
  // it would otherwise make the markup invalid.
  heading->set_markup("<b>" + Glib::Markup::escape_text(m.ownGridInfoHeading()) + "</b>");
  heading->set_xalign(0);
  texts->pack_start(*heading, false, false);
  auto* line = Gtk::make_managed<Gtk::Label>(m.ownGridInfoLine());
  line->set_line_wrap(true);
  line->set_xalign(0);
  TextStyles::secondary(*line);
  texts->pack_start(*line, false, false);
  head->pack_start(*texts, true, true);
  box->pack_start(*head, false, false);

  Gtk::Widget* route = &context;
  auto button = [&](std::string_view icon, const std::string& text, std::function<void()> action,
                    const char* name) {
    auto* b = Gtk::make_managed<Gtk::Button>();
    b->set_name(name);
    b->get_style_context()->add_class("quillet-outlined-button");
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    content->pack_start(*glyph(icon, 18, themeColors().primary), false, false);
    content->pack_start(*Gtk::make_managed<ButtonLabel>(text), true, true);
    b->add(*content);
    // The click comes long after this function has returned, so the handler holds copies of the
    // pointer and the action rather than references to locals. The widget behind `route` must
    // still exist when a button is clicked.
    b->signal_clicked().connect([route, action = std::move(action)] {
      closeOwnRoute(*route);
      action();
    });
    box->pack_start(*b, false, false);
  };
  if (actions.goBack) button(icons::person, m.ownGridGoBack(), actions.goBack, "own-grid-go-back");
  if (actions.combine)
    button(kJoinIcon, m.ownGridCombineWithParty(), actions.combine, "own-grid-combine");
  box->show_all();
  return box;
}

}  // namespace quillet
