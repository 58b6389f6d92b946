/*
 * Builds the widgets that fill or cover the home page and keeps their layout in step with the
 * window. The overlay and the empty card are put together once in their constructors; afterwards
 * only EmptyLibrary::update changes what the card shows. WideColumn reacts to its own allocations
 * instead: each one schedules an idle pass that sets the side margins and the body's height. Child
 * widgets are managed, so the containers they are packed into own them.
 */
#include "home/page/home_page_views.hpp"

#include <algorithm>

#include "about/quillet_logo.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

constexpr int columnMax = 1200;
constexpr int columnPad = 24;
constexpr int listAtLeast = 320;

void addClass(Gtk::Widget& widget, const char* name) {
  widget.get_style_context()->add_class(name);
}

// Returns a managed button that the caller must pack into a container. The icon colour is read
// from the theme once, while the button is built.
Gtk::Button* bigButton(const char* name, std::string_view icon, const std::string& text,
                       std::function<void()> action) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(name);
  addClass(*button, "quillet-filled-button");
  addClass(*button, "home-empty-button");
  button->set_size_request(220, 52);
  button->set_halign(Gtk::ALIGN_CENTER);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  box->set_halign(Gtk::ALIGN_CENTER);
  auto* image = glyph(icon, 22, themeColors().onPrimary);
  box->pack_start(*image, false, false);
  box->pack_start(*Gtk::make_managed<Gtk::Label>(text), false, false);
  button->add(*box);
  // Shows the contents but not the button itself. EmptyLibrary sets no_show_all on its buttons, so
  // a later show_all on the card passes them by and would leave their icon and label hidden.
  box->show_all();
  button->signal_clicked().connect([action = std::move(action)] {
    // Calling an empty std::function throws, so a button without an action does nothing when
    // clicked.
    if (action) action();
  });
  return button;
}

}  // namespace

DropOverlay::DropOverlay() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("home-drop-overlay");
  addClass(*this, "home-drop-tint");
  auto* panel = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  addClass(*panel, "home-drop-panel");
  panel->set_halign(Gtk::ALIGN_CENTER);
  panel->set_valign(Gtk::ALIGN_CENTER);
  panel->set_vexpand(true);
  panel->pack_start(*glyph("download", 52, themeColors().primary), false, false);
  auto* text = Gtk::make_managed<Gtk::Label>(L10n::current().libraryDropFiles());
  text->set_line_wrap(true);
  text->set_justify(Gtk::JUSTIFY_CENTER);
  text->set_max_width_chars(28);
  addClass(*text, "home-drop-text");
  panel->pack_start(*text, false, false);
  pack_start(*panel, true, true);
  // Only the panel is shown; whether the overlay itself is visible is left to its owner.
  panel->show_all();
}

EmptyLibrary::EmptyLibrary(std::function<void()> chooseFolder, std::function<void()> addPuzzles) {
  set_name("home-empty-library");
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  const AppLocalizations& l10n = L10n::current();
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  addClass(*card, "quillet-card");
  addClass(*card, "home-empty-card");
  card->set_halign(Gtk::ALIGN_CENTER);
  card->set_valign(Gtk::ALIGN_CENTER);
  card->set_vexpand(true);
  card->set_margin_start(16);
  card->set_margin_end(16);
  card->set_margin_top(24);
  card->set_margin_bottom(24);
  auto* logo = Gtk::make_managed<QuilletLogo>(72);
  logo->set_halign(Gtk::ALIGN_CENTER);
  card->pack_start(*logo, false, false);
  auto* title = Gtk::make_managed<Gtk::Label>(l10n.homeEmptyTitle());
  title->set_line_wrap(true);
  title->set_justify(Gtk::JUSTIFY_CENTER);
  addClass(*title, "home-empty-title");
  card->pack_start(*title, false, false);
  // Texts wrap within the card's 480 at most.
  auto wrapped = [](Gtk::Label& label) {
    label.set_line_wrap(true);
    label.set_justify(Gtk::JUSTIFY_CENTER);
    label.set_max_width_chars(40);
  };
  body_ = Gtk::make_managed<Gtk::Label>();
  body_->set_name("home-empty-body");
  wrapped(*body_);
  card->pack_start(*body_, false, false);
  drop_ = Gtk::make_managed<Gtk::Label>(l10n.homeEmptyDrop());
  drop_->set_name("home-empty-drop");
  wrapped(*drop_);
  TextStyles::caption(*drop_);
  // The hint and both buttons start hidden and the body label starts empty. They stay that way
  // through any show_all until update is called, so it has to run once before the card makes
  // sense.
  drop_->set_no_show_all(true);
  card->pack_start(*drop_, false, false);
  choose_ =
      bigButton("home-choose-folder", "folder", l10n.homeChooseFolder(), std::move(chooseFolder));
  choose_->set_margin_top(8);
  choose_->set_no_show_all(true);
  card->pack_start(*choose_, false, false);
  add_ = bigButton("home-add-puzzles", "library_add", l10n.homeAddPuzzles(), std::move(addPuzzles));
  add_->set_margin_top(8);
  add_->set_no_show_all(true);
  card->pack_start(*add_, false, false);
  add(*card);
  card->show_all();
}

// Without a folder only "choose" shows, whatever canAddPuzzles says. With a folder the drop hint
// shows, and the add button joins it only when canAddPuzzles is true.
void EmptyLibrary::update(bool hasFolder, bool canAddPuzzles) {
  const AppLocalizations& l10n = L10n::current();
  body_->set_text(hasFolder ? l10n.homeEmptyBody() : l10n.homeEmptyNoFolder());
  drop_->set_visible(hasFolder);
  choose_->set_visible(!hasFolder);
  add_->set_visible(hasFolder && canAddPuzzles);
}

// Head and body are kept by reference and read again in update, so both must live as long as the
// column can still be laid out.
WideColumn::WideColumn(Gtk::Widget& head, Gtk::Widget& body) : head_(head), body_(body) {
  set_name("home-wide-column");
  // The column never holds the window wider: below 900 the page turns compact anyway.
  set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_AUTOMATIC);
  column_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column_->set_margin_top(columnPad);
  column_->set_margin_bottom(columnPad);
  column_->set_margin_start(columnPad);
  column_->set_margin_end(columnPad);
  column_->pack_start(head, false, false);
  column_->pack_start(body, false, false);
  body.set_size_request(-1, listAtLeast);
  add(*column_);
  column_->show();
  signal_size_allocate().connect([this](Gtk::Allocation&) {
    // New sizes are set from an idle handler, not in the middle of the allocation that revealed
    // them. Dropping the pending handler first folds a burst of allocations into one pass;
    // returning false makes it run once, and track_obj cancels it if the column is destroyed.
    pending_.disconnect();
    pending_ = Glib::signal_idle().connect(sigc::track_obj(
        [this] {
          update();
          return false;
        },
        *this));
  });
}

// A viewport of 800 with a head of 200 gives 800 - 200 - 48 = 552. At 500 the rest is only 252, so
// 320 is used; the column then needs 568 and scrolls.
int WideColumn::bodyHeight(int viewport, int head) {
  return std::max(listAtLeast, viewport - head - 2 * columnPad);
}

void WideColumn::update() {
  const int width = get_allocated_width();
  const int gutter = Widths::gutter(width);
  const int available = std::max(0, width - 2 * gutter);
  // Half of the width beyond 1200 goes to each side. With a gutter of 24, a width of 1600 leaves
  // 1552, so the side is 24 + 352 / 2 = 200; at 1000 nothing is left over and the side is the
  // gutter.
  const int side = gutter + std::max(0, available - columnMax) / 2;
  if (column_->get_margin_start() != side) {
    column_->set_margin_start(side);
    column_->set_margin_end(side);
  }
  const int height = bodyHeight(get_allocated_height(), head_.get_allocated_height());
  int w = 0, h = 0;
  body_.get_size_request(w, h);
  // Sizes are written only when they differ. A write asks for a new layout, whose allocation
  // schedules update again, so unconditional writes could keep the loop going.
  if (h != height) body_.set_size_request(w, height);
}

}  // namespace quillet
