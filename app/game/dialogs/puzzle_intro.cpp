#include "game/dialogs/puzzle_intro.hpp"

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <exception>
#include <functional>
#include <set>

#include "game/dialogs/dialog_parts.hpp"
#include "game/dialogs/puzzle_facts.hpp"
#include "game/dialogs/puzzle_info.hpp"
#include "game/model/game.hpp"
#include "game/solver/animation.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "net/host/host_session.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/puz_file.hpp"
#include "settings/settings.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

std::set<const Game*>& openIntros() {
  static std::set<const Game*> open;
  return open;
}

const Palette& palette() {
  return themeColors().dark ? Palette::dark() : Palette::light();
}

// The grid's pattern, drawn square by square as the animation runs.
class Pattern : public Gtk::DrawingArea {
 public:
  Pattern(const PuzFile& puzzle, int side) : puzzle_(puzzle) {
    set_name("intro-pattern");
    set_size_request(side, side);
    set_halign(Gtk::ALIGN_START);
    set_valign(Gtk::ALIGN_START);
    const WordCounts words = patternWordCounts(puzzle);
    get_accessible()->set_name(L10n::current().puzzleInfoSizeValue(puzzle.width(), puzzle.height(),
                                                                   words.across, words.down));
  }
  void setDrawn(double drawn) {
    drawn_ = drawn;
    queue_draw();
  }
  double drawn() const { return drawn_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    paintGridPattern(cr->cobj(), get_allocated_width(), get_allocated_height(), puzzle_, drawn_);
    return true;
  }

 private:
  PuzFile puzzle_;
  double drawn_ = 0;
};

// The size and clue chips beside or under the pattern, by the width the row gets.
class PatternRow : public Gtk::Box {
 public:
  PatternRow(const PuzFile& puzzle, bool compact)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), puzzle_(puzzle), compact_(compact) {
    set_name("intro-pattern-row");
  }
  // The pattern's drawn share follows the animation: nothing for its first 15 %, then
  // rising to all with an ease-out curve.
  void setProgress(double t) {
    progress_ = t;
    if (pattern_) pattern_->setDrawn(drawnShare(t));
  }
  static double drawnShare(double t) {
    const double u = std::clamp((t - 0.15) / 0.85, 0.0, 1.0);
    return 1 - std::pow(1 - u, 3);
  }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override {
    Gtk::Box::on_size_allocate(allocation);
    const double width = allocation.get_width();
    const int side = introPatternSide(width, compact_);
    const bool beside = introPatternBeside(width, compact_, textScaleFactor(platformTextScale()));
    if (side != side_ || beside != beside_) {
      side_ = side;
      beside_ = beside;
      Glib::signal_idle().connect_once(sigc::track_obj([this] { build(); }, *this));
    }
  }

 private:
  void build() {
    for (auto* child : get_children()) delete child;
    const Palette& p = palette();
    auto* line = Gtk::make_managed<Gtk::Box>(
        beside_ ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL, beside_ ? 16 : 12);
    pattern_ = Gtk::make_managed<Pattern>(puzzle_, side_);
    pattern_->setDrawn(drawnShare(progress_));
    line->pack_start(*pattern_, false, false);
    auto* chips = Gtk::make_managed<Gtk::FlowBox>();
    chips->set_selection_mode(Gtk::SELECTION_NONE);
    chips->set_column_spacing(8);
    chips->set_row_spacing(8);
    chips->set_homogeneous(false);
    chips->set_valign(Gtk::ALIGN_CENTER);
    chips->set_halign(Gtk::ALIGN_START);
    auto* size = Gtk::make_managed<FunChip>(
        "grid_on", std::to_string(puzzle_.width()) + "×" + std::to_string(puzzle_.height()),
        p.accents[0]);
    size->set_name("intro-chip-size");
    chips->add(*size);
    auto* clues = Gtk::make_managed<FunChip>(
        "format_list_numbered", L10n::current().puzzleIntroClues(clueCount(puzzle_)), p.accents[1]);
    clues->set_name("intro-chip-clues");
    chips->add(*clues);
    line->pack_start(*chips, true, true);
    pack_start(*line, false, false);
    show_all();
  }

  PuzFile puzzle_;
  bool compact_;
  int side_ = 0;
  bool beside_ = false;
  double progress_ = 0;
  Pattern* pattern_ = nullptr;
};

Gtk::Widget* uncheckedLine() {
  const Palette& p = palette();
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_name("intro-unchecked");
  row->pack_start(*Gtk::make_managed<Disc>(32, p.accents[3], "rule", 18, p.card), false, false);
  auto* text = Gtk::make_managed<Gtk::Label>(L10n::current().solverUncheckedStatus());
  text->set_xalign(0);
  text->set_line_wrap(true);
  text->set_max_width_chars(1);
  TextStyles::secondary(*text);
  row->pack_start(*text, true, true);
  return row;
}

// The left column of the side-by-side card: the band on the gradient behind it all.
class GradientColumn : public Gtk::ScrolledWindow {
 public:
  GradientColumn() { set_app_paintable(true); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    PuzzleBand::paintGradient(cr, get_allocated_width(), get_allocated_height());
    return Gtk::ScrolledWindow::on_draw(cr);
  }
};

// Draws what `draw` paints into `cr` with its lowest 28 pixels of `height` fading out to
// transparent (the whole area from its top when it is no taller than that).
void drawFadingOut(const Cairo::RefPtr<Cairo::Context>& cr, double height,
                   const std::function<void()>& draw) {
  constexpr double fadeHeight = 28;
  const double from = std::max(0.0, height - fadeHeight);
  cr->push_group();
  draw();
  cr->pop_group_to_source();
  auto fade = Cairo::LinearGradient::create(0, from, 0, height);
  fade->add_color_stop_rgba(0, 0, 0, 0, 1);
  fade->add_color_stop_rgba(1, 0, 0, 0, 0);
  cr->mask(fade);
}

// The intro: the window dimmed behind, the card in the middle.
// The side-by-side sections: their lowest 28 pixels fade out.
class FadingScroller : public Gtk::ScrolledWindow {
 public:
  FadingScroller() { set_name("intro-sections"); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    drawFadingOut(cr, get_allocated_height(), [&] { Gtk::ScrolledWindow::on_draw(cr); });
    return true;
  }
};

// The stacked card's column (band, pattern, note): as tall as it is, up to what the window
// leaves. Where it goes on below (a long note, large text in a small window), its lowest
// 28 pixels fade out, so that a line cut at the edge reads as more to scroll to, not as
// text clipped.
class FadingFitScroller : public FitScroller {
 public:
  explicit FadingFitScroller(int maxHeight) : FitScroller(maxHeight) {
    set_name("intro-column");
    get_vadjustment()->signal_changed().connect([this] { queue_draw(); });
    get_vadjustment()->signal_value_changed().connect([this] { queue_draw(); });
  }
  // Whether more lies below what is shown.
  bool continues() {
    auto v = get_vadjustment();
    return v->get_value() + v->get_page_size() < v->get_upper() - 0.5;
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    if (!continues()) return FitScroller::on_draw(cr);
    drawFadingOut(cr, get_allocated_height(), [&] { FitScroller::on_draw(cr); });
    return true;
  }
};

// `window` as its widgets draw it, at its size and scale. A layout still to come is done
// first, at the window's present size, as the window's next frame would do it.
Cairo::RefPtr<Cairo::Surface> drawnWindow(Gtk::Window& window) {
  Glib::RefPtr<Gdk::Window> gdk = window.get_window();
  auto* widget = GTK_WIDGET(window.gobj());
  GtkRequisition minimum, natural;
  gtk_widget_get_preferred_size(widget, &minimum, &natural);
  GtkAllocation now;
  gtk_widget_get_allocation(widget, &now);
  gtk_widget_size_allocate(widget, &now);
  Cairo::RefPtr<Cairo::Surface> surface = gdk->create_similar_image_surface(
      Cairo::FORMAT_ARGB32, gdk->get_width(), gdk->get_height(), 0);
  gtk_widget_draw(widget, Cairo::Context::create(surface)->cobj());
  return surface;
}

class IntroWindow : public Gtk::Window {
 public:
  IntroWindow(Gtk::Window& parent, const PuzFile& puzzle, std::optional<std::string> dateLabel,
              std::optional<LibraryFeed> feed, bool joining)
      : parent_(parent) {
    set_name("puzzle-intro-route");
    set_transient_for(parent);
    set_modal(true);
    set_decorated(false);
    set_skip_taskbar_hint(true);
    set_app_paintable(true);
    set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
    int width = parent.get_allocated_width();
    int height = parent.get_allocated_height();
    if (width <= 1) parent.get_size(width, height);
    set_default_size(width, height);
    set_size_request(width, height);
    // Over the window's content, not its frame: the window manager's title bar and borders
    // lie outside the size taken above, and the window's position is its frame's.
    int x = 0, y = 0;
    if (auto window = parent.get_window()) {
      window->get_origin(x, y);
    } else {
      parent.get_position(x, y);
    }
    move(x, y);
    // What lies under the barrier: the window as it was when the intro opened, drawn by its
    // own widgets. What the screen showed there is no use: a message bar or a menu that
    // lies over the window for the moment would stay under the barrier as a dark box.
    if (parent.get_window()) under_ = drawnWindow(parent);

    const AppLocalizations& m = L10n::current();
    const int a = width >= 600 ? 24 : 20;
    const bool sideBySide = height < 520 && width >= 560;
    const auto insets = Widths::dialogInset(width);
    const int maxCard = sideBySide ? 800 : 560;
    const int cardWidth = std::min(maxCard, width - insets.left - insets.right);
    const int maxCardHeight = height - insets.top - insets.bottom;

    card_ = Gtk::make_managed<FilledBox>(Gtk::ORIENTATION_VERTICAL, 0, palette().card, 28);
    card_->set_name("puzzle-intro");
    card_->setClipped(true);
    card_->set_size_request(cardWidth, -1);
    card_->set_halign(Gtk::ALIGN_CENTER);
    card_->set_valign(Gtk::ALIGN_CENTER);

    std::string notes(puz::trimText(puzzle.notes()));
    auto inset = [a](Gtk::Widget* w, int top) {
      w->set_margin_start(a);
      w->set_margin_end(a);
      w->set_margin_top(top);
      return w;
    };
    auto* sections = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    pattern_ = Gtk::make_managed<PatternRow>(puzzle, sideBySide);
    Gtk::Widget* note =
        notes.empty() ? nullptr
                      : Gtk::make_managed<PuzzleNoteCard>(notes, "", m.puzzleIntroNoteHeading());
    const bool unchecked = puzzle.extras().unchecked;
    if (!sideBySide) {
      sections->pack_start(*inset(pattern_, 20), false, false);
      if (unchecked) sections->pack_start(*inset(uncheckedLine(), 16), false, false);
      if (note) sections->pack_start(*inset(note, 16), false, false);
      sections->set_margin_bottom(16);
    } else {
      if (unchecked) sections->pack_start(*inset(uncheckedLine(), 20), false, false);
      if (note) sections->pack_start(*inset(note, unchecked ? 16 : 20), false, false);
      sections->pack_start(*inset(pattern_, 16), false, false);
      sections->set_margin_bottom(28);
    }

    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_name("puzzle-intro-start");
    button->get_style_context()->add_class("quillet-filled-button");
    button->get_style_context()->add_class("suggested-action");
    button->get_style_context()->add_class("quillet-intro-button");
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    content->set_halign(Gtk::ALIGN_CENTER);
    const std::string label = joining ? m.puzzleIntroJoin() : m.puzzleIntroStart();
    content->pack_start(
        *glyph(joining ? "group_add" : icons::playArrow, 26, themeColors().onPrimary), false,
        false);
    content->pack_start(*lookLabel(label, {18, 800, {}, 1.3}), false, false);
    button->add(*content);
    button->set_size_request(-1, sideBySide ? 48 : 56);
    button->set_margin_start(a);
    button->set_margin_end(a);
    button->set_margin_top(sideBySide ? 4 : 8);
    button->set_margin_bottom(sideBySide ? 16 : a);
    button->signal_clicked().connect([this] { close(); });
    button_ = button;
    get_accessible()->set_name(label);

    auto* band = Gtk::make_managed<PuzzleBand>(puzzle, std::move(dateLabel), std::move(feed), a,
                                               true, !sideBySide);
    if (!sideBySide) {
      // Room for the button as tall as its text makes it (taller than 56 with large text).
      int buttonMin = 0, buttonHeight = 0;
      button->get_preferred_height(buttonMin, buttonHeight);
      const int below = std::max(56, buttonHeight) + 8 + a;
      auto* scroller = Gtk::make_managed<FadingFitScroller>(std::max(120, maxCardHeight - below));
      auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
      column->pack_start(*band, false, false);
      column->pack_start(*sections, false, false);
      scroller->add(*column);
      card_->pack_start(*scroller, true, true);
      card_->pack_start(*button, false, false);
    } else {
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
      row->set_size_request(-1, std::min(maxCardHeight, 420));
      auto* left = Gtk::make_managed<GradientColumn>();
      left->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
      left->add(*band);
      left->set_size_request(cardWidth * 5 / 11, -1);
      row->pack_start(*left, false, false);
      auto* right = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
      auto* scroller = Gtk::make_managed<FadingScroller>();
      scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
      scroller->add(*sections);
      right->pack_start(*scroller, true, true);
      right->pack_start(*button, false, false);
      row->pack_start(*right, true, true);
      card_->pack_start(*row, true, true);
    }
    add(*card_);
    card_->show_all();

    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK);
    signal_map().connect([this] {
      // The button has the focus, so Enter or Space starts solving.
      set_focus(*button_);
      Glib::signal_idle().connect_once(sigc::track_obj([this] { set_focus(*button_); }, *this));
      start();
    });
  }

  sigc::signal<void()>& signal_closed() { return closed_; }
  PatternRow& pattern() { return *pattern_; }

  void close() {
    if (closing_) return;
    closing_ = true;
    hide();
    closed_.emit();
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    if (under_) {
      cr->set_source(under_, 0, 0);
      cr->paint();
    }
    cr->set_source_rgba(0, 0, 0, 0.55);
    cr->paint();
    return Gtk::Window::on_draw(cr);
  }

  bool on_button_release_event(GdkEventButton* event) override {
    // A click outside the card closes the intro; clicks on the card do nothing.
    Gtk::Allocation card = card_->get_allocation();
    const bool inside = event->x >= card.get_x() && event->x < card.get_x() + card.get_width() &&
                        event->y >= card.get_y() && event->y < card.get_y() + card.get_height();
    if (!inside && event->button == 1) close();
    return Gtk::Window::on_button_release_event(event);
  }

  bool on_key_press_event(GdkEventKey* event) override {
    if (event->keyval == GDK_KEY_Escape) {
      close();
      return true;
    }
    return Gtk::Window::on_key_press_event(event);
  }

  bool on_delete_event(GdkEventAny*) override {
    close();
    return true;
  }

 private:
  void start() {
    if (!animationsOn()) {
      pattern_->setProgress(1);
      card_->set_opacity(1);
      return;
    }
    card_->set_opacity(0);
    card_->setScale(0.96);
    add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
      const gint64 now = clock->get_frame_time();
      if (start_ < 0) start_ = now;
      const double ms = (now - start_) / 1000.0;
      // The card fades in and grows from 0.96 of its size about its centre.
      const double shown = std::clamp(ms / 240, 0.0, 1.0);
      card_->set_opacity(shown);
      card_->setScale(0.96 + 0.04 * easeOutCubic(shown));
      pattern_->setProgress(std::clamp(ms / 380, 0.0, 1.0));
      return ms < 380;
    });
  }

  Gtk::Window& parent_;
  Cairo::RefPtr<Cairo::Surface> under_;
  FilledBox* card_ = nullptr;
  PatternRow* pattern_ = nullptr;
  Gtk::Button* button_ = nullptr;
  sigc::signal<void()> closed_;
  bool closing_ = false;
  gint64 start_ = -1;
};

struct IntroClosed {
  IntroWindow* window;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) {
    window->signal_closed().connect([window = window, waiter] {
      Glib::signal_idle().connect_once([window] { delete window; });
      waiter.resume();
    });
    window->show();
  }
  void await_resume() const noexcept {}
};

}  // namespace

std::set<const Game*>& comingIntros() {
  static std::set<const Game*> coming;
  return coming;
}

bool puzzleIntroOpen(const Game& game) {
  return openIntros().contains(&game) || comingIntros().contains(&game);
}

void puzzleIntroComing(const Game& game, bool coming) {
  if (coming) {
    comingIntros().insert(&game);
  } else {
    comingIntros().erase(&game);
  }
}

bool puzzleIntroAtOpen(const Game& game, bool inParty) {
  if (inParty) return true;
  return game.filledCount() == 0 && game.elapsedSeconds() == 0;
}

Task<void> showPuzzleIntro(Watched<Gtk::Widget> context, PuzFile puzzle,
                           std::optional<std::string> dateLabel, std::optional<LibraryFeed> feed,
                           bool joining) {
  Gtk::Widget* widget = context.get();
  auto* parent = widget ? dynamic_cast<Gtk::Window*>(widget->get_toplevel()) : nullptr;
  if (!parent) co_return;
  auto* window = new IntroWindow(*parent, puzzle, std::move(dateLabel), std::move(feed), joining);
  co_await IntroClosed{window};
}

Task<void> runPuzzleIntro(Watched<Gtk::Widget> context, std::optional<std::string> dateLabel,
                          std::optional<LibraryFeed> feed, std::shared_ptr<Game> game,
                          std::shared_ptr<Settings> settings, std::shared_ptr<Session> party) {
  Gtk::Widget* widget = context.get();
  comingIntros().erase(game.get());
  if (puzzleIntroOpen(*game) || !widget || !widget->get_mapped()) co_return;
  openIntros().insert(game.get());
  game->stopTimer();
  const PuzFile puzzle = game->puz();
  // The host's TVs show the intro while it is open here.
  std::shared_ptr<HostSession> host = std::dynamic_pointer_cast<HostSession>(party);
  if (host) {
    HostSession::Intro intro;
    intro.date = dateLabel;
    if (feed) {
      intro.feed = feed->name;
      intro.lang = feed->language;
      intro.country = feed->country;
    }
    host->showIntroOnTv(true, intro);
  }
  const bool joining = party && party->guest();
  std::exception_ptr failure;
  try {
    co_await showPuzzleIntro(context, puzzle, std::move(dateLabel), std::move(feed), joining);
  } catch (...) {
    failure = std::current_exception();
  }
  openIntros().erase(game.get());
  if (host) host->showIntroOnTv(false);
  if (!puz::trimText(puzzle.notes()).empty()) {
    const std::string key = puzzle.key();
    auto& seen = settings->notesSeen;
    if (std::find(seen.begin(), seen.end(), key) == seen.end()) {
      seen.push_back(key);
      try {
        settings->save();
      } catch (...) {
        // The clock starts all the same; the caller hears of the failure below.
        if (!failure) failure = std::current_exception();
      }
    }
  }
  game->startTimer();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quillet
