/*
 * Draws a row of five stars and builds the dialog around it that asks for a rating. A click on a
 * star only reports a number: `choose` stores it, hands it back through `setValue`, and `refresh`
 * then gives each face its fill and target scale. Hovering takes the same path through `refresh`
 * but leaves the value alone, so it is a preview that ends when the pointer leaves. `ask` runs the
 * dialog as a coroutine, with one function deciding which responses may end it and another turning
 * the final response into a result.
 */
#include "stats/rate_dialog.hpp"

#include <gdkmm/cursor.h>
#include <gdkmm/general.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>

#include "kit/run_dialog.hpp"
#include "l10n/l10n.hpp"
#include "platform/text.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// Filled stars have this one colour in light and dark themes; the outline of an empty star follows
// the theme.
constexpr Argb kGold = 0xFFF5A524;

const Palette& palette() {
  return themeColors().dark ? Palette::dark() : Palette::light();
}

// Text of whitespace alone gives an empty string. Otherwise both searches find something: for "
// hi \n" the first is 2 and the last 3, so 3 - 2 + 1 = 2 characters are kept.
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\n\r\f\v") - first + 1);
}

Gtk::Label* centred(const std::string& text, const char* style) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  // With wrapping on, this keeps the label's natural width tiny, so a long text wraps in the width
  // the dialog gives it and does not widen the dialog.
  label->set_max_width_chars(1);
  label->get_style_context()->add_class(style);
  return label;
}

}  // namespace

// One star of the row: the star glyph in a square box that leaves room for it to grow,
// drawn at its current scale about the box's centre.
class StarRating::Face : public Gtk::DrawingArea {
 public:
  explicit Face(int size) : size_(size) {
    set_size_request(side(), side());
    set_halign(Gtk::ALIGN_CENTER);
    set_valign(Gtk::ALIGN_CENTER);
  }

  void look(bool filled) {
    if (filled == filled_) return;
    filled_ = filled;
    queue_draw();
  }

  // The test is against the target, not the current scale, so a `refresh` during a running
  // animation does not restart it. A new target in mid-run starts from the scale reached so far,
  // without a jump, and reuses the tick callback already there.
  void scaleTo(double target) {
    if (target == to_) return;
    to_ = target;
    if (!get_mapped() || !animationsOn()) {
      stop();
      scale_ = target;
      queue_draw();
      return;
    }
    from_ = scale_;
    // A negative start makes the first `step` take its own frame's time as zero, so the wait for
    // that frame is not counted.
    start_ = -1;
    if (!tick_) tick_ = add_tick_callback(sigc::mem_fun(*this, &Face::step));
  }

  double scale() const { return scale_; }
  double target() const { return to_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // Drawn from the glyph at its largest size, so that it stays sharp while it grows.
    auto pixbuf = glyphPixbuf(filled_ ? "star-fill" : "star", side(),
                              filled_ ? rgba(kGold) : themeColors().outlineVariant);
    if (!pixbuf) return true;
    // The glyph is already at its largest size, so a scale of 1 draws it at 1 / 1.18, about 0.85,
    // and a scale of 1.18 draws it unscaled.
    const double k = scale_ / hoverScale;
    cr->translate(get_allocated_width() / 2.0, get_allocated_height() / 2.0);
    cr->scale(k, k);
    Gdk::Cairo::set_source_pixbuf(cr, pixbuf, -pixbuf->get_width() / 2.0,
                                  -pixbuf->get_height() / 2.0);
    cr->paint();
    return true;
  }

  void on_unmap() override {
    stop();
    // A face unmapped in mid-run must land on its target here: a later `scaleTo` with the same
    // target returns at once and would leave it half grown.
    scale_ = to_;
    Gtk::DrawingArea::on_unmap();
  }

 private:
  // Rounded up so that the grown star is not cut off: size 44 gives 51.92, so 52 pixels, and size
  // 36 gives 42.48, so 43.
  int side() const { return static_cast<int>(std::ceil(size_ * hoverScale)); }

  bool step(const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const gint64 now = clock->get_frame_time();
    if (start_ < 0) start_ = now;
    // Frame times are in microseconds, so 120 ms is 120000. The curve is fast at first and slows
    // down: halfway, `eased` is 0.75, and growth from 1 to 1.18 has reached 1.135.
    const double t = std::clamp((now - start_) / (scaleMs * 1000.0), 0.0, 1.0);
    const double eased = 1 - (1 - t) * (1 - t);
    scale_ = t < 1 ? from_ + (to_ - from_) * eased : to_;
    queue_draw();
    if (t < 1) return true;
    // Returning false removes the callback, so its id is cleared first; otherwise `stop` would
    // remove it a second time and `scaleTo` would not add a new one.
    tick_ = 0;
    return false;
  }

  void stop() {
    if (tick_) remove_tick_callback(tick_);
    tick_ = 0;
  }

  int size_;
  bool filled_ = false;
  double scale_ = 1, from_ = 1, to_ = 1;
  gint64 start_ = -1;
  guint tick_ = 0;
};

StarRating::StarRating(int value, std::function<void(int)> onChanged, int size)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0),
      value_(value),
      onChanged_(std::move(onChanged)),
      size_(size) {
  set_halign(Gtk::ALIGN_CENTER);
  const int margin = static_cast<int>(0.06 * size + 0.5);
  for (int n = 1; n <= 5; ++n) {
    auto* star = Gtk::make_managed<Gtk::Button>();
    star->set_relief(Gtk::RELIEF_NONE);
    star->get_style_context()->add_class("quillet-star");
    star->set_name("star-" + std::to_string(n));
    star->set_focus_on_click(false);
    // The margins are inside the button: a tap on them counts for the star.
    auto* face = Gtk::make_managed<Face>(size);
    face->set_margin_start(margin);
    face->set_margin_end(margin);
    star->add(*face);
    star->signal_clicked().connect([this, n] {
      // Clicking the star that equals the current value reports 0, which clears the rating.
      if (onChanged_) onChanged_(n == value_ ? 0 : n);
    });
    star->signal_enter_notify_event().connect([this, n](GdkEventCrossing*) {
      hover(n);
      return false;
    });
    star->signal_leave_notify_event().connect([this](GdkEventCrossing*) {
      hover(std::nullopt);
      return false;
    });
    // The button has no event window before it is realized, so the cursor can't be set earlier.
    star->signal_realize().connect([star] {
      if (Glib::RefPtr<Gdk::Window> input = star->get_event_window()) {
        input->set_cursor(Gdk::Cursor::create(star->get_display(), "pointer"));
      }
    });
    stars_[static_cast<std::size_t>(n - 1)] = star;
    faces_[static_cast<std::size_t>(n - 1)] = face;
    pack_start(*star, false, false);
  }
  // Must come after the loop, since `refresh` dereferences all five faces.
  refresh();
  signal_theme_changed().connect(sigc::mem_fun(*this, &StarRating::refresh));
}

void StarRating::setValue(int value) {
  value_ = value;
  refresh();
}

void StarRating::hover(std::optional<int> n) {
  hover_ = n;
  refresh();
}

// An n outside 1 to 5 throws from `at`; 0 wraps to a huge index and throws too.
double StarRating::scaleOf(int n) const {
  return faces_.at(static_cast<std::size_t>(n - 1))->scale();
}

double StarRating::targetScaleOf(int n) const {
  return faces_.at(static_cast<std::size_t>(n - 1))->target();
}

// With a value of 4 and the pointer on star 2, stars 1 and 2 are filled and only star 2 grows;
// when the pointer leaves, four are filled again.
void StarRating::refresh() {
  const int count = shown();
  for (int n = 1; n <= 5; ++n) {
    Face& face = *faces_[static_cast<std::size_t>(n - 1)];
    face.look(n <= count);
    face.scaleTo(hover_ == n ? hoverScale : 1.0);
    // `look` and `scaleTo` do nothing when their state is unchanged, but after a theme change the
    // colours still need a redraw.
    face.queue_draw();
  }
}

std::string RateDialog::wordFor(int stars, const AppLocalizations& m) {
  switch (stars) {
    case 1:
      return m.libraryRateOne();
    case 2:
      return m.libraryRateTwo();
    case 3:
      return m.libraryRateThree();
    case 4:
      return m.libraryRateFour();
    case 5:
      return m.libraryRateFive();
    default:
      return m.libraryRateNone();
  }
}

// The base takes its title before `options` is moved from; after that only `options_` may be read.
// `value_` is clamped from `options_`, which therefore has to stay declared before it.
RateDialog::RateDialog(Gtk::Window& parent, Options options)
    : KitDialog(parent, {{}, options.title, 460}),
      options_(std::move(options)),
      value_(std::clamp(options_.stars, 0, 5)) {
  const AppLocalizations& m = L10n::current();
  set_name("rate-dialog");
  auto* icon = glyph("celebration", 40, rgba(palette().success));
  icon->set_margin_bottom(16);
  get_content_area()->pack_start(*icon, false, false);
  get_content_area()->reorder_child(*icon, 0);
  icon->show();

  Gtk::Box& box = content();
  box.set_spacing(16);
  auto* message = centred(options_.message, "quillet-rate-message");
  message->set_name("rate-message");
  box.pack_start(*message, false, false);
  if (options_.badge) {
    options_.badge->set_halign(Gtk::ALIGN_CENTER);
    box.pack_start(*options_.badge, false, false);
  }
  if (options_.constructorNote && !trimmed(*options_.constructorNote).empty()) {
    auto* note = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    note->set_name("constructor-message");
    note->get_style_context()->add_class("quillet-constructor-note");
    auto* heading = Gtk::make_managed<Gtk::Label>(m.libraryRateFromConstructor());
    heading->set_xalign(0);
    heading->get_style_context()->add_class("quillet-constructor-heading");
    auto* text = Gtk::make_managed<Gtk::Label>(trimmed(*options_.constructorNote));
    text->set_xalign(0);
    text->set_line_wrap(true);
    text->set_max_width_chars(1);
    text->set_selectable(true);
    note->pack_start(*heading, false, false);
    note->pack_start(*text, false, false);
    box.pack_start(*note, false, false);
  }
  // Five faces with their margins take 5 × (52 + 6) = 290 pixels at size 44 and 5 × (43 + 4) = 235
  // at size 36, before the buttons' own padding.
  rating_ = Gtk::make_managed<StarRating>(
      value_, [this](int stars) { choose(stars); }, contentWidth() < 330 ? 36 : 44);
  box.pack_start(*rating_, false, false);
  // The word in two places of a stack: a new one cross-fades over the old one (at once
  // when the desktop asks for no animations, which the stack follows).
  words_ = Gtk::make_managed<Gtk::Stack>();
  words_->set_name("rate-word");
  words_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  words_->set_transition_duration(wordFadeMs);
  wordText_ = wordFor(value_, m);
  for (std::size_t i = 0; i < word_.size(); ++i) {
    word_[i] = centred(i == 0 ? wordText_ : std::string(), "quillet-rate-word");
    word_[i]->set_name("rate-word-" + std::to_string(i));
    words_->add(*word_[i]);
  }
  box.pack_start(*words_, false, false);
  if (options_.onSeeStats) {
    auto* stats = Gtk::make_managed<Gtk::Button>();
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->pack_start(*glyph("monitoring", 18, themeColors().primary), false, false);
    row->pack_start(*Gtk::make_managed<Gtk::Label>(m.statsSeeYours()), false, false);
    stats->add(*row);
    stats->set_name("finish-see-stats");
    stats->set_halign(Gtk::ALIGN_CENTER);
    stats->get_style_context()->add_class("quillet-text-button");
    stats->signal_clicked().connect([this] { response(seeStatsResponse); });
    box.pack_start(*stats, false, false);
  }
  box.show_all();
  // Comes after `show_all` because a stack switches only to a child that is itself visible. Index
  // 0 matches the initial `wordShown_`.
  words_->set_visible_child(*word_[0]);

  if (options_.cancelable) addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  if (options_.onShare) {
    Gtk::Button& share = addAction(m.libraryRateShare(), shareResponse, false);
    share.set_image(*glyph("share", 18, themeColors().primary));
    share.set_always_show_image(true);
    share.set_name("finish-share");
  }
  addAction(options_.confirmLabel.value_or(m.homeMarkDone()), Gtk::RESPONSE_OK, true)
      .set_name("rate-done");
  set_default_response(Gtk::RESPONSE_OK);
  if (!options_.dismissible) {
    set_deletable(false);
    // Connected ahead of the default handler; returning true ends the handling of the close
    // request there, so it produces no response.
    signal_delete_event().connect([](GdkEventAny*) { return true; }, false);
  }
}

// The two labels take turns: the new word goes into the hidden one, so the old word keeps its text
// while it fades out. An unchanged word returns early and starts no fade.
void RateDialog::choose(int stars) {
  value_ = std::clamp(stars, 0, 5);
  rating_->setValue(value_);
  std::string word = wordFor(value_, L10n::current());
  if (word == wordText_) return;
  wordText_ = std::move(word);
  wordShown_ = 1 - wordShown_;
  Gtk::Label& next = *word_[static_cast<std::size_t>(wordShown_)];
  next.set_text(wordText_);
  words_->set_visible_child(next);
}

Task<std::optional<int>> RateDialog::ask(Watched<Gtk::Window> parent, Options options) {
  Gtk::Window* window = parent.get();
  if (!window) co_return std::nullopt;
  auto dialog = std::make_unique<RateDialog>(*window, std::move(options));
  // The raw pointer stays valid when the `unique_ptr` is moved into `runDialog`, as the dialog
  // itself does not move. Sharing runs its action and refuses the response, so the player can
  // still rate afterwards.
  RateDialog* shown = dialog.get();
  auto accept = [shown](int response) {
    if (response == shareResponse) {
      if (shown->options_.onShare) shown->options_.onShare();
      return false;
    }
    // A dialog that may not be dismissed ends only through its buttons.
    return response == Gtk::RESPONSE_OK || response == seeStatsResponse ||
           response == Gtk::RESPONSE_CANCEL || shown->options_.dismissible;
  };
  // Confirming without a star gives 0, which differs from the empty result of cancelling or
  // closing.
  auto read = [](RateDialog& d, int response) {
    std::optional<int> stars;
    if (response == Gtk::RESPONSE_OK || response == seeStatsResponse) stars = d.value();
    if (response == seeStatsResponse && d.options_.onSeeStats) d.options_.onSeeStats();
    return stars;
  };
  Task<std::optional<int>> rated = runDialog(std::move(dialog), read, accept);
  auto stars = co_await rated;
  co_return stars;
}

}  // namespace quillet
