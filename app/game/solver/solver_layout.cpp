// The solving screen's three layouts, picked afresh from the window's size: wide (the
// clue panel beside the clue bar and the grid), compact (the clue panel slides over the
// grid) and stacked (clues and keyboard in a column beside the grid). Where the
// on-screen keyboard goes: under the grid when the grid stays readable above it, else
// over the grid's bottom, from where it slides away while the grid is dragged or zoomed.

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>

#include <algorithm>
#include <cmath>

#include "game/grid/readable_zoom.hpp"
#include "game/keys/keyboard.hpp"
#include "game/keys/keyboard_layout.hpp"
#include "game/model/game.hpp"
#include "game/solver/solver_motion.hpp"
#include "game/solver/solver_page.hpp"
#include "game/solver/solver_widgets.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

bool SolverPage::_compact() const {
  return solver_layout::compact(width_);
}

bool SolverPage::_showKeyboard() const {
  return settings_->onScreenKeyboardChoice.value_or(false) && !_keyboardDismissed;
}

bool SolverPage::_keyboardUnderClues() const {
  return solver_layout::keyboardUnderClues(width_, height_, settings_->sidewaysLayout,
                                           _showKeyboard());
}

bool SolverPage::_hideSetting() const {
  return settings_->keyboardHidesOnMoveOn(std::min(width_, height_)) && _showKeyboard() &&
         !_keyboardUnderClues();
}

bool SolverPage::_tucksOnMove() const {
  return _hideSetting() && !_gridFitsAbove;
}

double SolverPage::_keyboardInset() const {
  return _hideSetting() && !_gridFitsAbove && !_keyboardTucked ? _keyboardHeight : 0;
}

bool SolverPage::_gridFitsAboveKeyboard(int width, int height) const {
  return solver_layout::gridFitsAbove(
      {static_cast<double>(width), static_cast<double>(height)}, _keyboardHeight,
      solver_layout::keyHeight(height_, settings_->compactKeys), settings_->squareSize,
      platformTextScale(), gridSceneSize(*game_));
}

void SolverPage::_gridTouched(GdkInputSource source) {
  if (!_keyboardDismissed || source == GDK_SOURCE_MOUSE) return;
  if (clock_() - _lastHardKey < keyboardReturnsAfter) return;
  _keyboardDismissed = false;
  _relayout();
}

void SolverPage::_gridMoved() {
  if (_keyboardTucked) return;
  if (!_hideSetting() || _gridFitsAbove) return;
  _keyboardTucked = true;
  placeKeyboard();
}

void SolverPage::_untuckKeyboard() {
  if (!_keyboardTucked) return;
  _keyboardTucked = false;
  placeKeyboard();
}

void SolverPage::_keyboardSized(int, int height) {
  if (closed_) return;
  ++keyboardSizeReports_;
  if (height <= 0 || height == _keyboardHeight) return;
  _keyboardHeight = height;
  // The fit test and the grid's inset follow the measured height.
  if (dock_) dock_->queue_resize();
  placeKeyboard();
}

void SolverPage::placeKeyboard() {
  // Not inside the grid view's own callbacks, which the new inputs replace.
  if (placePending_.connected() || closed_) return;
  auto alive = lifetime_.token();
  placePending_ = Glib::signal_idle().connect(
      [this, alive] {
        if (!alive || closed_) return false;
        gridView_->configure(*game_, gridInputs());
        if (keyboardSlide_) {
          const bool away = _keyboardTucked && placedOverlay_;
          keyboardSlide_->set_transition_duration(!animationsOn() ? 0 : 220);
          keyboardSlide_->set_reveal_child(!away);
          keyboardSlide_->set_name(away ? "keyboard-tucked" : "keyboard");
        }
        if (clueSheet_) clueSheet_->setBottomGap(static_cast<int>(std::lround(_keyboardInset())));
        return false;
      },
      Glib::PRIORITY_HIGH_IDLE);
}

SolverPage::Layout SolverPage::layoutFor(int width, int height) const {
  if (solver_layout::keyboardUnderClues(width, height, settings_->sidewaysLayout,
                                        _showKeyboard())) {
    return Layout::stacked;
  }
  return solver_layout::compact(width) ? Layout::compact : Layout::wide;
}

int SolverPage::panelWidthFor(int width) const {
  bool both = settings_->clueLayout == "both" && game_->clueLists().size() == 2;
  return static_cast<int>(solver_layout::panelWidth(width, settings_->gridSize, both));
}

void SolverPage::sizeChanged(int width, int height) {
  if (width == width_ && height == height_) return;
  bool rebuild = layoutFor(width, height) != layoutFor(width_, height_) ||
                 (height < 480) != (height_ < 480) || width_ == 0 ||
                 (layout_ == Layout::compact && width != width_);
  width_ = width;
  height_ = height;
  if (rebuild) {
    _relayout();
    return;
  }
  // The wide layout's panel width follows the row's width, once this allocation is done
  // (a resize asked for within it would be lost).
  if (panelSlot_) {
    Glib::signal_idle().connect_once(
        [this, alive = lifetime_.token()] {
          if (alive && !closed_ && panelSlot_) panelSlot_->setFullWidth(panelWidthFor(width_));
        },
        Glib::PRIORITY_HIGH_IDLE);
  }
  // Whether the keyboard may lie over the grid follows the screen's shortest side.
  if (dock_) dock_->queue_resize();
}

void SolverPage::_relayout() {
  if (relayoutPending_.connected() || closed_) return;
  auto alive = lifetime_.token();
  relayoutPending_ = Glib::signal_idle().connect([this, alive] {
    if (alive) buildLayout();
    return false;
  });
}

void SolverPage::buildLayout() {
  relayoutPending_.disconnect();
  if (!sizeWatch_.connected()) {
    sizeWatch_ = signal_size_allocate().connect(
        [this](Gtk::Allocation& a) { sizeChanged(a.get_width(), a.get_height()); });
  }
  header_ = nullptr;
  clueBar_ = nullptr;
  cluePanel_ = nullptr;
  dock_ = nullptr;
  keyboardSlide_ = nullptr;
  panelSlot_ = nullptr;
  clueSheet_ = nullptr;
  // The grid view keeps its zoom and pan: it moves into the new layout.
  if (auto* parent = gridView_->get_parent()) parent->remove(*gridView_);
  for (auto* child : content_->get_children()) delete child;
  dropCard();
  layout_ = layoutFor(width_, height_);
  builtWidth_ = width_;
  slim_ = height_ > 0 && height_ < 480;
  bool compact = _compact() && width_ > 0;
  header_ = Gtk::make_managed<SolverHeader>(*this, compact, slim_, width_);
  clueBar_ = Gtk::make_managed<ClueBar>(*this, height_);
  content_->pack_start(*header_, false, false);

  switch (layout_) {
    case Layout::wide: {
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
      // The panel always has its full width; its box slides between that and nothing.
      cluePanel_ = Gtk::make_managed<CluePanel>(*this);
      panelSlot_ = Gtk::make_managed<WidthSlide>(*cluePanel_, panelWidthFor(width_),
                                                 panelWasShown_.value_or(settings_->cluePanel));
      row->pack_start(*panelSlot_, false, false);
      auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
      column->pack_start(*clueBar_, false, false);
      column->pack_start(*gridAndKeyboard(gridArea()), true, true);
      row->pack_start(*column, true, true);
      content_->pack_start(*row, true, true);
      break;
    }
    case Layout::compact: {
      content_->pack_start(*clueBar_, false, false);
      auto* sheet = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
      sheet->get_style_context()->add_class("solver-sheet");
      cluePanel_ = Gtk::make_managed<CluePanel>(*this);
      sheet->pack_start(*cluePanel_, true, true);
      clueSheet_ = Gtk::make_managed<SheetOverlay>(
          *gridArea(), *sheet, static_cast<int>(solver_layout::overlayWidth(width_)), _overlayOpen);
      clueSheet_->scrim().get_style_context()->add_class("solver-scrim");
      clueSheet_->scrim().signal_button_press_event().connect([this](GdkEventButton*) {
        _closeOverlay();
        return true;
      });
      content_->pack_start(*gridAndKeyboard(clueSheet_), true, true);
      clueSheet_->setBottomGap(static_cast<int>(std::lround(_keyboardInset())));
      break;
    }
    case Layout::stacked: {
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
      row->pack_start(*gridArea(), true, true);
      auto* side = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
      int rowHeight = std::max(0, height_ - 64);
      side->set_size_request(
          static_cast<int>(solver_layout::stackedSideWidth(width_, rowHeight, settings_->gridSize)),
          -1);
      side->pack_start(*clueBar_, false, false);
      if (settings_->cluePanel) {
        cluePanel_ = Gtk::make_managed<CluePanel>(*this);
        side->pack_start(*cluePanel_, true, true);
      }
      if (_showKeyboard()) side->pack_end(*keyboard(), false, false);
      row->pack_start(*side, false, false);
      content_->pack_start(*row, true, true);
      break;
    }
  }
  content_->show_all();
  if (panelSlot_) {
    panelSlot_->slide(settings_->cluePanel);
    panelWasShown_ = settings_->cluePanel;
  }
  refresh();
  scrollToCurrent();
  // The first layout for a real size is the one the intro shows behind it.
  if (introAtOpen_ && width_ > 0) introAfterFrame();
}

Gtk::Widget* SolverPage::gridArea() {
  gridSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  gridSlot_->set_name("solver-grid");
  gridSlot_->get_style_context()->add_class("solver-grid-slot");
  gridSlot_->set_hexpand(true);
  gridSlot_->set_vexpand(true);
  gridView_->configure(*game_, gridInputs());
  gridSlot_->pack_start(*gridView_, true, true);
  // Every press on the grid, before the grid view handles it, says which kind of pointer
  // touched it.
  gridPress_ = Gtk::GestureMultiPress::create(*gridSlot_);
  gridPress_->set_button(0);
  gridPress_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  gridPress_->signal_pressed().connect([this, press = gridPress_.get()](int, double, double) {
    GdkInputSource source = GDK_SOURCE_MOUSE;
    if (const GdkEvent* event = press->get_last_event(press->get_current_sequence())) {
      if (GdkDevice* device = gdk_event_get_source_device(event)) {
        source = gdk_device_get_source(device);
      }
    }
    _gridTouched(source);
  });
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
    _keyboardDismissed = false;
    _relayout();
    _refocus();
  });
  stack->add_overlay(*show);
  return stack;
}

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
  in.onRefocus = [this, alive = lifetime_.token()] {
    if (alive) _refocus();
  };
  in.squareSize = settings_->squareSize;
  // Over the grid, the keyboard slides away at the first drag or zoom and leaves the grid
  // its whole height.
  const bool over = _hideSetting() && !_gridFitsAbove;
  placedOverlay_ = over;
  if (over) {
    in.onMoved = [this, alive = lifetime_.token()] {
      if (alive) _gridMoved();
    };
  }
  in.keyboardInset = _keyboardInset();
  in.keyboardTucked = _keyboardTucked && over;
  in.tucksOnMove = _tucksOnMove();
  return in;
}

Gtk::Widget* SolverPage::gridAndKeyboard(Gtk::Widget* grid) {
  if (!_showKeyboard()) return grid;
  // The decision needs the box that the grid and the keyboard share, so it is made when
  // that box is laid out; the grid's inputs follow just after.
  dock_ = Gtk::make_managed<BottomDock>(*grid, *slidingKeyboard(), [this](int w, int h) {
    const bool hide = _hideSetting();
    if (hide) _gridFitsAbove = _gridFitsAboveKeyboard(w, h);
    const bool over = hide && !_gridFitsAbove;
    if (over != placedOverlay_) placeKeyboard();
    return !over;
  });
  return dock_;
}

Gtk::Widget* SolverPage::slidingKeyboard() {
  auto* reporter =
      Gtk::make_managed<SizeReporter>(*keyboard(), [this, alive = lifetime_.token()](int w, int h) {
        if (alive) _keyboardSized(w, h);
      });
  keyboardSlide_ = Gtk::make_managed<Gtk::Revealer>();
  keyboardSlide_->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  keyboardSlide_->set_transition_duration(!animationsOn() ? 0 : 220);
  const bool away = _keyboardTucked && _hideSetting() && !_gridFitsAbove;
  keyboardSlide_->set_reveal_child(!away);
  keyboardSlide_->set_name(away ? "keyboard-tucked" : "keyboard");
  keyboardSlide_->add(*reporter);
  return keyboardSlide_;
}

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
    _relayout();
    _refocus();
  };
  o.pencilOn = game_->pencilMode();
  o.keyHeight = solver_layout::keyHeight(height_, settings_->compactKeys);
  o.layout = keyboardLayoutFor(settings_->keyboardLayout, game_->puz().extras().lang);
  return Gtk::make_managed<OnScreenKeyboard>(o);
}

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
  if (!clueSheet_ && !panelSlot_) {
    _relayout();
    return;
  }
  // The panel box or the sheet moves in place; the clue bar shows the new state.
  if (clueSheet_) clueSheet_->setOpen(_overlayOpen);
  if (panelSlot_) {
    panelSlot_->slide(settings_->cluePanel);
    panelWasShown_ = settings_->cluePanel;
  }
  renewClueBar();
}

void SolverPage::_closeOverlay() {
  if (!_overlayOpen) return;
  _overlayOpen = false;
  if (!clueSheet_) {
    _relayout();
    return;
  }
  clueSheet_->setOpen(false);
  renewClueBar();
}

void SolverPage::renewClueBar() {
  // After the current event: the bar's own buttons call in here.
  auto alive = lifetime_.token();
  Glib::signal_idle().connect_once(
      [this, alive] {
        if (!alive || closed_ || !clueBar_ || relayoutPending_.connected()) return;
        auto* box = dynamic_cast<Gtk::Box*>(clueBar_->get_parent());
        if (!box) return;
        int position = 0;
        for (Gtk::Widget* child : box->get_children()) {
          if (child == clueBar_) break;
          ++position;
        }
        _closeCard();
        ClueBar* old = clueBar_;
        clueBar_ = Gtk::make_managed<ClueBar>(*this, height_);
        box->pack_start(*clueBar_, false, false);
        box->reorder_child(*clueBar_, position);
        delete old;
        clueBar_->show_all();
        clueBar_->update();
      },
      Glib::PRIORITY_HIGH_IDLE);
}

}  // namespace quillet
