// The solving screen's three layouts, picked afresh from the window's size: wide (the
// clue panel beside the clue bar and the grid), compact (the clue panel slides over the
// grid) and stacked (clues and keyboard in a column beside the grid).

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/overlay.h>

#include "game/game.hpp"
#include "game/keyboard.hpp"
#include "game/keyboard_layout.hpp"
#include "game/solver_page.hpp"
#include "game/solver_widgets.hpp"
#include "l10n/l10n.hpp"
#include "settings.hpp"
#include "ui_kit.hpp"
#include "ui_theme.hpp"

namespace quillet {

bool SolverPage::_compact() const {
  return solver_layout::compact(width_);
}

// An unset choice counts as off. Putting the keyboard away sets only the page's flag, so the
// setting stays on and the keyboard can be brought back.
bool SolverPage::_showKeyboard() const {
  return settings_->onScreenKeyboardChoice.value_or(false) && !_keyboardDismissed;
}

bool SolverPage::_keyboardUnderClues() const {
  return solver_layout::keyboardUnderClues(width_, height_, settings_->sidewaysLayout,
                                           _showKeyboard());
}

// The stacked test goes first and wins over both layouts that are told apart by width. The answer
// also depends on the settings and on the keyboard being shown, so the same size can give another
// layout later.
SolverPage::Layout SolverPage::layoutFor(int width, int height) const {
  if (solver_layout::keyboardUnderClues(width, height, settings_->sidewaysLayout,
                                        _showKeyboard())) {
    return Layout::stacked;
  }
  return solver_layout::compact(width) ? Layout::compact : Layout::wide;
}

// Rebuilds only when the new size calls for it; otherwise the present widgets stretch. Both sizes
// are judged under the present settings, so a changed setting is not noticed here and needs its
// own call of _relayout.
void SolverPage::sizeChanged(int width, int height) {
  if (width == width_ && height == height_) return;
  // A rebuild is due when the layout changes, when the height crosses 480 (from 500 to 470, say),
  // at the first known size, and at any change of width in the compact layout, whose sheet has a
  // width computed from the window's.
  bool rebuild = layoutFor(width, height) != layoutFor(width_, height_) ||
                 (height < 480) != (height_ < 480) || width_ == 0 ||
                 (layout_ == Layout::compact && width != width_);
  width_ = width;
  height_ = height;
  if (rebuild) _relayout();
}

// Queues one rebuild for the next idle moment, however often it is called before then. It must not
// build at once: many callers are handlers of widgets that the rebuild deletes, such as the scrim
// or the pencil key.
void SolverPage::_relayout() {
  if (relayoutPending_.connected() || closed_) return;
  auto alive = alive_;
  relayoutPending_ = Glib::signal_idle().connect([this, alive] {
    if (*alive) buildLayout();
    return false;
  });
}

// Tears down everything but the grid view and builds the layout for the present size and settings.
// Dropping a pending request first keeps a direct call from being followed by a second, needless
// build.
void SolverPage::buildLayout() {
  relayoutPending_.disconnect();
  // Connected once for the page's life; a rebuild must not add another handler.
  if (!sizeWatch_.connected()) {
    sizeWatch_ = signal_size_allocate().connect(
        [this](Gtk::Allocation& a) { sizeChanged(a.get_width(), a.get_height()); });
  }
  // These point into the widgets deleted below, so they are cleared first. The clue panel stays
  // null in a layout that shows none.
  header_ = nullptr;
  clueBar_ = nullptr;
  cluePanel_ = nullptr;
  // The grid view keeps its zoom and pan: it moves into the new layout.
  if (auto* parent = gridView_->get_parent()) parent->remove(*gridView_);
  // The list is a copy, so children can be deleted while it is walked. Deleting a child takes its
  // whole subtree with it, which is why the grid view has to be out by now.
  for (auto* child : content_->get_children()) delete child;
  dropCard();
  layout_ = layoutFor(width_, height_);
  // A height of 0 means that no size is known yet and does not count as slim.
  slim_ = height_ > 0 && height_ < 480;
  // This goes by width alone, not by layout_, so a stacked screen can have a compact header too.
  // Before the first size the header is the wide one.
  bool compact = _compact() && width_ > 0;
  header_ = Gtk::make_managed<SolverHeader>(*this, compact, slim_, width_);
  clueBar_ = Gtk::make_managed<ClueBar>(*this, height_);
  content_->pack_start(*header_, false, false);

  switch (layout_) {
    case Layout::wide: {
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
      if (settings_->cluePanel) {
        cluePanel_ = Gtk::make_managed<CluePanel>(*this);
        // Side by side needs exactly two clue lists; with one or three the panel gets the width
        // for tabs even if the setting says "both".
        bool both = settings_->clueLayout == "both" && game_->clueLists().size() == 2;
        int w = static_cast<int>(solver_layout::panelWidth(width_, settings_->gridSize, both));
        cluePanel_->set_size_request(w, -1);
        row->pack_start(*cluePanel_, false, false);
      }
      auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
      column->pack_start(*clueBar_, false, false);
      column->pack_start(*gridAndKeyboard(), true, true);
      row->pack_start(*column, true, true);
      content_->pack_start(*row, true, true);
      break;
    }
    case Layout::compact: {
      content_->pack_start(*clueBar_, false, false);
      auto* stack = Gtk::make_managed<Gtk::Overlay>();
      stack->add(*gridAndKeyboard());
      // Here the open sheet decides whether there is a clue panel, not the cluePanel setting. The
      // scrim is added before the sheet and so lies under it: a press beside the sheet closes it,
      // a press on the sheet does not.
      if (_overlayOpen) {
        auto* scrim = Gtk::make_managed<Gtk::EventBox>();
        scrim->get_style_context()->add_class("solver-scrim");
        scrim->signal_button_press_event().connect([this](GdkEventButton*) {
          _closeOverlay();
          return true;
        });
        stack->add_overlay(*scrim);
        auto* sheet = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        sheet->get_style_context()->add_class("solver-sheet");
        sheet->set_halign(Gtk::ALIGN_START);
        sheet->set_size_request(static_cast<int>(solver_layout::overlayWidth(width_)), -1);
        cluePanel_ = Gtk::make_managed<CluePanel>(*this);
        sheet->pack_start(*cluePanel_, true, true);
        stack->add_overlay(*sheet);
      }
      content_->pack_start(*stack, true, true);
      break;
    }
    case Layout::stacked: {
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
      row->pack_start(*gridArea(), true, true);
      auto* side = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
      // Kept from going negative for a small or still unknown height: 700 gives 636, while 0 gives
      // 0.
      int rowHeight = std::max(0, height_ - 64);
      side->set_size_request(
          static_cast<int>(solver_layout::stackedSideWidth(width_, rowHeight, settings_->gridSize)),
          -1);
      side->pack_start(*clueBar_, false, false);
      if (settings_->cluePanel) {
        cluePanel_ = Gtk::make_managed<CluePanel>(*this);
        side->pack_start(*cluePanel_, true, true);
      }
      // Packed from the end, the keyboard stays at the bottom of the column even when the clue
      // panel is switched off.
      if (_showKeyboard()) side->pack_end(*keyboard(), false, false);
      row->pack_start(*side, false, false);
      content_->pack_start(*row, true, true);
      break;
    }
  }
  content_->show_all();
  refresh();
  scrollToCurrent();
}

// Returns the grid's slot, or an overlay around it when the button that brings the keyboard back
// is needed. In both cases gridSlot_ is the box that holds the grid view, so the returned widget
// may be its parent.
Gtk::Widget* SolverPage::gridArea() {
  gridSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  gridSlot_->set_name("solver-grid");
  gridSlot_->get_style_context()->add_class("solver-grid-slot");
  gridSlot_->set_hexpand(true);
  gridSlot_->set_vexpand(true);
  gridView_->configure(*game_, gridInputs());
  gridSlot_->pack_start(*gridView_, true, true);
  // The button appears only if the keyboard is on in the settings but was put away; with the
  // setting off there is nothing to bring back.
  if (!settings_->onScreenKeyboardChoice.value_or(false) || !_keyboardDismissed) return gridSlot_;
  // The on-screen keyboard put away for a hardware keyboard comes back from here.
  auto* stack = Gtk::make_managed<Gtk::Overlay>();
  stack->add(*gridSlot_);
  auto* show = Gtk::make_managed<Gtk::Button>();
  show->set_name("show-keyboard");
  show->get_style_context()->add_class("quillet-tonal-button");
  show->set_image(*glyph(icons::keyboard, 24, themeColors().onPrimaryContainer));
  show->set_tooltip_text(L10n::current().solverShowKeyboardTooltip());
  show->set_can_focus(false);
  show->set_halign(Gtk::ALIGN_START);
  show->set_valign(Gtk::ALIGN_END);
  show->set_margin_start(12);
  show->set_margin_bottom(12);
  show->signal_clicked().connect([this] {
    // The flag must be cleared before the rebuild runs, since that is when _showKeyboard is asked.
    // The rebuild waits for idle, so this button outlives its own handler.
    _keyboardDismissed = false;
    _relayout();
    _refocus();
  });
  stack->add_overlay(*show);
  return stack;
}

// Collects what the grid view needs from the page. The maps of other players' words and cursors
// are set only when they have entries.
GridViewInputs SolverPage::gridInputs() {
  GridViewInputs in;
  in.playerColor = playerColor(settings_->playerColor);
  RemoteMarks remote = _remote();
  if (!remote.otherWords.empty()) {
    in.otherWords = std::make_shared<const std::map<int, Argb>>(std::move(remote.otherWords));
  }
  if (!remote.otherCursors.empty()) {
    in.otherCursors = std::make_shared<const std::map<int, Argb>>(std::move(remote.otherCursors));
  }
  in.onRefocus = [this, alive = alive_] {
    if (*alive) _refocus();
  };
  in.squareSize = settings_->squareSize;
  return in;
}

// Puts the keyboard below the grid, for the wide and compact layouts; the stacked one places it in
// its side column instead.
Gtk::Widget* SolverPage::gridAndKeyboard() {
  if (!_showKeyboard()) return gridArea();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->pack_start(*gridArea(), true, true);
  column->pack_start(*keyboard(), false, false);
  return column;
}

// Builds a keyboard whose keys act on the Game directly. Its pencil look, key height and letters
// are read once, here, so a change to them shows only after a rebuild.
Gtk::Widget* SolverPage::keyboard() {
  OnScreenKeyboard::Options o;
  auto typed = [this](const std::string& letter) {
    game_->type(letter);
    _refocus();
  };
  o.onLetter = typed;
  o.onDelete = [this] {
    game_->backspace();
    _refocus();
  };
  o.onRebus = [this] { _rebus(); };
  o.onSwitchDirection = [this] {
    game_->toggleDirection();
    _refocus();
  };
  o.onUndo = [this] {
    game_->undo();
    _refocus();
  };
  o.onPencil = [this] {
    game_->togglePencilMode();
    // The present keyboard keeps the pencil look it was built with; the rebuild replaces it with
    // one that shows the new mode.
    _relayout();
    _refocus();
  };
  o.pencilOn = game_->pencilMode();
  o.keyHeight = solver_layout::keyHeight(height_, settings_->compactKeys);
  o.layout = keyboardLayoutFor(settings_->keyboardLayout, game_->puz().extras().lang);
  return Gtk::make_managed<OnScreenKeyboard>(o);
}

// On a compact width the clue list is a passing sheet whose state is not saved; otherwise the
// switch is a saved setting. If saving fails, the player is told and the panel still changes for
// now.
void SolverPage::_toggleClueList() {
  if (_compact()) {
    _overlayOpen = !_overlayOpen;
  } else {
    settings_->cluePanel = !settings_->cluePanel;
    try {
      settings_->save();
    } catch (const std::exception& e) {
      _toast(e.what());
    }
  }
  _relayout();
}

void SolverPage::_closeOverlay() {
  // Without this, closing a sheet that is not open would cost a full rebuild.
  if (!_overlayOpen) return;
  _overlayOpen = false;
  _relayout();
}

}  // namespace quillet
