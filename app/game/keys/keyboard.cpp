/*
 * Builds an on-screen keyboard out of GTK widgets and turns taps into the callbacks held in
 * options_. The constructor lays out three letter rows on a grid of equal columns, with rebus and
 * delete at the ends of the last one, and a bottom row for undo, pencil and direction. Letters
 * pass through letter(), which adds a long-press gesture when the character has accents. A long
 * press opens the menu of pickAccent, and a flag shared by the key's handlers keeps the click that
 * follows from typing the letter as well.
 */
#include "game/keys/keyboard.hpp"

#include <glibmm/main.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/togglebutton.h>

#include <cmath>

#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

void addClass(Gtk::Widget& w, const char* name) {
  w.get_style_context()->add_class(name);
}

// A word on a key, 13 pt, shrinking to fit down to 10 pt; below that the fallback glyph
// takes its place, with the fallback name as tooltip.
class WordLabel : public Gtk::Box {
 public:
  WordLabel(const std::string& text, std::string_view fallback, std::string fallbackName)
      : text_(Gtk::make_managed<OneLine>(text)), name_(std::move(fallbackName)) {
    addClass(*text_, "quillet-key-word");
    text_->set_margin_start(3);
    text_->set_margin_end(3);
    pack_start(*text_, true, true);
    if (!fallback.empty()) {
      glyph_ = glyph(fallback, 22, themeColors().ink);
      // Keeps the keyboard's show_all from revealing the glyph beside the word; fit() shows it
      // when needed.
      glyph_->set_no_show_all(true);
      pack_start(*glyph_, true, true);
    }
    signal_size_allocate().connect([this](Gtk::Allocation& a) { fit(a.get_width()); });
  }
  bool showsGlyph() const { return glyph_ && glyph_->get_visible(); }

 private:
  // The 6 px are the text's two margins of 3. For a 60 px word, a 50 px box gives 44 / 60 = 0.73,
  // or 9.5 pt, and the glyph takes over; a 54 px box gives 0.8, or 10.4 pt, and the word stays.
  void fit(int width) {
    if (!glyph_) return;
    int textWidth = 0, textHeight = 0;
    // A fresh layout measures the word at full size, however little room it has now, so the result
    // does not depend on which face is showing.
    text_->create_pango_layout(text_->text())->get_pixel_size(textWidth, textHeight);
    double ratio = textWidth > 0 ? (width - 6.0) / textWidth : 1.0;
    bool useGlyph = ratio < 1 && 13 * ratio < 10;
    // Ends the chain: switching faces leads to another allocation, which would otherwise queue
    // another switch.
    if (useGlyph == showsGlyph()) return;
    // Switched after the layout pass, never inside it.
    Glib::signal_idle().connect_once(sigc::track_obj(
        [this, useGlyph] {
          text_->set_visible(!useGlyph);
          glyph_->set_visible(useGlyph);
          // makeKey adds this box straight to its button, so the parent is the key that carries
          // the tooltip.
          if (auto* key = get_parent()) {
            key->set_tooltip_text(useGlyph ? name_ : "");
            key->set_has_tooltip(useGlyph);
          }
        },
        *this));
  }

  OneLine* text_;
  Gtk::Image* glyph_ = nullptr;
  std::string name_;
};

// The small dot of a letter with accents: 4 px, 4 px from the top and 5 from the right.
Gtk::DrawingArea* accentDot() {
  auto* dot = Gtk::make_managed<Gtk::DrawingArea>();
  dot->set_halign(Gtk::ALIGN_FILL);
  dot->set_valign(Gtk::ALIGN_FILL);
  dot->signal_draw().connect([dot](const Cairo::RefPtr<Cairo::Context>& cr) {
    Gdk::RGBA c = themeColors().onSurfaceVariant;
    cr->set_source_rgba(c.get_red(), c.get_green(), c.get_blue(), 0.5 * c.get_alpha());
    cr->arc(dot->get_allocated_width() - 5 - 2, 4 + 2, 2, 0, 2 * M_PI);
    cr->fill();
    return false;
  });
  return dot;
}

}  // namespace

// rows_ is built from options_, so options_ must be declared before it in the class: members are
// initialised in declaration order, not in the order listed here.
OnScreenKeyboard::OnScreenKeyboard(Options options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      options_(std::move(options)),
      rows_(keyboardRows(options_.layout)) {
  addClass(*this, "quillet-keyboard");
  const auto& m = L10n::current();
  auto* panel = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  panel->set_margin_start(4);
  panel->set_margin_top(4);
  panel->set_margin_end(4);
  panel->set_margin_bottom(8);
  pack_start(*panel, true, true);

  KeyboardUnits units = keyboardUnits(rows_);
  // One grid column per flex unit, so that every key's share is exact.
  auto* letters = Gtk::make_managed<Gtk::Grid>();
  letters->set_column_homogeneous(true);
  // A letter spans two columns, rebus and delete three. The loop reads rows_[0] to rows_[2], so a
  // layout must supply three rows.
  for (int row = 0; row < 3; ++row) {
    int column = units.pad[row];
    if (row == 2) {
      auto* label = Gtk::make_managed<WordLabel>(m.solverKeyboardRebusKey(), icons::textFields,
                                                 m.solverRebusButton());
      rebus_ = makeKey(*label, options_.onRebus, true);
      letters->attach(*rebus_, 0, row, 3, 1);
      column += 3;
    }
    for (const auto& character : rows_[row]) {
      letters->attach(*letter(character), column, row, 2, 1);
      column += 2;
    }
    if (row == 2) {
      delete_ = makeKey(*glyph(icons::backspace, 22, themeColors().ink), options_.onDelete, true);
      delete_->set_tooltip_text(m.solverKeyboardDelete());
      delete_->get_accessible()->set_name(m.solverKeyboardDelete());
      // Counted from the right edge: with 20 columns, delete covers 17 to 19 however many letters
      // the row has.
      letters->attach(*delete_, units.total - 3, row, 3, 1);
    }
  }
  // Columns that only spacers fill keep their share.
  for (int column = 0; column < units.total; ++column) {
    auto* unit = Gtk::make_managed<Gtk::Box>();
    letters->attach(*unit, column, 3, 1, 1);
  }
  panel->pack_start(*letters, false, false);

  auto* bottom = Gtk::make_managed<Gtk::Grid>();
  bottom->set_column_homogeneous(true);
  auto* undo = makeKey(*glyph(icons::undo, 22, themeColors().ink), options_.onUndo, true);
  undo->set_tooltip_text(m.solverKeyboardUndo());
  bottom->attach(*undo, 0, 0, 1, 1);
  bool on = options_.pencilOn;
  auto* pencilGlyph = glyph(on ? icons::pencilOn : icons::pencil, 22,
                            on ? themeColors().onPrimary : themeColors().ink);
  pencil_ = makeKey(*pencilGlyph, options_.onPencil, true);
  pencil_->set_tooltip_text(m.solverPencil());
  if (on) addClass(*pencil_, "quillet-key-on");
  auto accessible = pencil_->get_accessible();
  accessible->set_role(Atk::ROLE_TOGGLE_BUTTON);
  bottom->attach(*pencil_, 1, 0, 1, 1);
  auto* swap = makeKey(*glyph(icons::swapHorizontal, 22, themeColors().ink),
                       options_.onSwitchDirection, true);
  swap->set_tooltip_text(m.solverKeyboardSwitchDirection());
  bottom->attach(*swap, 2, 0, 3, 1);
  panel->pack_start(*bottom, false, false);
  show_all();
}

Gtk::Button* OnScreenKeyboard::makeKey(Gtk::Widget& face, std::function<void()> onTap,
                                       bool accent) {
  auto* key = Gtk::make_managed<Gtk::Button>();
  addClass(*key, "quillet-key");
  if (accent) addClass(*key, "quillet-key-accent");
  // Tapping a key leaves the keyboard focus where it was.
  key->set_can_focus(false);
  key->set_margin_start(4);
  key->set_margin_end(4);
  key->set_margin_top(4);
  key->set_margin_bottom(4);
  key->set_size_request(-1, static_cast<int>(std::lround(options_.keyHeight)));
  face.set_halign(Gtk::ALIGN_FILL);
  face.set_valign(Gtk::ALIGN_CENTER);
  key->add(face);
  // onTap may be empty, and the key then does nothing. The key holds its own copy of the callback,
  // so replacing onUndo in options_ later does not reach an existing key.
  key->signal_clicked().connect([onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
  return key;
}

Gtk::Button* OnScreenKeyboard::letter(const std::string& character) {
  auto* label = Gtk::make_managed<Gtk::Label>(character);
  addClass(*label, "quillet-key-letter");
  auto accents = keyboardAccents(character);
  // A long press that opened the accent menu is not also a tap.
  auto longPressed = std::make_shared<bool>(false);
  Gtk::Button* key;
  if (accents.empty()) {
    key = makeKey(
        *label, [this, character] { options_.onLetter(character); }, false);
  } else {
    auto* face = Gtk::make_managed<Gtk::Overlay>();
    face->add(*label);
    auto* dot = accentDot();
    face->add_overlay(*dot);
    face->set_overlay_pass_through(*dot, true);
    key = makeKey(
        *face,
        [this, character, longPressed] {
          // Reads and clears the flag in one step, so a long press swallows one click and the tap
          // after it types again.
          if (!std::exchange(*longPressed, false)) options_.onLetter(character);
        },
        false);
    // The press that starts a long press is what the accent menu pops up for.
    auto trigger =
        std::make_shared<std::unique_ptr<GdkEvent, void (*)(GdkEvent*)>>(nullptr, gdk_event_free);
    key->signal_button_press_event().connect(
        [longPressed, trigger](GdkEventButton* event) {
          *longPressed = false;
          // GTK's event is not kept after the handler returns, so the menu needs a copy that lives
          // until the long press fires. reset() frees the copy of the previous press.
          trigger->reset(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
          return false;
        },
        false);
    // The release after a long press is not a tap; the next press starts afresh.
    key->signal_button_release_event().connect(
        [longPressed](GdkEventButton*) {
          // Deferred because the click is emitted while the release is handled; clearing the flag
          // at once would let that click type the letter under the menu.
          Glib::signal_idle().connect_once([longPressed] { *longPressed = false; });
          return false;
        },
        false);
    auto press = Gtk::GestureLongPress::create(*key);
    press->set_propagation_phase(Gtk::PHASE_CAPTURE);
    press->signal_pressed().connect([this, key, character, longPressed, trigger](double, double) {
      *longPressed = true;
      pickAccent(*key, character, trigger->get());
    });
    press->signal_cancelled().connect([longPressed] { *longPressed = false; });
    // The widget does not own its gesture; without this reference it would be destroyed when
    // letter() returns.
    presses_.push_back(press);
  }
  key->get_accessible()->set_name(character);
  letters_.emplace_back(character, key);
  return key;
}

Gtk::Button* OnScreenKeyboard::letterKey(const std::string& letter) {
  for (auto& [text, key] : letters_) {
    if (text == letter) return key;
  }
  return nullptr;
}

void OnScreenKeyboard::pickAccent(Gtk::Button& key, const std::string& letter,
                                  const GdkEvent* trigger) {
  // A key not yet laid out or realized has no place on screen to hang the menu on.
  if (key.get_allocated_width() <= 1 || !key.get_window()) return;
  // Held in a member because the menu stays open after this method returns; opening another one
  // destroys the last.
  menu_ = std::make_unique<Gtk::Menu>();
  // The plain letter comes first, since the long press has used up the tap that would have typed
  // it.
  std::vector<std::string> entries{letter};
  for (auto& accent : keyboardAccents(letter)) entries.push_back(accent);
  for (const auto& character : entries) {
    auto* item = Gtk::make_managed<Gtk::MenuItem>(character);
    addClass(*item, "quillet-accent-entry");
    if (auto* label = dynamic_cast<Gtk::Label*>(item->get_child())) label->set_xalign(0.5);
    item->signal_activate().connect([this, character] { options_.onLetter(character); });
    menu_->append(*item);
  }
  menu_->show_all();
  menu_->attach_to_widget(key);
  // The middle of the key's top edge meets the middle of the menu's bottom edge, so the menu opens
  // above the key.
  menu_->popup_at_widget(&key, Gdk::GRAVITY_NORTH, Gdk::GRAVITY_SOUTH, trigger);
}

}  // namespace quillet
