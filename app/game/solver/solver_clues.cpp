// The clue bar (the current clue with its controls) and the clue card that shows a
// whole clue under the bar.

#include <glibmm/main.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/gestureswipe.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/settings.h>

#include <chrono>
#include <cmath>

#include "game/grid/marker_picker.hpp"
#include "game/keys/key_hints.hpp"
#include "game/model/game.hpp"
#include "game/solver/solver_page.hpp"
#include "game/solver/solver_widgets.hpp"
#include "kit/drawn_line.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

void style(Gtk::Widget& w, const char* name) {
  w.get_style_context()->add_class(name);
}

// Swipes come from touch screens and pens, never from a mouse or a touchpad.
bool fromTouchOrPen(Gtk::Gesture& gesture) {
  // The device is read from the event itself. A gesture without an event, or an event without a
  // source device, counts as neither touch nor pen, so the drag handler in the clue bar then
  // denies the sequence.
  GdkEventSequence* sequence = gtk_gesture_get_last_updated_sequence(gesture.gobj());
  const GdkEvent* event = gtk_gesture_get_last_event(gesture.gobj(), sequence);
  GdkDevice* device = event ? gdk_event_get_source_device(event) : nullptr;
  if (!device) return false;
  switch (gdk_device_get_source(device)) {
    case GDK_SOURCE_TOUCHSCREEN:
    case GDK_SOURCE_PEN:
    case GDK_SOURCE_ERASER:
      return true;
    default:
      return false;
  }
}

// The time of the gesture's latest event.
ClueSwipeState::Ms eventTime(Gtk::Gesture& gesture) {
  GdkEventSequence* sequence = gtk_gesture_get_last_updated_sequence(gesture.gobj());
  const GdkEvent* event = gtk_gesture_get_last_event(gesture.gobj(), sequence);
  return ClueSwipeState::Ms(event ? gdk_event_get_time(event) : 0);
}

// Pointers go through `window` and every window inside it to what lies under them.
void passThrough(GdkWindow* window) {
  // Pass-through on a GDK window does not reach its child windows, which would go on catching the
  // pointer. That is why the whole tree is walked. The peeked list belongs to GDK and must not be
  // freed.
  gdk_window_set_pass_through(window, true);
  for (GList* child = gdk_window_peek_children(window); child; child = child->next) {
    passThrough(GDK_WINDOW(child->data));
  }
}

// Animation counts in microseconds, the unit of the frame clock's times, while the bar's and the
// card's durations are given in milliseconds.
Animation::Micros microsOf(std::chrono::milliseconds t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t).count();
}

Gdk::RGBA inkColor() {
  return themeColors().ink;
}

// The button is managed, so the container it is packed into owns it. It cannot take the focus,
// which leaves the keyboard where it was when the button is pressed. A null id leaves the widget
// unnamed.
Gtk::Button* barButton(std::string_view icon, int size, const std::string& tooltip, const char* id,
                       bool dense) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  style(*b, "solver-bar-button");
  if (dense) style(*b, "dense");
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_can_focus(false);
  b->set_image(*glyph(icon, size, inkColor()));
  b->set_tooltip_text(tooltip);
  b->set_valign(Gtk::ALIGN_CENTER);
  if (id) b->set_name(id);
  return b;
}

// The marks on a word in their stored order: the last `most` of them.
std::vector<MarkerMark> marksOf(const Game& game, const Word* word, std::size_t most) {
  // Marks are found by the word's label, and a null word or an unmarked one gives an empty list.
  // With five marks and `most` 2, `from` is 3 and marks 3 and 4 are returned. With two marks or
  // fewer, `from` stays 0, so the subtraction cannot wrap below zero.
  if (!word) return {};
  for (const auto& [label, marks] : game.markers()) {
    if (label != word->label()) continue;
    std::size_t from = marks.size() > most ? marks.size() - most : 0;
    return {marks.begin() + static_cast<std::ptrdiff_t>(from), marks.end()};
  }
  return {};
}

// A card action: a 20 px icon over a one-line label, in the primary colour when on.
Gtk::Button* cardAction(std::string_view icon, const std::string& label, bool on, const char* id) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  style(*b, "solver-card-action");
  if (on) style(*b, "on");
  b->set_name(id);
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_can_focus(false);
  b->set_size_request(-1, 48);
  Gdk::RGBA tone = on ? themeColors().primary : themeColors().softInk;
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  column->pack_start(*glyph(icon, 20, tone), false, false);
  auto* text = Gtk::make_managed<Gtk::Label>(label);
  text->set_ellipsize(Pango::ELLIPSIZE_END);
  // Together with the ellipsis, this makes the label ask for hardly any width. The buttons can
  // then share the card's width equally, and a long translation is cut short instead of widening
  // the card.
  text->set_max_width_chars(1);
  style(*text, on ? "solver-card-action-on" : "solver-card-action-off");
  column->pack_start(*text, false, false);
  b->add(*column);
  return b;
}

// A lifesaver of the card's list: icon and label on one full-width row.
Gtk::Button* lifesaverRow(Lifesaver which, const AppLocalizations& m) {
  // The first-letter look is the default for a value not handled below, askFriend included. The
  // card filters askFriend out before it builds these rows.
  std::string_view icon = "first_page";
  std::string label = m.assistLifesaverFirstLetter();
  if (which == Lifesaver::nextLetter) {
    icon = "tab";
    label = m.assistLifesaverNextLetter();
  } else if (which == Lifesaver::randomLetter) {
    icon = "shuffle";
    label = m.assistLifesaverRandomLetter();
  }
  auto* b = Gtk::make_managed<Gtk::Button>();
  style(*b, "solver-card-lifesaver");
  b->set_name("card-lifesaver-" + std::string(lifesaverName(which)));
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_can_focus(false);
  b->set_size_request(-1, 48);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->pack_start(*glyph(icon, 20, inkColor()), false, false);
  auto* text = Gtk::make_managed<Gtk::Label>(label);
  text->set_xalign(0);
  row->pack_start(*text, true, true);
  b->add(*row);
  return b;
}

}  // namespace

// ---- The clue bar's text transition ----

ClueSlide::ClueSlide() {
  set_visible_window(false);
  set_name("clue-slide");
}

// The tick callback calls back into this object, so it must be gone before the object is. A
// rebuild of the bar can delete a slide in the middle of a transition.
ClueSlide::~ClueSlide() {
  if (tickId_ && gobj()) remove_tick_callback(tickId_);
}

// Brings the slide to rest at once: nothing is leaving, and the entering text is fully present
// with no time left to run. The id is zeroed in the same step as the removal, so a callback is not
// removed twice.
void ClueSlide::stop() {
  if (tickId_) remove_tick_callback(std::exchange(tickId_, 0));
  leaving_.clear();
  entering_.set(1);
  entering_.setDuration(0);
}

void ClueSlide::on_unmap() {
  stop();
  Gtk::EventBox::on_unmap();
}

// Starts the transition from the text painted last to the one about to be set. The old text is
// taken from the picture of the last paint and not from the child, so the caller may change the
// labels straight after this call. Unmapped or without a picture there is nothing to slide from,
// and the new text simply appears.
void ClueSlide::change(ClueMove move) {
  if (!get_mapped() || !picture_) {
    stop();
    return;
  }
  reduced_ = !animationsOn();
  const Animation::Micros time =
      microsOf(reduced_ ? clue_bar::reducedSlideTime : clue_bar::slideTime);

  // What was painted last leaves. A text that came and went between two paints was never
  // seen: it does not leave again, the new one just takes its place.
  if (pictureFresh_) {
    // The picture is used up here and becomes fresh again at the next paint. If the clue goes from
    // A to B to C without a paint between, the first change sends A away, and the second finds no
    // fresh picture and just restarts the entering for C.
    pictureFresh_ = false;
    // A text still entering turns round from where it is; one at rest leaves from rest.
    Animation leaving = entering_;
    // The copy carries the entering text's present position. One caught at 0.4 fades from 0.4 down
    // to 0, while one at rest is put at 1 first.
    if (!animating()) leaving.set(1);
    leaving.setDuration(time);
    leaving.run(false);
    // Quick changes pile up texts on their way out: the oldest go at once.
    constexpr std::size_t mostLeaving = 3;
    if (leaving_.size() >= mostLeaving) {
      // Keeps the newest two, so that the one pushed below makes three. With three already
      // leaving, just the first, the oldest, is erased.
      leaving_.erase(leaving_.begin(), leaving_.end() - (mostLeaving - 1));
    }
    leaving_.push_back({picture_, move, std::move(leaving)});
  }

  move_ = move;
  entering_ = Animation(time);
  entering_.run(true);
  // One callback drives the entering text and those leaving. A change in mid-transition finds it
  // registered and must not add a second.
  if (!tickId_) tickId_ = add_tick_callback(sigc::mem_fun(*this, &ClueSlide::onTick));
  queue_draw();
}

// Moves the layers on by one frame and drops those that have left. Returning false makes GTK
// remove the callback, so the id is cleared first; otherwise stop() or the destructor would later
// remove a dead one. The draw is queued before that check, so the resting state is painted too.
bool ClueSlide::onTick(const Glib::RefPtr<Gdk::FrameClock>& frames) {
  const Animation::Micros now = clock_ ? clock_() : frames->get_frame_time();
  entering_.tick(now);
  for (auto& l : leaving_) l.anim.tick(now);
  std::erase_if(leaving_, [](const Leaving& l) { return !l.anim.running(); });
  queue_draw();
  if (entering_.running() || !leaving_.empty()) return true;
  tickId_ = 0;
  return false;
}

clue_bar::SlideLook ClueSlide::lookOf(ClueMove move, bool entering, double presence) const {
  return clue_bar::slideLook(move, entering, presence, get_allocated_width(),
                             get_allocated_height(), get_direction() == Gtk::TEXT_DIR_RTL,
                             reduced_);
}

// The order is a contract with on_draw(): the leaving texts come first, at the same indices as in
// leaving_, and the entering one is last. When nothing moves, the last layer has the default look.
std::vector<ClueSlide::Layer> ClueSlide::layers() const {
  std::vector<Layer> out;
  for (const auto& l : leaving_) out.push_back({lookOf(l.move, false, l.anim.curved()), false});
  out.push_back(
      {animating() ? lookOf(move_, true, entering_.curved()) : clue_bar::SlideLook{}, true});
  return out;
}

void ClueSlide::takePicture() {
  Gtk::Widget* child = get_child();
  const int width = get_allocated_width(), height = get_allocated_height();
  // With nothing to picture, the old picture is dropped, so a later change() ends in stop()
  // instead of sliding out a text that is no longer there.
  if (!child || !child->get_visible() || width <= 0 || height <= 0) {
    picture_.clear();
    return;
  }
  // The child at rest, whole, as a change would take it away.
  const int scale = get_scale_factor();
  // A new surface is made for each picture, because an entry in leaving_ may still share the
  // previous one. It is sized in device pixels: at scale 2, a 300 by 40 slide gets 600 by 80
  // pixels, and the device scale lets the drawing below go on in the 300 by 40 units.
  auto picture = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width * scale, height * scale);
  cairo_surface_set_device_scale(picture->cobj(), scale, scale);
  auto cr = Cairo::Context::create(picture);
  const auto mine = get_allocation(), its = child->get_allocation();
  // Both allocations are measured in the same parent window, so their difference is the child's
  // place inside the slide.
  cr->translate(its.get_x() - mine.get_x(), its.get_y() - mine.get_y());
  gtk_widget_draw(child->gobj(), cr->cobj());
  picture_ = picture;
  pictureFresh_ = true;
}

bool ClueSlide::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Only now is the child surely laid out for what it shows.
  takePicture();
  // The picture above is taken even during a transition, since the next change needs the text as
  // it is now.
  if (!animating()) return Gtk::EventBox::on_draw(cr);
  const std::vector<Layer> shown = layers();
  // The leaving texts are painted as still pictures, oldest first, so the entering one lies over
  // them.
  for (std::size_t i = 0; i < leaving_.size(); ++i) {
    const clue_bar::SlideLook& look = shown[i].look;
    if (look.alpha <= 0) continue;
    cr->save();
    cr->translate(look.dx, look.dy);
    cr->set_source(leaving_[i].picture, 0, 0);
    cr->paint_with_alpha(look.alpha);
    cr->restore();
  }
  const clue_bar::SlideLook& look = shown.back().look;
  if (look.alpha > 0) {
    // The live child is drawn into a group so that it fades as one piece; its overlapping parts
    // would otherwise show through each other. Popping the group also restores the matrix, so the
    // translation does not leak into the final paint.
    cr->push_group();
    cr->translate(look.dx, look.dy);
    Gtk::EventBox::on_draw(cr);
    cr->pop_group_to_source();
    cr->paint_with_alpha(look.alpha);
  }
  return true;
}

// ---- Clue bar ----

ClueBar::ClueBar(SolverPage& page, int screenHeight) : page_(page), screenHeight_(screenHeight) {
  style(*this, "solver-clue-bar");
  // The class has to be set before build(), which reads it back to choose the margins.
  if (page.layout() != SolverPage::Layout::stacked && page._compact()) style(*this, "compact");
  set_name("clue-bar");
  // No width has been allocated yet, so the modes start from 800 pixels. on_size_allocate() works
  // them out again from the real width and rebuilds if they differ.
  modes_ = clue_bar::modes(page._compact(), 800, screenHeight);
  build();

  // Swipes from touch screens and pens step the clues; the text follows the finger
  // meanwhile and springs back when it lifts.
  drag_ = Gtk::GestureDrag::create(*this);
  // Ahead of the clue text's own taps, which a swipe starting on the text would not pass on.
  drag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  drag_->signal_drag_begin().connect([this](double x, double y) {
    // Denying the sequence leaves mouse and touchpad presses to the widgets inside the bar. For a
    // swipe, a spring still running is stopped first, or it would go on moving the text under the
    // finger.
    if (!fromTouchOrPen(*drag_.operator->())) {
      drag_->set_state(Gtk::EVENT_SEQUENCE_DENIED);
      return;
    }
    stopSpring();
    swipe_.setStill(!animationsOn());
    swipe_.begin(x, y, eventTime(*drag_.operator->()));
  });
  drag_->signal_drag_update().connect([this](double dx, double dy) {
    double x = 0, y = 0;
    drag_->get_start_point(x, y);
    // The drag reports its distance from the start, so the start point is added back to get the
    // current position. Claiming the sequence takes it away from the text below, so a swipe does
    // not also open the card. Until then the text keeps it, and a plain tap still works.
    if (swipe_.update(x + dx, y + dy, eventTime(*drag_.operator->()))) {
      drag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
    }
    showSwipeOffset();
  });
  drag_->signal_drag_end().connect([this](double, double) {
    // Times for the spring count from zero at the release, which is why 0 is passed here and
    // springBack() gives advance() the milliseconds since its first frame. The result has three
    // cases: empty for no step, true for the next clue and false for the previous one, so the test
    // below asks whether there is a step, not which way it goes.
    auto forward = swipe_.end(get_direction() == Gtk::TEXT_DIR_RTL, ClueSwipeState::Ms(0));
    springBack();
    if (forward) swiped(*forward);
  });
  drag_->signal_cancel().connect([this](GdkEventSequence*) {
    swipe_.cancel(ClueSwipeState::Ms(0));
    springBack();
  });
}

void ClueBar::showSwipeOffset() {
  // A margin cannot be negative, so the shift goes to one side or the other. An offset of -12.4
  // rounds to -12 and gives a start margin of 0 and an end margin of 12; an offset of 12 gives the
  // reverse.
  const int offset = static_cast<int>(std::lround(swipe_.offset()));
  textBox_->set_margin_start(std::max(0, offset));
  textBox_->set_margin_end(std::max(0, -offset));
}

void ClueBar::springBack() {
  showSwipeOffset();
  // A spring already running is left alone. It reads its position from swipe_, so a second
  // callback would add nothing.
  if (!swipe_.springing() || springTick_) return;
  springStart_ = -1;
  springTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const gint64 now = clock->get_frame_time();
    // The first frame fixes the start, so the spring begins at 0 ms however late that frame comes.
    // A frame 16,000 microseconds later advances it to 16 ms.
    if (springStart_ < 0) springStart_ = now;
    const bool running = swipe_.advance(ClueSwipeState::Ms((now - springStart_) / 1000.0));
    showSwipeOffset();
    if (!running) springTick_ = 0;
    return running;
  });
}

void ClueBar::stopSpring() {
  if (springTick_) remove_tick_callback(springTick_);
  springTick_ = 0;
}

// Both the arrows and the swipes step through here. nextWord() takes the backward flag, hence the
// negation. The kind of move goes to _moveAs() along with the step, and update() later hands
// page_.lastMove() to the slide.
void ClueBar::swiped(bool forward) {
  Game& g = page_.game();
  page_._moveAs(forward ? ClueMove::next : ClueMove::previous,
                [&g, forward] { g.nextWord(!forward); });
  page_._refocus();
}

void ClueBar::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::EventBox::on_size_allocate(allocation);
  int w = allocation.get_width();
  // A change of height alone alters nothing here, because the modes depend on the bar's width and
  // on the screen height fixed at construction.
  if (w == width_) return;
  width_ = w;
  auto next = clue_bar::modes(page_._compact(), w, screenHeight_);
  if (next.narrow == modes_.narrow && next.tiny == modes_.tiny && next.dense == modes_.dense &&
      next.twoRows == modes_.twoRows) {
    return;
  }
  modes_ = next;
  // The children cannot be replaced while they are being laid out, so the rebuild waits for the
  // idle loop. An earlier request is dropped first, so several width changes in a row lead to one
  // rebuild.
  rebuildPending_.disconnect();
  rebuildPending_ = Glib::signal_idle().connect([this] {
    build();
    update();
    return false;
  });
}

// Makes the bar's contents anew for the current modes, settings and theme. Deleting the old row
// takes its children with it, so the widget pointers kept from before are replaced below. The new
// labels are empty until update() fills them, which is why the rebuilds in this class call it
// straight after.
void ClueBar::build() {
  if (row_) delete row_;
  const auto& m = L10n::current();
  const Settings& settings = page_.settings();
  const Keymap& keymap = settings.keymap;
  bool compact = page_._compact();
  bool listShown = compact ? page_.overlayOpen() : settings.cluePanel;
  bool dense = modes_.dense;

  auto* outer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  row_ = outer;
  // An event box leaves its style's padding out: the contents keep it as margins (8 and 4
  // pixels, 4 and 2 in the compact bar), so that the text never touches the bar's edge.
  const bool compactBar = get_style_context()->has_class("compact");
  outer->set_margin_start(compactBar ? 4 : 8);
  outer->set_margin_end(compactBar ? 4 : 8);
  outer->set_margin_top(compactBar ? 2 : 4);
  outer->set_margin_bottom(compactBar ? 2 : 4);
  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  outer->pack_start(*first, false, false);

  toggle_ = barButton(listShown ? "view_sidebar-fill" : "view_sidebar", 22,
                      listShown ? m.solverHideClueList() : m.solverShowClueList(),
                      "clue-list-toggle", dense);
  toggle_->signal_clicked().connect([this] {
    page_._toggleClueList();
    page_._refocus();
  });
  first->pack_start(*toggle_, false, false);

  int arrowIcon = modes_.tiny ? 22 : 24;
  previous_ = next_ = nullptr;
  if (settings.clueBarArrows) {
    previous_ = barButton("chevron_left", arrowIcon,
                          withKey(m.solverPreviousClue(), keymap, KeyAction::cluePrev),
                          "clue-previous", dense && !modes_.tiny);
    previous_->signal_clicked().connect([this] { swiped(false); });
    first->pack_start(*previous_, false, false);
  }

  // The label chip in the player's colour, with the markers under it.
  bool chipShown = !(modes_.tiny && settings.compactClueBar);
  auto* labelColumn = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  labelColumn->set_valign(Gtk::ALIGN_CENTER);
  chip_ = Gtk::make_managed<Gtk::Label>();
  style(*chip_, "solver-clue-chip");
  // The remainder keeps the sign of the number, so negative colours are lifted into 0 to 7: 10
  // gives 2, and -3 gives -3 and then 5.
  long long color = settings.playerColor % 8;
  if (color < 0) color += 8;
  style(*chip_, ("solver-player-" + std::to_string(color)).c_str());
  chip_->set_name("clue-label");
  if (chipShown) labelColumn->pack_start(*chip_, false, false);
  markers_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  markers_->set_name("clue-bar-markers");
  // Keeps the show_all() at the end of build() from showing an empty marker row. update() decides
  // whether it is seen, and the crossing clue's box below works the same way.
  markers_->set_no_show_all(true);
  shownMarks_.clear();
  labelColumn->pack_start(*markers_, false, false);
  first->pack_start(*labelColumn, false, false, compact ? 4 : 6);

  // The text area: the clue on at most two lines and the crossing clue.
  textBox_ = Gtk::make_managed<Gtk::EventBox>();
  textBox_->set_name("main-clue");
  textBox_->set_tooltip_text(m.solverClueShowWhole());
  slide_ = Gtk::make_managed<ClueSlide>();
  // Each rebuild makes a new slide, so the page's clock has to be handed over again here.
  slide_->setClock(page_.animationClock_);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_valign(Gtk::ALIGN_CENTER);
  clue_ = Gtk::make_managed<Gtk::Label>();
  style(*clue_, "solver-clue-text");
  clue_->set_name("clue-text");
  clue_->set_xalign(0);
  clue_->set_line_wrap(true);
  clue_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  clue_->set_lines(2);
  clue_->set_ellipsize(Pango::ELLIPSIZE_END);
  // With so small a natural width, a long clue wraps and is cut off inside the space it is given
  // instead of pushing the window wider.
  clue_->set_max_width_chars(1);
  column->pack_start(*clue_, false, false);
  crossingBox_ = Gtk::make_managed<Gtk::EventBox>();
  crossingBox_->set_name("crossing-clue");
  crossing_ = Gtk::make_managed<DrawnLine>(DrawnLine::Width::narrow, 0.0F);
  style(*crossing_, "solver-crossing");
  crossing_->set_margin_top(4);
  crossingBox_->add(*crossing_);
  crossingBox_->set_no_show_all(true);
  crossing_->show();
  // The crossing clue lies inside the text area. Returning true stops the release here; passed on,
  // it would reach the handler of the text area and toggle the card as well.
  crossingBox_->signal_button_release_event().connect([this](GdkEventButton* e) {
    if (e->button != 1) return false;
    Game& g = page_.game();
    if (const Word* w = g.crossingWord()) g.selectWord(w);
    page_._refocus();
    return true;
  });
  column->pack_start(*crossingBox_, false, false);
  slide_->add(*column);
  textBox_->add(*slide_);
  textBox_->signal_button_release_event().connect([this](GdkEventButton* e) {
    if (e->button != 1) return false;
    if (const Word* w = page_.game().currentWord()) page_._toggleCard(w);
    return true;
  });
  // The least height keeps the bar from jumping as clues change between one and two lines or the
  // crossing clue comes and goes.
  textBox_->set_size_request(-1, compact ? 52 : 62);

  if (modes_.twoRows) {
    // The empty box takes the spare width of the first row in place of the text, so the buttons
    // packed after it stay at the far end.
    first->pack_start(*Gtk::make_managed<Gtk::Box>(), true, true);
    outer->pack_start(*textBox_, false, false);
  } else {
    first->pack_start(*textBox_, true, true);
  }

  // Pencil and rebus, when no on-screen keyboard offers them.
  pencil_ = rebus_ = nullptr;
  if (!page_._showKeyboard()) {
    bool on = page_.game().pencilMode();
    pencil_ = Gtk::make_managed<Gtk::Button>();
    style(*pencil_, "solver-bar-button");
    if (on) style(*pencil_, "on");
    pencil_->set_name("clue-pencil");
    pencil_->set_relief(Gtk::RELIEF_NONE);
    pencil_->set_can_focus(false);
    pencil_->set_valign(Gtk::ALIGN_CENTER);
    auto shown = keymap.shownKeys(KeyAction::pencilToggle);
    std::optional<std::string> hint;
    if (!shown.empty()) hint = chordLabel(KeyAction::pencilToggle, shown.front());
    Gdk::RGBA tone = on ? themeColors().onPrimaryContainer : inkColor();
    pencil_->set_image(*glyph(on ? icons::pencilOn : icons::pencil, modes_.narrow ? 22 : 18, tone));
    if (modes_.narrow) {
      pencil_->set_tooltip_text(on ? m.solverPencilOnTooltip() : m.solverPencilTooltip());
    } else {
      pencil_->set_label(on ? m.solverPencilOn() : m.solverPencil());
      pencil_->set_always_show_image(true);
      pencil_->set_tooltip_text(on ? pencilOnTip(hint) : pencilOffTip(hint));
    }
    // The look of the button is not changed here. update() notices that it no longer matches the
    // mode and asks for a rebuild.
    pencil_->signal_clicked().connect([this] {
      page_.game().togglePencilMode();
      page_._refocus();
    });
    first->pack_start(*pencil_, false, false);

    rebus_ = Gtk::make_managed<Gtk::Button>();
    style(*rebus_, "solver-bar-button");
    if (dense) style(*rebus_, "dense");
    rebus_->set_name("clue-rebus");
    rebus_->set_relief(Gtk::RELIEF_NONE);
    rebus_->set_can_focus(false);
    rebus_->set_valign(Gtk::ALIGN_CENTER);
    rebus_->set_image(*glyph(icons::textFields, modes_.narrow ? 22 : 18, inkColor()));
    if (!modes_.narrow) {
      rebus_->set_label(m.solverRebusButton());
      rebus_->set_always_show_image(true);
    }
    rebus_->set_tooltip_text(withKey(m.solverRebusButton(), keymap, KeyAction::rebusBegin));
    rebus_->signal_clicked().connect([this] { page_._rebus(); });
    first->pack_start(*rebus_, false, false, modes_.narrow ? 0 : 4);
  }

  if (settings.clueBarArrows) {
    next_ = barButton("chevron_right", arrowIcon,
                      withKey(m.solverNextClue(), keymap, KeyAction::clueNext), "clue-next",
                      dense && !modes_.tiny);
    next_->signal_clicked().connect([this] { swiped(true); });
    first->pack_start(*next_, false, false);
  } else if (!pencil_) {
    // With neither an arrow nor the two buttons at this end, a small gap keeps the clue text off
    // the edge.
    first->pack_start(*Gtk::make_managed<Gtk::Box>(), false, false, compact ? 2 : 4);
  }
  add(*outer);
  outer->show_all();
}

void ClueBar::update() {
  const Game& g = page_.game();
  const auto& m = L10n::current();
  const Word* w = g.currentWord();
  // A new word: the text it replaces leaves as the new one comes in.
  if (shownWord_ && *shownWord_ != w) slide_->change(page_.lastMove());
  shownWord_ = w;
  // A label lays the window out again at every new text, even the same one: the texts are
  // set only when they change (the crossing line draws its new text in place).
  const std::string label = w ? w->shownLabel(m) : "";
  if (chip_->get_text() != label) chip_->set_text(label);
  chip_->set_visible(w != nullptr);
  const std::string clue = w ? w->clue : "";
  if (clue_->get_text() != clue) clue_->set_text(clue);
  std::vector<MarkerMark> marks = marksOf(g, w, 2);
  // The second test catches a row whose contents do not match the marks, such as the empty one a
  // rebuild has just made.
  if (marks != shownMarks_ || markers_->get_children().empty() != marks.empty()) {
    for (auto* child : markers_->get_children()) delete child;
    if (!marks.empty()) {
      auto* row = Gtk::make_managed<MarkerRow>(marks, 14);
      markers_->pack_start(*row, false, false);
      row->show_all();
    }
    shownMarks_ = marks;
  }
  markers_->set_visible(!marks.empty());
  const Word* x = g.crossingWord();
  if (w && x && x != w) {
    // The label and the clue are escaped because they go into Pango markup. An ampersand or an
    // angle bracket in a clue would otherwise make the markup invalid.
    crossing_->setMarkup("<span weight=\"800\" foreground=\"" + hexOf(themeColors().primary) +
                         "\">" + Glib::Markup::escape_text(x->shownLabel(m)) + "</span>  " +
                         Glib::Markup::escape_text(x->clue));
    crossingBox_->show();
  } else {
    crossing_->setText("");
    crossingBox_->hide();
  }
  if (pencil_) {
    bool on = g.pencilMode();
    // The button's style class tells which mode it was built for. The rebuild is left to the idle
    // loop, since this update may come from a press of the very button that build() deletes.
    // build() reads the mode again, so the class matches afterwards and the rebuilding ends.
    if (pencil_->get_style_context()->has_class("on") != on) {
      rebuildPending_.disconnect();
      rebuildPending_ = Glib::signal_idle().connect([this] {
        build();
        update();
        return false;
      });
    }
  }
}

std::string ClueBar::labelText() const {
  return chip_->get_visible() ? std::string(chip_->get_text()) : "";
}

std::string ClueBar::clueText() const {
  return clue_->get_text();
}

std::string ClueBar::crossingText() const {
  return crossingBox_->get_visible() ? crossing_->text() : "";
}

// ---- Clue card ----

ClueCard::ClueCard(SolverPage& page, const Word* word) : page_(page), word_(word) {
  set_name("clue-card");
  style(*this, "solver-card");
  auto* outer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // The header and the clue scroll together when the card has less room than they need.
  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_->set_propagate_natural_height(true);
  auto* textTap = Gtk::make_managed<Gtk::EventBox>();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  column->set_name("clue-card-text");
  style(*column, "solver-card-body");
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  chip_ = Gtk::make_managed<Gtk::Label>();
  style(*chip_, "solver-clue-chip");
  long long color = page.settings().playerColor % 8;
  if (color < 0) color += 8;
  style(*chip_, ("solver-player-" + std::to_string(color)).c_str());
  head->pack_start(*chip_, false, false);
  list_ = Gtk::make_managed<Gtk::Label>();
  style(*list_, "solver-card-list");
  list_->set_ellipsize(Pango::ELLIPSIZE_END);
  list_->set_xalign(0);
  head->pack_start(*list_, true, true);
  markers_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  head->pack_end(*markers_, false, false);
  column->pack_start(*head, false, false);
  text_ = Gtk::make_managed<Gtk::Label>();
  text_->set_name("clue-card-clue");
  style(*text_, "solver-card-text");
  text_->set_line_wrap(true);
  text_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  text_->set_xalign(0);
  text_->set_max_width_chars(1);
  text_->set_selectable(false);
  column->pack_start(*text_, false, false);
  textTap->add(*column);
  // A tap on the text is used up here and just gives the focus back.
  textTap->signal_button_release_event().connect([this](GdkEventButton*) {
    page_._refocus();
    return true;
  });
  scroller_->add(*textTap);
  textTap_ = textTap;
  outer->pack_start(*scroller_, true, true);
  separator_ = Gtk::make_managed<Gtk::Separator>();
  outer->pack_start(*separator_, false, false);
  actions_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  actions_->set_homogeneous(true);
  outer->pack_start(*actions_, false, false);
  lifesavers_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  outer->pack_start(*lifesavers_, false, false);
  add(*outer);
  update();
  show_all();
}

int ClueCard::heightFor(int width) const {
  // The scroller asks for no more than it must; the card's own height is its contents'
  // at that width, with its frame.
  auto style = get_style_context();
  const Gtk::StateFlags state = style->get_state();
  const Gtk::Border margin = style->get_margin(state), padding = style->get_padding(state),
                    border = style->get_border(state);
  auto sides = [](const Gtk::Border& b) { return b.get_left() + b.get_right(); };
  auto ends = [](const Gtk::Border& b) { return b.get_top() + b.get_bottom(); };
  // The contents get what the frame leaves. With 24 pixels of padding and 2 of border across both
  // sides and no margin, a width of 400 leaves 374. The floor of 1 keeps the width valid on a very
  // narrow card.
  const int inner = std::max(1, width - sides(margin) - sides(padding) - sides(border));
  int total = ends(margin) + ends(padding) + ends(border);
  int minimum = 0, natural = 0;
  // The tapped box inside the scroller is measured, and not the scroller, so the result is the
  // height at which nothing needs to scroll. _openCard() cuts it to the room there is.
  textTap_->get_preferred_height_for_width(inner, minimum, natural);
  total += natural;
  for (const Gtk::Widget* w :
       {static_cast<const Gtk::Widget*>(separator_), static_cast<const Gtk::Widget*>(actions_),
        static_cast<const Gtk::Widget*>(lifesavers_)}) {
    w->get_preferred_height_for_width(inner, minimum, natural);
    total += natural;
  }
  return total;
}

void ClueCard::setLook(double presence) {
  if (presence == presence_) return;
  presence_ = presence;
  queue_draw();
}

bool ClueCard::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (presence_ >= 1) return Gtk::EventBox::on_draw(cr);
  const clue_card::CardLook look = clue_card::cardLook(presence_);
  // Returning true without drawing leaves a fully faded card invisible while it still has its
  // place in the overlay.
  if (look.alpha <= 0) return true;
  // Grown about the middle of the edge that faces the bar.
  const double middle = get_allocated_width() / 2.0;
  const double edge = fromTop_ ? 0 : get_allocated_height();
  cr->push_group();
  // Moving the origin to the fixed point, scaling and moving back leaves that point where it is.
  // At scale 0.9, a card 400 wide and 200 high that grows from the top runs from x 20 to 380 and
  // from y 0 to 180.
  cr->translate(middle, edge);
  cr->scale(look.scale, look.scale);
  cr->translate(-middle, -edge);
  Gtk::EventBox::on_draw(cr);
  cr->pop_group_to_source();
  cr->paint_with_alpha(look.alpha);
  return true;
}

void ClueCard::update() {
  const auto& m = L10n::current();
  const Game& g = page_.game();
  chip_->set_text(word_->shownLabel(m));
  list_->set_text(page_._listName(g.listOf(word_)));
  text_->set_text(word_->clue);
  // The largest possible limit asks for the whole list of marks, where the bar asks for the last
  // two.
  std::vector<MarkerMark> marks = marksOf(g, word_, std::size_t(-1));
  if (marks != shownMarks_ || markers_->get_children().empty() != marks.empty()) {
    for (auto* child : markers_->get_children()) delete child;
    if (!marks.empty())
      markers_->pack_start(*Gtk::make_managed<MarkerRow>(marks, 18), false, false);
    markers_->show_all();
    shownMarks_ = marks;
  }
  buildActions();
}

void ClueCard::buildActions() {
  const auto& m = L10n::current();
  const Game& g = page_.game();
  const bool flagged = !g.myMarkers(*word_).empty();
  std::vector<Lifesaver> saves;
  // Asking a friend is left out because it has its own button in the row of actions.
  for (Lifesaver l : page_.assists().lifesavers()) {
    if (l != Lifesaver::askFriend) saves.push_back(l);
  }
  // The wish to have the list open is remembered in lifesaversOpen_, but with no lifesaver left
  // the list is shown folded.
  const bool lifesaversOpen = lifesaversOpen_ && !saves.empty();
  // Rebuilt only when what they show changes, so a press is never lost to a rebuild.
  const auto key = std::make_tuple(flagged, saves, lifesaversOpen);
  if (actionsBuilt_ && key == actionsKey_) return;
  actionsBuilt_ = true;
  actionsKey_ = key;
  for (auto* child : actions_->get_children()) delete child;
  for (auto* child : lifesavers_->get_children()) delete child;

  auto* flag = cardAction(flagged ? "flag-fill" : "flag", m.solverMarkers(), flagged, "card-flag");
  flag->signal_clicked().connect([this, flag] {
    // Set before the picker opens, so that neither a press outside the card nor a closing already
    // waiting in the idle loop takes the card away meanwhile. The picker's answer in _pickMarker()
    // clears it.
    page_._pickingFromCard = true;
    std::optional<MarkerRect> rect;
    int x = 0, y = 0;
    // The picker needs the button's place in window coordinates. If that cannot be found, the
    // rectangle stays empty and _pickMarker() uses the clue bar's place instead.
    if (auto* top = flag->get_toplevel();
        top && flag->get_mapped() && flag->translate_coordinates(*top, 0, 0, x, y)) {
      rect = MarkerRect{double(x), double(y), double(flag->get_allocated_width()),
                        double(flag->get_allocated_height())};
    }
    page_._pickMarker(word_, rect, true);
  });
  actions_->pack_start(*flag, true, true);
  auto* ask = cardAction("chat", m.solverAskFriend(), false, "card-ask");
  ask->signal_clicked().connect([this] {
    // Without an animation _closeCard() deletes this card at once, so the page is held in a local
    // and the card is not touched after the call.
    SolverPage& page = page_;
    page._closeCard();
    // The coroutine gets what it needs as parameters, which are copied into its frame. Captures
    // would live in the lambda, a temporary that is gone before the coroutine resumes. The page
    // may be gone too by the time the friend has been asked, hence the test of the token.
    [](SolverPage* page, Lifetime::Token alive) -> Task<void> {
      Task<void> asking = page->assists().askFriend();
      co_await std::move(asking);
      if (alive) page->_refocus();
    }(&page, page.lifetime())
                                                       .detach();
  });
  actions_->pack_start(*ask, true, true);
  if (!saves.empty()) {
    auto* help = cardAction("support", m.solverLifesaversTooltip(), lifesaversOpen, "card-help");
    help->signal_clicked().connect([this] {
      lifesaversOpen_ = !lifesaversOpen_;
      buildActions();
    });
    actions_->pack_start(*help, true, true);
  }
  if (lifesaversOpen) {
    for (Lifesaver l : saves) {
      auto* row = lifesaverRow(l, m);
      row->signal_clicked().connect([this, l] {
        SolverPage& page = page_;
        page._closeCard();
        page.assists().lifesaver(l).detach();
      });
      lifesavers_->pack_start(*row, false, false);
    }
  }
  actions_->show_all();
  lifesavers_->show_all();
}

// ---- The screen's side of the bar and the card ----

std::string SolverPage::_listName(int index) const {
  return clueListName(*game_, index, L10n::current());
}

void SolverPage::_toggleCard(const Word* word) {
  // _cardWord is already null while a card is closing, so a tap during the closing opens the card
  // again.
  if (_cardWord == word) {
    _closeCard();
  } else {
    _openCard(word);
  }
}

void SolverPage::_openCard(const Word* word) {
  if (!word || !clueBar_) return;
  // A duration of 0 stands for no animation, here and in _closeCard(). An existing animation is
  // kept and gets just the new duration, so its position carries over from a closing that was
  // under way.
  const Animation::Micros time = !animationsOn() ? 0 : microsOf(clue_card::openTime);
  if (!_cardAnim) _cardAnim = std::make_unique<Animation>(time);
  _cardAnim->setDuration(time);
  // _cardShown follows the card on the screen and stays set until a closing has finished.
  // _cardWord names the open card and goes null as soon as the closing begins.
  _cardShown = word;
  _untuckKeyboard();
  _cardWord = word;

  // A card still closing gives way to the new one, which starts with its lifesavers folded;
  // the opening goes on from where the closing was.
  if (card_) {
    delete card_;
    card_ = nullptr;
  }
  card_ = Gtk::make_managed<ClueCard>(*this, word);
  // The card takes the whole place given below, not its natural width.
  card_->set_halign(Gtk::ALIGN_FILL);
  card_->set_valign(Gtk::ALIGN_FILL);
  // The look is set before the card joins the overlay, so its first paint is not at full strength.
  card_->setLook(_cardAnim->curved());
  overlay_->add_overlay(*card_);
  // Placed against the clue bar's box: below it when there is room, else above.
  cardPlace_.disconnect();
  // The overlay asks for the place again at each layout, so the card follows the bar as the window
  // changes. The previous card's handler is disconnected first, and the handler returns false for
  // other children, which leaves them to the overlay's own placement.
  cardPlace_ = overlay_->signal_get_child_position().connect(
      [this, card = card_](Gtk::Widget* child, Gdk::Rectangle& r) {
        if (child != card || card_ != card || !clueBar_) return false;
        int x = 0, y = 0;
        if (!clueBar_->translate_coordinates(*overlay_, 0, 0, x, y)) return false;
        auto bar = clueBar_->get_allocation();
        int screenH = overlay_->get_allocated_height();
        auto place =
            clue_bar::cardPlace(y, y + bar.get_height(), bar.get_width(), screenH, _compact());
        int w = static_cast<int>(place.width);
        // The card is as high as its contents unless the room is smaller, in which case its text
        // scrolls.
        int h = std::min(card->heightFor(w), static_cast<int>(place.maxHeight));
        int margin = _compact() ? 8 : 16;
        r.set_x(x + margin);
        r.set_width(w);
        r.set_height(h);
        // There are 4 pixels between bar and card. A bar at 100 with a height of 60 puts a card
        // below it at 164. Above a bar at 700, a card 200 high starts at 496.
        r.set_y(place.below ? y + bar.get_height() + 4 : y - 4 - h);
        // It grows from the edge that faces the bar.
        card->setFromTop(place.below);
        return true;
      },
      // Before the overlay's own placement, which would otherwise decide alone.
      false);
  card_->show();

  if (_cardAnim->duration() == 0) {
    _cardAnim->set(1);
  } else {
    _cardAnim->run(true);
  }
  animateCard();
  if (!cardRoute_) {
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
      // Ahead of every element of the window, without taking the press from it.
      cardRoute_ = Gtk::GestureMultiPress::create(*window);
      // Button 0 makes the gesture listen to every mouse button, so a right press outside closes
      // the card too.
      cardRoute_->set_button(0);
      cardRoute_->set_propagation_phase(Gtk::PHASE_CAPTURE);
      cardRoute_->signal_pressed().connect([this](int, double x, double y) { _cardPointer(x, y); });
    }
  }
  grab_focus();
}

void SolverPage::_cardPointer(double windowX, double windowY) {
  if (_pickingFromCard || !card_) return;
  auto* window = get_toplevel();
  auto inside = [&](Gtk::Widget* w) {
    int x = 0, y = 0;
    if (!w || !w->get_mapped() ||
        !window->translate_coordinates(*w, static_cast<int>(windowX), static_cast<int>(windowY), x,
                                       y)) {
      return false;
    }
    // The far edges are outside: a widget 100 wide holds x from 0 to 99.
    return x >= 0 && y >= 0 && x < w->get_allocated_width() && y < w->get_allocated_height();
  };
  // A press on the clue text is left alone because its release toggles the card. Closing it here
  // first would make that toggle open it again.
  if (inside(card_) || (clueBar_ && inside(&clueBar_->textArea()))) return;
  // The pressed element acts first: a tap on the grid moves the cursor, then the card goes.
  Glib::signal_idle().connect_once([this, alive = lifetime_.token()] {
    if (alive && !_pickingFromCard) _closeCard();
  });
}

void SolverPage::unrouteCard() {
  cardRoute_.reset();
}

void SolverPage::setAnimationClock(AnimationClock clock) {
  animationClock_ = std::move(clock);
  // The bar's present slide gets the clock at once, and slides from later rebuilds get it in
  // build(). The card reads animationClock_ at each tick.
  if (clueBar_) clueBar_->slide().setClock(animationClock_);
}

void SolverPage::animateCard() {
  // The look is brought up to date even when nothing runs, which is how a card opened without
  // animation gets its full look. A callback already registered is kept and serves the new
  // direction as well.
  if (card_ && _cardAnim) card_->setLook(_cardAnim->curved());
  if (cardTick_ || !_cardAnim || !_cardAnim->running()) return;
  cardTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& frames) {
    if (!_cardAnim) {
      cardTick_ = 0;
      return false;
    }
    // The end of a closing may take the card away, or open another meanwhile.
    const bool more =
        _cardAnim->tick(animationClock_ ? animationClock_() : frames->get_frame_time());
    if (card_) card_->setLook(_cardAnim->curved());
    if (!more) cardTick_ = 0;
    return more;
  });
}

void SolverPage::_pickMarker(const Word* word, std::optional<MarkerRect> rect, bool fromCard) {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!word || !window) return;
  // Without a rectangle from the caller the picker is placed by the clue bar, and if the bar
  // cannot be located it gets an empty rectangle.
  if (!rect && clueBar_ && clueBar_->get_mapped()) {
    int x = 0, y = 0;
    if (clueBar_->translate_coordinates(*window, 0, 0, x, y)) {
      rect = MarkerRect{double(x), double(y), double(clueBar_->get_allocated_width()),
                        double(clueBar_->get_allocated_height())};
    }
  }
  showMarkerPicker(
      *window, rect.value_or(MarkerRect{}), game_->myMarkers(*word),
      [this, alive = lifetime_.token(), word, fromCard](std::optional<ClueMarker> marker) {
        if (!alive) return;
        if (marker) {
          game_->toggleMarker(*word, *marker, markerInitial(settings_->playerName));
        }
        if (fromCard) {
          // Presses outside may close the card again from here on.
          _pickingFromCard = false;
          grab_focus();
        } else {
          _refocus();
        }
      });
}

void SolverPage::_closeCard() {
  unrouteCard();
  _pickingFromCard = false;
  // A second call while the card is closing stops here, so the closing is not started anew.
  if (!_cardWord) return;
  // Cleared before the closing starts, since finishCard() keeps the card for as long as a word is
  // set.
  _cardWord = nullptr;
  // Closing, the card lets pointers through to what is under it.
  if (card_) {
    // The overlay's setting covers the window it places the card in; the windows of the card's own
    // widgets need the walk below. Without both, a fading card would still catch presses meant for
    // the grid.
    overlay_->set_overlay_pass_through(*card_, true);
    if (auto window = card_->get_window()) passThrough(window->gobj());
  }
  if (_cardAnim && _cardAnim->duration() != 0) {
    // The card is deleted at the end of the fade. If it is opened again before that, finishCard()
    // finds a word set and does nothing.
    _cardAnim->run(false, [this] { finishCard(); });
    animateCard();
  } else {
    if (_cardAnim) _cardAnim->set(0);
    finishCard();
  }
}

void SolverPage::finishCard() {
  // A card opened again meanwhile stays.
  if (closed_ || _cardWord) return;
  cardPlace_.disconnect();
  if (card_) {
    delete card_;
    card_ = nullptr;
  }
  _cardShown = nullptr;
}

// Takes the card away at once, without the closing animation. The tick goes first so that no frame
// follows, and the word is cleared before finishCard(), which would otherwise leave the card
// standing.
void SolverPage::dropCard() {
  unrouteCard();
  if (cardTick_) remove_tick_callback(std::exchange(cardTick_, 0));
  if (_cardAnim) _cardAnim->set(0);
  _cardWord = nullptr;
  finishCard();
}

}  // namespace quillet
