/*
 * Builds and runs the modal dialog that tells about one puzzle, plus the band, linked text, note
 * card and chip widgets it or other screens can use. showPuzzleInfo() makes the dialog, whose
 * build() stacks its sections in one scrolled column. After that the parts refresh on their own:
 * the tiles follow the game's signals, the details rebuild when Advanced is toggled, and a new
 * language rebuilds the whole column. These rebuilds run from idle callbacks, after the signal
 * that asked for them. The widgets hold the game by reference, so it must outlive the dialog.
 */
#include "game/dialogs/puzzle_info.hpp"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dialog.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>

#include <pango/pango.h>

#include <cmath>
#include <map>
#include <memory>

#include "about/shell_pages.hpp"
#include "game/dialogs/dialog_parts.hpp"
#include "game/dialogs/puzzle_facts.hpp"
#include "game/model/assists.hpp"
#include "game/model/game.hpp"
#include "game/solver/time_format.hpp"
#include "kit/run_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "sources/catalog/feed_languages.hpp"
#include "sources/views/feed_badge.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

constexpr Argb kWhite = 0xFFFFFFFF;

// Looked up again at each call instead of being kept, so a widget built after a theme change gets
// the colours of the theme then in force.
const Palette& palette() {
  return themeColors().dark ? Palette::dark() : Palette::light();
}

// Starts fast and settles slowly: half-way through the time, t = 0.5 gives 1 - 0.125 = 0.875. The
// clamp is part of the contract, since Ring passes values above 1 on its last frame and Entrance
// passes negative ones for sections whose delay has not run out.
double easeOutCubic(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return 1 - std::pow(1 - t, 3);
}

// The Advanced header's arrow: half a turn while the section is open. It turns over
// 200 ms from where it stood before the dialog was laid out again.
class TurningArrow : public Gtk::DrawingArea {
 public:
  // turn_ starts at the end position, so with animations off, or nothing to turn, the arrow is
  // drawn right without any tick. Otherwise it goes back to from_ and the tick callback carries it
  // over.
  TurningArrow(Glib::RefPtr<Gdk::Pixbuf> arrow, bool wasOpen, bool open)
      : arrow_(std::move(arrow)), from_(wasOpen ? 1 : 0), to_(open ? 1 : 0), turn_(to_) {
    set_name("info-advanced-arrow");
    set_size_request(24, 24);
    set_valign(Gtk::ALIGN_CENTER);
    if (from_ == to_ || !animationsOn()) return;
    turn_ = from_;
    add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
      const gint64 now = clock->get_frame_time();
      // Frame times are in microseconds. The clock starts at the first frame the arrow gets, not
      // at construction, so time spent on layout does not eat into the turn. 100 ms later p is
      // 0.5, the eased value 0.875, and an opening arrow stands at 157.5 degrees.
      if (start_ < 0) start_ = now;
      const double p = std::clamp((now - start_) / 200000.0, 0.0, 1.0);
      turn_ = from_ + (to_ - from_) * easeOutCubic(p);
      queue_draw();
      // Returning false removes the callback. It happens on the frame that has just drawn p = 1,
      // so the arrow ends exactly at to_.
      return p < 1;
    });
  }
  // 0 pointing down, 1 turned half-way round.
  double turn() const { return turn_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    if (!arrow_) return true;
    const double w = get_allocated_width(), h = get_allocated_height();
    // The origin goes to the middle of the widget before the rotation, and the picture is then
    // drawn half its size up and left of it, so the arrow turns about its own centre.
    cr->translate(w / 2, h / 2);
    cr->rotate(turn_ * M_PI);
    const int scale = std::max(1, get_scale_factor());
    // Makes one pixel of the pixbuf one pixel of the screen. At a scale factor of 2 the context is
    // halved, so the offsets below are in pixbuf pixels and not in widget units.
    cr->scale(1.0 / scale, 1.0 / scale);
    Gdk::Cairo::set_source_pixbuf(cr, arrow_, -arrow_->get_width() / 2.0,
                                  -arrow_->get_height() / 2.0);
    cr->paint();
    return true;
  }

 private:
  Glib::RefPtr<Gdk::Pixbuf> arrow_;
  // The order of declaration matters: turn_ is initialised from to_, which therefore has to come
  // before it.
  double from_, to_, turn_;
  gint64 start_ = -1;
};

// A pill of the band; `trailing` (managed, may be null) follows the text 8 px after it.
Gtk::Widget* pill(std::string_view icon, const std::string& text, bool highlight,
                  const std::optional<std::string>& spoken, const std::string& key,
                  Gtk::Widget* trailing = nullptr) {
  const Argb ink = highlight ? 0xFF1E1B2E : kWhite;
  auto* box = Gtk::make_managed<FilledBox>(Gtk::ORIENTATION_HORIZONTAL, 4,
                                           highlight ? 0xFFFBBF24 : kWhite, 20);
  // The box was made with the same white as the text and icon, so a plain pill needs this second
  // fill at 0.18; without it white text would stand on white. A highlighted pill keeps its solid
  // fill and dark ink.
  if (!highlight) box->setFill(kWhite, 0.18);
  box->set_name(key);
  box->set_halign(Gtk::ALIGN_START);
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  inner->set_margin_start(10);
  inner->set_margin_end(10);
  inner->set_margin_top(5);
  inner->set_margin_bottom(5);
  inner->pack_start(*glyph(icon, 16, toRgba(ink)), false, false);
  auto* label = lookLabel(text, {12.5, 700, ink, 1.2, 1.2});
  // The text gives way first: a long name is cut with an ellipsis while the icon and the trailing
  // widget keep their room.
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  inner->pack_start(*label, false, false);
  if (trailing) {
    trailing->set_margin_start(4);
    inner->pack_start(*trailing, false, false);
  }
  box->pack_start(*inner, true, true);
  // Replaces what a screen reader says for the pill, for texts such as a short language code.
  // Without a spoken form the accessible name is left as it is.
  if (spoken) box->get_accessible()->set_name(*spoken);
  return box;
}

// The progress ring of the first tile; moves to a new value over 400 ms.
class Ring : public Gtk::DrawingArea {
 public:
  Ring(double value, Argb color) : shown_(value), target_(value), color_(color) {
    set_name("info-ring");
    set_size_request(36, 36);
  }
  // Aims the ring at a new value, starting from what is on screen at this moment, so a change
  // during a running move bends it without a jump. An unchanged target returns early and does not
  // restart the move. From 0.25 to 0.75, after 200 ms, t is 0.5 and the ring shows 0.25 + 0.5 ×
  // 0.875 = 0.6875.
  void setValue(double value) {
    value = std::clamp(value, 0.0, 1.0);
    if (value == target_) return;
    from_ = shown_;
    target_ = value;
    if (!animationsOn()) {
      shown_ = target_;
      queue_draw();
      return;
    }
    // Makes the next frame the new start of the 400 ms. A callback that is already running picks
    // this up, which is why a second one is added only when ticking_ is false; two would both
    // drive the same fields.
    start_ = -1;
    if (!ticking_) {
      ticking_ = true;
      add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        const gint64 now = clock->get_frame_time();
        if (start_ < 0) start_ = now;
        const double t = (now - start_) / 400000.0;
        shown_ = from_ + (target_ - from_) * easeOutCubic(t);
        queue_draw();
        if (t >= 1) {
          // Lands on the target itself, free of rounding, and clears ticking_ so that the next
          // setValue() adds a callback again.
          shown_ = target_;
          ticking_ = false;
          return false;
        }
        return true;
      });
    }
  }
  double shown() const { return shown_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width(), h = get_allocated_height();
    paintProgressRing(cr->cobj(), w, h, shown_, color_);
    if (auto pencil = glyphPixbuf("edit", 16, toRgba(color_))) {
      Gdk::Cairo::set_source_pixbuf(cr, pencil, (w - 16) / 2, (h - 16) / 2);
      cr->paint();
    }
    return true;
  }

 private:
  double shown_, target_, from_ = 0;
  Argb color_;
  gint64 start_ = -1;
  bool ticking_ = false;
};

// What tile() needs for one tile. Tiles::build() fills it by position, so moving or inserting a
// field means changing each of those lists. With customLeading set, leading must not be null,
// since tile() uses it directly; otherwise leading is ignored and a disc is made from icon and
// color.
struct TileSpec {
  std::string key;
  Argb color;
  Gtk::Widget* leading;  // managed; shown unchanged when custom
  bool customLeading = false;
  std::string icon;
  std::string value;
  std::string label;
  std::optional<std::string> detail;
  std::optional<std::string> spoken;
};

// Makes one tile, either standing (disc above the texts) or `lying` (disc beside them). The
// background is the tile's colour blended into the card colour, with a larger share in the dark
// theme.
Gtk::Widget* tile(const TileSpec& spec, bool lying) {
  const Palette& p = palette();
  const double share = themeColors().dark ? 0.16 : 0.10;
  auto* box =
      Gtk::make_managed<FilledBox>(lying ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL,
                                   lying ? 12 : 8, blend(spec.color, share, p.card), 16);
  box->set_name(spec.key);
  Gtk::Widget* leading = spec.customLeading
                             ? spec.leading
                             : Gtk::make_managed<Disc>(36, spec.color, spec.icon, 20, p.card);
  leading->set_halign(Gtk::ALIGN_START);
  leading->set_valign(lying ? Gtk::ALIGN_CENTER : Gtk::ALIGN_START);
  leading->set_margin_start(12);
  leading->set_margin_top(12);
  if (lying) leading->set_margin_bottom(12);
  box->pack_start(*leading, false, false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  // A lying tile needs no start margin here because the box's spacing of 12 already parts the disc
  // from the texts. In the same way a standing tile gets no top margin below, its spacing of 8
  // doing that work.
  texts->set_margin_start(lying ? 0 : 12);
  texts->set_margin_end(12);
  texts->set_margin_bottom(12);
  if (lying) texts->set_margin_top(12);
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* value = Gtk::make_managed<OneLine>(spec.value, Gtk::ALIGN_START);
  value->set_name(spec.key + "-value");
  value->get_style_context()->add_class("quillet-tile-value");
  texts->pack_start(*value, false, false);
  auto* label = lookLabel(spec.label, {13, 700, argbOf(themeColors().onSurfaceVariant), {}, 1.3});
  label->set_line_wrap(true);
  // Keeps the label's natural width small, so a long text wraps in the room the tile has instead
  // of widening it. The longest word still sets a minimum width, which is what Tiles::build()
  // measures to decide on one tile a row.
  label->set_max_width_chars(1);
  texts->pack_start(*label, false, false);
  if (spec.detail) {
    auto* detail = Gtk::make_managed<Gtk::Label>(*spec.detail);
    detail->set_xalign(0);
    detail->set_line_wrap(true);
    detail->set_max_width_chars(1);
    TextStyles::caption(*detail);
    texts->pack_start(*detail, false, false);
  }
  box->pack_start(*texts, true, true);
  if (spec.spoken) box->get_accessible()->set_name(*spec.spoken);
  return box;
}

// The live tiles: progress, time, size, clues and, in a party, players.
class Tiles : public Gtk::Box {
 public:
  // `width`: the width the tiles have in the dialog.
  Tiles(Game& game, int players, int width)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), game_(game), players_(players), width_(width) {
    set_name("info-tiles");
    // Both signals go through schedule(), so a move that also comes with a clock tick costs one
    // rebuild. Nothing is built here: the first allocation brings the column count that the rows
    // depend on.
    connections_.push_back(game_.signal_changed().connect([this] { schedule(); }));
    connections_.push_back(game_.ticks().signal_changed().connect([this] { schedule(); }));
  }
  // The slots hold a bare pointer to this object and the game lives longer than the dialog, so
  // both the signal connections and a waiting idle build have to be cut here.
  ~Tiles() override {
    for (auto& c : connections_) c.disconnect();
    pending_.disconnect();
  }
  Ring* ring() { return ring_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override {
    Gtk::Box::on_size_allocate(allocation);
    // columns_ starts at 0, so the first allocation that gives a real count schedules the first
    // build; later ones do so only when the count changes. Building is put off to idle because
    // adding and removing children during an allocation would upset the layout being made.
    const int columns =
        narrow_ ? 1 : infoTileColumns(allocation.get_width(), textScaleFactor(platformTextScale()));
    if (columns != columns_) {
      columns_ = columns;
      schedule();
    }
  }

 private:
  void schedule() {
    // Merges requests: while an idle build is waiting, further calls add nothing. The waiting
    // build reads the game when it runs, so it sees the later changes too.
    if (pending_.connected()) return;
    pending_ = Glib::signal_idle().connect([this] {
      build();
      return false;
    });
  }

  void build() {
    const AppLocalizations& m = L10n::current();
    const Palette& p = palette();
    // Rounds to the nearest whole percent, so a progress of 0.374 is shown as 37.
    const int percent = static_cast<int>(std::lround(game_.progress() * 100));
    const std::string time = formatTime(game_.elapsedSeconds());
    const int across = static_cast<int>(game_.acrossWords().size());
    const int down = static_cast<int>(game_.downWords().size());
    const bool solved = game_.solved();
    const PuzFile& puzzle = game_.puz();

    // Must be read before the children are deleted, as the ring is one of them. The new ring
    // starts from what the old one was showing, so its movement goes on across rebuilds; on the
    // first build it starts at the current progress and stands still.
    const double previous = ring_ ? ring_->shown() : game_.progress();
    // get_children() returns a vector of its own, so deleting the widgets does not disturb the
    // loop. ring_ pointed at one of them and is cleared right after.
    for (auto* child : get_children()) delete child;
    ring_ = nullptr;

    std::vector<TileSpec> specs;
    Gtk::Widget* leading;
    if (solved) {
      // A solved puzzle has a check mark in place of the ring. ring_ then stays null, so ring()
      // can return null and the next build falls back to the game's progress.
      leading = Gtk::make_managed<Disc>(36, p.accents[2], "check", 22, p.card);
    } else {
      ring_ = Gtk::make_managed<Ring>(previous, p.accents[2]);
      ring_->setValue(game_.progress());
      leading = ring_;
    }
    specs.push_back({"info-tile-progress", p.accents[2], leading, true, "",
                     percentText(percent, L10n::currentLocale().toString()),
                     solved ? m.solverSolved() : m.puzzleInfoProgress(), std::nullopt,
                     solved ? m.puzzleInfoProgressValueSolved(percent, time)
                            : m.puzzleInfoProgressValue(percent, time)});
    specs.push_back({"info-tile-time", p.accents[3], nullptr, false, "timer", time,
                     m.puzzleInfoTime(), std::nullopt, std::nullopt});
    specs.push_back({"info-tile-size", p.accents[0], nullptr, false, "grid_on",
                     std::to_string(puzzle.width()) + "×" + std::to_string(puzzle.height()),
                     m.puzzleInfoSize(), std::nullopt,
                     m.puzzleInfoSizeValue(puzzle.width(), puzzle.height(), across, down)});
    // The value is the total and the detail gives the split: 38 across and 40 down show as 78 with
    // both numbers below.
    specs.push_back({"info-tile-clues", p.accents[1], nullptr, false, "format_list_numbered",
                     std::to_string(across + down), m.puzzleInfoClues(),
                     m.puzzleInfoCluesSplit(across, down), std::nullopt});
    if (players_ > 1) {
      specs.push_back({"info-tile-players", p.accents[4], nullptr, false, "groups",
                       std::to_string(players_), m.solverPlayersTooltip(), std::nullopt,
                       std::nullopt});
    }
    const int n = static_cast<int>(specs.size());
    // A game signal can bring a build before the first allocation, when the column count is still
    // 0; two columns stand in until it is known.
    const int columns = columns_ > 0 ? columns_ : 2;
    for (const TileRow& row : infoTileRows(n, columns)) {
      auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
      // Standing tiles in a row share its width equally. In a lying row the widths follow the
      // contents.
      line->set_homogeneous(!row.lying);
      for (int i = row.first; i < row.first + row.count; ++i) {
        line->pack_start(*tile(specs[static_cast<std::size_t>(i)], row.lying), true, true);
      }
      pack_start(*line, false, false);
    }
    show_all();
    // Tiles whose texts do not fit side by side (long words, large text) go one a row.
    int minimum = 0, natural = 0;
    // Measured after show_all(), because hidden children do not count towards a box's preferred
    // width.
    get_preferred_width(minimum, natural);
    if (columns > 1 && minimum > width_) {
      // narrow_ is never cleared: on_size_allocate() would otherwise ask for two columns again and
      // the layout would swing between the two. The nested build() cannot repeat, since it runs
      // with columns_ at 1 and fails the test above.
      narrow_ = true;
      columns_ = 1;
      build();
    }
  }

  Game& game_;
  int players_;
  int width_;
  bool narrow_ = false;
  int columns_ = 0;
  Ring* ring_ = nullptr;
  std::vector<sigc::connection> connections_;
  sigc::connection pending_;
};

Gtk::Widget* copyrightRow(const std::string& copyright, bool key) {
  const auto& c = themeColors();
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = glyph("copyright", 16, c.onSurfaceVariant);
  icon->set_valign(Gtk::ALIGN_START);
  icon->set_margin_top(1);
  // The icon stands for the word, so it carries the spoken name that tells what the text beside it
  // is.
  icon->get_accessible()->set_name(L10n::current().puzzleInfoCopyright());
  row->pack_start(*icon, false, false);
  auto* text = Gtk::make_managed<Gtk::Label>(copyright);
  text->set_name("info-copyright");
  text->set_xalign(0);
  text->set_selectable(true);
  text->set_line_wrap(true);
  text->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  text->set_max_width_chars(1);
  if (key) {
    TextStyles::caption(*text);
  } else {
    TextStyles::secondary(*text);
  }
  row->pack_start(*text, true, true);
  return row;
}

// Makes an icon-and-text button in the tonal style; the caller connects the click. `compact`
// changes the icon size alone, 18 instead of 20.
Gtk::Button* actionButton(std::string_view icon, const std::string& label, bool compact,
                          const std::string& key) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(key);
  button->get_style_context()->add_class("quillet-tonal-button");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  content->pack_start(*glyph(icon, compact ? 18 : 20, themeColors().onPrimaryContainer), false,
                      false);
  content->pack_start(*Gtk::make_managed<ButtonLabel>(label), true, true);
  button->add(*content);
  button->set_halign(Gtk::ALIGN_START);
  return button;
}

// Tells that the puzzle came without answers. With an empty onAdd the card just explains;
// otherwise it also offers a button. The dialog is captured by reference, which holds because the
// button lives inside it.
Gtk::Widget* answersCard(std::function<void()> onAdd, Gtk::Dialog& dialog) {
  const Palette& p = palette();
  const double share = themeColors().dark ? 0.14 : 0.10;
  auto* card = Gtk::make_managed<FilledBox>(Gtk::ORIENTATION_HORIZONTAL, 12,
                                            blend(p.accents[3], share, p.card), 16);
  card->set_name("info-answers");
  auto* disc = Gtk::make_managed<Disc>(36, p.accents[3], "rule", 20, p.card);
  disc->set_valign(Gtk::ALIGN_START);
  disc->set_margin_start(14);
  disc->set_margin_top(14);
  card->pack_start(*disc, false, false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  column->set_margin_top(14);
  column->set_margin_bottom(14);
  column->set_margin_end(14);
  const AppLocalizations& m = L10n::current();
  column->pack_start(*lookLabel(m.puzzleInfoAnswers(), {16, 700}), false, false);
  auto* missing = Gtk::make_managed<Gtk::Label>(m.puzzleInfoAnswersMissing());
  missing->set_xalign(0);
  missing->set_line_wrap(true);
  missing->set_max_width_chars(1);
  TextStyles::secondary(*missing);
  column->pack_start(*missing, false, false);
  if (onAdd) {
    auto* add = actionButton("note_add", m.solverAddAnswersPdf(), false, "info-add-answers");
    add->set_margin_top(12);
    add->signal_clicked().connect([&dialog, onAdd] {
      // The dialog closes first; the add runs over the solver.
      dialog.response(Gtk::RESPONSE_CLOSE);
      // The idle call owns a copy of onAdd and is not tied to a widget, so it still runs once this
      // card has gone with the dialog.
      Glib::signal_idle().connect_once(onAdd);
    });
    column->pack_start(*add, false, false);
  }
  card->pack_start(*column, true, true);
  return card;
}

// The hint count, the no-checking notice, saving a copy and the Advanced section.
class Details : public Gtk::Box {
 public:
  // `width`: the width the details have in the dialog.
  Details(Game& game, const PuzzleInfoOptions& options,
          std::function<void(const std::string&)> onLanguage, int width)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
        game_(game),
        options_(options),
        onLanguage_(std::move(onLanguage)),
        width_(width) {
    set_name("info-details");
    build();
  }

  // Replaces all the content with a fresh set from the game, the options and the shared open
  // state. It deletes the header button too, so it must not be called straight from that button's
  // click.
  void build() {
    for (auto* child : get_children()) delete child;
    // The row was deleted with the old children; a stale pointer would be read by
    // fitLanguageRow(). It stays null when the language is shown without a menu.
    languageRow_ = nullptr;
    const AppLocalizations& m = L10n::current();
    if (options_.showHintCount) {
      auto line = assists::hintLine(game_.revealedCount(), game_.whiteCount(), m);
      auto* hints =
          Gtk::make_managed<DetailRow>(m.puzzleInfoHints(), line ? *line : m.puzzleInfoHintsNone());
      hints->set_name("info-hints");
      pack_start(*hints, false, false);
    }
    if (options_.noAssists) {
      auto* none = Gtk::make_managed<Gtk::Label>(m.puzzleInfoNoAssists());
      none->set_name("info-no-assists");
      none->set_xalign(0);
      none->set_line_wrap(true);
      none->set_max_width_chars(1);
      none->set_margin_bottom(8);
      TextStyles::secondary(*none);
      pack_start(*none, false, false);
    }
    if (options_.onSaveCopy) {
      auto* save = actionButton("download", m.saveCopyLabel(), true, "info-save-copy");
      save->set_margin_bottom(8);
      auto onSave = options_.onSaveCopy;
      save->signal_clicked().connect([save, onSave] { onSave(*save); });
      pack_start(*save, false, false);
    }

    auto* advanced = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    auto* header = Gtk::make_managed<Gtk::Button>();
    header->set_name("info-advanced");
    header->set_relief(Gtk::RELIEF_NONE);
    header->set_size_request(-1, 44);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    const auto& c = themeColors();
    line->pack_start(*glyph("tune", 18, c.onSurfaceVariant), false, false);
    line->pack_start(*lookLabel(m.puzzleInfoAdvanced(), {14, 700}), true, true);
    const bool open = puzzleInfoAdvancedOpen();
    line->pack_start(
        *Gtk::make_managed<TurningArrow>(glyphPixbuf("keyboard_arrow_down", 24, c.onSurfaceVariant),
                                         wasOpen_, open),
        false, false);
    header->add(*line);
    header->get_accessible()->set_role(Atk::ROLE_PUSH_BUTTON);
    header->get_accessible()->set_description(open ? "expanded" : "collapsed");
    header->signal_clicked().connect(sigc::track_obj(
        [this] {
          puzzleInfoAdvancedOpen() = !puzzleInfoAdvancedOpen();
          // Waiting for idle lets the click finish before build() deletes the button that sent it.
          // track_obj drops the call if these details are destroyed first, for instance by the
          // dialog rebuilding its column.
          Glib::signal_idle().connect_once(sigc::track_obj([this] { build(); }, *this));
        },
        *this));
    advanced->pack_start(*header, false, false);

    auto* revealer = Gtk::make_managed<Gtk::Revealer>();
    revealer->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
    revealer->set_transition_duration(animationsOn() ? 200 : 0);
    revealer->set_reveal_child(false);
    auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    body->set_name("info-advanced-body");
    body->set_margin_start(12);
    body->set_margin_end(12);
    body->set_margin_bottom(8);
    // The row's room is the details' width less the body's side margins: with 480 for the details,
    // 480 - 12 - 12 = 456.
    body->pack_start(*languageRow(width_ - body->get_margin_start() - body->get_margin_end()),
                     false, false);
    if (options_.filePath) {
      body->pack_start(*Gtk::make_managed<DetailRow>(m.puzzleInfoFile(), *options_.filePath), false,
                       false);
    }
    if (options_.pageUrl) {
      body->pack_start(*Gtk::make_managed<DetailRow>(m.puzzleInfoFrom(), *options_.pageUrl), false,
                       false);
    }
    revealer->add(*body);
    advanced->pack_start(*revealer, false, false);
    auto* card = Gtk::make_managed<OutlinedCard>(*advanced);
    pack_start(*card, false, false);
    show_all();
    // Opened or closed now: the body grows or shrinks once it is on screen; else it stands
    // as it was at once.
    const bool turning = open != wasOpen_ && animationsOn();
    // With a duration of 0 the starting state below is taken at once. Left at 200, the jump back
    // to the old state could itself be seen as a slide.
    revealer->set_transition_duration(0);
    revealer->set_reveal_child(turning ? wasOpen_ : open);
    if (turning) {
      auto turn = [revealer, open] {
        revealer->set_transition_duration(200);
        revealer->set_reveal_child(open);
      };
      // A revealer slides only while it is mapped; before that it would jump to its end. So when
      // it is not on screen yet, the turn waits for the map signal.
      if (revealer->get_mapped()) {
        turn();
      } else {
        revealer->signal_map().connect(turn);
      }
    }
    // Set last, since the arrow and the revealer above both need the state from before this build.
    wasOpen_ = open;
  }

 private:
  // The language row, `width` wide at most.
  Gtk::Widget* languageRow(int width) {
    const AppLocalizations& m = L10n::current();
    const std::string value = languageRowValue(game_.puz().extras().lang);
    // Turns a stored language value into its text: "unknown" has its own wording, a code with a
    // known name gives that name, and a code without one is shown as it stands.
    auto shown = [&m](const std::string& v) {
      if (v == "unknown") return m.puzzleInfoLanguageUnknown();
      if (auto name = puzzleLanguageName(v)) return *name;
      return v;
    };
    // Without a callback the language cannot be changed here, so it is plain text in place of a
    // menu.
    if (!onLanguage_) {
      auto* row = Gtk::make_managed<DetailRow>(m.puzzleInfoLanguage(), shown(value));
      row->set_name("info-language");
      return row;
    }
    auto* menu = Gtk::make_managed<Gtk::ComboBoxText>();
    menu->set_name("info-language-menu");
    for (const std::string& item : languageRowItems(value)) menu->append(item, shown(item));
    // Chosen before the handler below is connected, so showing the current language does not count
    // as a change.
    menu->set_active_id(value);
    menu->set_halign(Gtk::ALIGN_START);
    // The wheel over it scrolls the dialog.
    wheelScrollsPage(*menu);
    menu->signal_changed().connect(sigc::track_obj(
        [this, menu, value] {
          const std::string chosen = menu->get_active_id();
          // Leaves out the two cases that are no choice: an empty id, which means nothing is
          // active, and the language the menu was built with.
          if (chosen.empty() || chosen == value) return;
          Glib::signal_idle().connect_once([on = onLanguage_, chosen] { on(chosen); });
        },
        *this));
    auto* row = Gtk::make_managed<DetailRow>(m.puzzleInfoLanguage(), "", menu);
    row->set_name("info-language");
    languageRow_ = row;
    languageWidth_ = width;
    fitLanguageRow();
    return row;
  }

 public:
  // Once in its window (where its text has its size), the language row's menu goes under
  // its name when the two are wider than the row's room side by side.
  void fitLanguageRow() {
    // Does nothing for a row without a menu, or while the row is not in a window yet. The dialog
    // calls it again once its column is in place.
    if (!languageRow_ || !dynamic_cast<Gtk::Window*>(languageRow_->get_toplevel())) return;
    if (languageRow_->get_orientation() == Gtk::ORIENTATION_VERTICAL) return;
    int minimum = 0, natural = 0;
    languageRow_->get_preferred_width(minimum, natural);
    // Compares the minimum width, the least the name and the menu can take side by side. With room
    // for 456, a minimum of 470 puts the menu below the name and one of 456 leaves it beside.
    if (minimum <= languageWidth_) return;
    languageRow_->set_orientation(Gtk::ORIENTATION_VERTICAL);
    languageRow_->set_spacing(4);
  }

 private:
  Game& game_;
  const PuzzleInfoOptions& options_;
  std::function<void(const std::string&)> onLanguage_;
  int width_;
  DetailRow* languageRow_ = nullptr;
  int languageWidth_ = 0;
  bool wasOpen_ = puzzleInfoAdvancedOpen();
};

// The dialog's sections fade in and slide up one after another.
class Entrance {
 public:
  // Sections enter in the order they are added. Pointers alone are kept, so a new Entrance is
  // needed whenever the sections are replaced.
  void add(Gtk::Widget& section) { sections_.push_back(&section); }
  void start(Gtk::Widget& owner) {
    if (!animationsOn()) return;
    // Puts the sections in their starting state, unseen and 12 lower, before the first frame;
    // otherwise they would show in place for a moment and then jump. With animations off they are
    // not touched at all.
    for (auto* s : sections_) apply(*s, 0, 0);
    owner.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
      const gint64 now = clock->get_frame_time();
      if (start_ < 0) start_ = now;
      const double ms = (now - start_) / 1000.0;
      for (std::size_t i = 0; i < sections_.size(); ++i) {
        // The delays are 0, 40, 80, then 120 for the fourth and all later sections, so a long
        // dialog takes no longer. With 160 ms for each move the last one ends at 120 + 160 = 280,
        // where the callback stops. At 160 ms the third section has t = 0.5 and an opacity of
        // 0.875.
        const double d = std::min(static_cast<double>(i) * 40, 120.0);
        apply(*sections_[i], i, easeOutCubic((ms - d) / 160));
      }
      return ms < 280;
    });
  }

 private:
  void apply(Gtk::Widget& section, std::size_t, double t) {
    section.set_opacity(t);
    const int shift = static_cast<int>(std::lround((1 - t) * 12));
    // Remembers the section's own top margin the first time. The shift is added to that and not to
    // the current margin, which would otherwise grow with every frame. With a margin of 16 and an
    // eased 0.875 the shift is 1.5, rounded to 2, giving 18.
    if (!base_.contains(&section)) base_[&section] = section.get_margin_top();
    section.set_margin_top(base_[&section] + shift);
    section.set_margin_bottom(std::max(0, -shift));
  }

  std::vector<Gtk::Widget*> sections_;
  std::map<Gtk::Widget*, int> base_;
  gint64 start_ = -1;
};

// The dialog itself. The constructor sets up what stays (scroller, divider, close button) and the
// sizes; build() fills the scroller and can be run again at any time after that. It owns the
// options, which the details read by reference.
class PuzzleInfoDialog : public Gtk::Dialog {
 public:
  PuzzleInfoDialog(Gtk::Window& parent, Game& game, PuzzleInfoOptions options)
      : game_(game), options_(std::move(options)) {
    ensureDialogStyle();
    set_name("puzzle-info");
    makeModalOver(*this, parent);
    set_title(game.puz().title());
    int width = parent.get_allocated_width();
    int height = parent.get_allocated_height();
    // A widget that has not been laid out yet reports an allocation of 1, so the window's own size
    // is asked for instead.
    if (width <= 1) parent.get_size(width, height);
    pad_ = width >= 600 ? 24 : 20;
    const auto inset = Widths::dialogInset(width);
    // The width is what the window leaves between the insets, kept from 240 to 528. With insets of
    // 16 a window 500 wide gives 468, one 1000 wide stops at 528, and one 250 wide still gets 240.
    width_ = std::max(240, std::min(528, width - inset.left - inset.right));
    // The most the scrolled part may take. 80 is held back beyond the insets for what stands
    // outside the scroller, such as the row with the close button.
    maxHeight_ = std::max(240, height - inset.top - inset.bottom - 80);
    auto* area = get_content_area();
    area->set_spacing(0);
    scroller_ = Gtk::make_managed<FitScroller>(maxHeight_);
    scroller_->set_size_request(width_, -1);
    area->pack_start(*scroller_, true, true);
    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
    divider->get_style_context()->add_class("quillet-divider");
    area->pack_start(*divider, false, false);
    auto* close = add_button(L10n::current().commonClose(), Gtk::RESPONSE_CLOSE);
    close->set_name("info-close");
    close->get_style_context()->add_class("quillet-filled-button");
    close->get_style_context()->add_class("suggested-action");
    if (auto* actions = close->get_parent()) {
      actions->set_margin_end(16);
      actions->set_margin_bottom(12);
      actions->set_margin_top(12);
    }
    // Needs scroller_, pad_ and width_, all set above. The entrance starts after this first build
    // alone; later rebuilds do not start it, so a language change does not fade the sections in
    // again.
    build();
    area->show_all();
    entrance_.start(*this);
  }

 protected:
  // A window manager places the dialog over its window by the size it has when it is
  // mapped; should the body still grow after that, the dialog is put back over the
  // middle of its window (never above its top) so that it does not run off below it.
  void on_size_allocate(Gtk::Allocation& allocation) override {
    Gtk::Dialog::on_size_allocate(allocation);
    const int height = allocation.get_height();
    // mappedHeight_ follows the height until the dialog is on screen and afterwards holds the
    // greatest height seen. Shrinking, as when Advanced closes, therefore leaves the dialog where
    // it is.
    if (!get_mapped() || height <= mappedHeight_) {
      if (!get_mapped()) mappedHeight_ = height;
      return;
    }
    mappedHeight_ = height;
    Gtk::Window* parent = get_transient_for();
    if (!parent || !parent->get_window()) return;
    int px = 0, py = 0, pw = 0, ph = 0, w = 0, h = 0;
    parent->get_position(px, py);
    parent->get_size(pw, ph);
    get_size(w, h);
    // Centres across and down, but not above the parent's top. For a parent at 100, 50 of 800 ×
    // 600 and a dialog of 528 × 700, x is 100 + 136 = 236, while y stays at 50 because (600 - 700)
    // / 2 is negative.
    move(px + (pw - w) / 2, py + std::max(0, (ph - h) / 2));
  }

 public:
  // Fills the scroller with a new column, throwing the old one away with all its widgets. It must
  // not run inside a signal of one of those widgets; the language change goes through idle for
  // that reason.
  void build() {
    // The own-grid section belongs to the caller: it moves into the new column instead of
    // going with the old one.
    Gtk::Widget* ownGrid = options_.ownGridSection;
    const bool moved = ownGrid && ownGrid->get_parent();
    if (moved) {
      // remove() lets go of the old column's hold on the widget, so this reference keeps it alive
      // until the new column has taken it. On the first build it may have no parent yet, and then
      // neither this nor the matching unreference() is done.
      ownGrid->reference();
      ownGrid->get_parent()->remove(*ownGrid);
    }
    if (auto* old = scroller_->get_child()) delete old;
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    column->set_margin_bottom(16);
    const PuzFile& puzzle = game_.puz();
    // Starts afresh because the old one still points at sections that have just been deleted.
    entrance_ = Entrance();
    // Sets the margins, packs the widget and enters it in the entrance, in the order on screen.
    // The band alone goes without side margins, so that its colour reaches the edges; it gets pad_
    // for its text instead.
    auto section = [&](Gtk::Widget* w, int top, bool inset) {
      if (inset) {
        w->set_margin_start(pad_);
        w->set_margin_end(pad_);
      }
      w->set_margin_top(top);
      column->pack_start(*w, false, false);
      entrance_.add(*w);
    };
    section(
        Gtk::make_managed<PuzzleBand>(puzzle, options_.dateLabel, options_.feed, pad_, false, true),
        0, false);
    // The tiles, and the details further down, have the dialog's width less the padding on both
    // sides: 528 - 2 × 24 = 480 at the widest.
    tiles_ = Gtk::make_managed<Tiles>(game_, options_.players, width_ - 2 * pad_);
    section(tiles_, 16, true);
    if (!puzzle.notes().empty()) {
      section(Gtk::make_managed<PuzzleNoteCard>(puzzle.notes(), puzzle.copyright(), std::nullopt),
              16, true);
    } else if (!puzzle.copyright().empty()) {
      auto* line = copyrightRow(puzzle.copyright(), true);
      line->set_name("info-copyright-line");
      section(line, 16, true);
    }
    if (puzzle.extras().unchecked) section(answersCard(options_.onAddAnswers, *this), 16, true);
    if (ownGrid) section(ownGrid, 16, true);
    if (moved) ownGrid->unreference();
    std::function<void(const std::string&)> onLanguage;
    if (options_.onLanguage) {
      onLanguage = [this](const std::string& value) {
        options_.onLanguage(value);
        // The band's pill and the language row follow the change at once.
        Glib::signal_idle().connect_once(sigc::track_obj([this] { build(); }, *this));
      };
    }
    auto* details = Gtk::make_managed<Details>(game_, options_, onLanguage, width_ - 2 * pad_);
    section(details, 16, true);
    scroller_->add(*column);
    // Has to follow the add() above: until the column is inside the dialog the row finds no window
    // around it and this call would do nothing.
    details->fitLanguageRow();
    column->show_all();
  }

 private:
  Game& game_;
  PuzzleInfoOptions options_;
  int pad_ = 24;
  int width_ = 528;
  int maxHeight_ = 600;
  FitScroller* scroller_ = nullptr;
  Tiles* tiles_ = nullptr;
  Entrance entrance_;
  int mappedHeight_ = 0;
};

}  // namespace

// TurningArrow is private to this source, so code elsewhere reads the turn through here. A widget
// of another kind gives 0, the same as an arrow pointing down.
double puzzleInfoArrowTurn(const Gtk::Widget& arrow) {
  const auto* turning = dynamic_cast<const TurningArrow*>(&arrow);
  return turning ? turning->turn() : 0;
}

// One state for the whole program, handed out by reference so that the header can flip it. A
// dialog opened later in the same run finds the section as it was left; at the start it is closed.
bool& puzzleInfoAdvancedOpen() {
  static bool open = false;
  return open;
}

// ---- The band ----

PuzzleBand::PuzzleBand(const PuzFile& puzzle, std::optional<std::string> dateLabel,
                       std::optional<LibraryFeed> feed, int inset, bool large, bool withGradient)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), large_(large), withGradient_(withGradient) {
  set_name("puzzle-band");
  // The band paints its own background in on_draw().
  set_app_paintable(true);
  const AppLocalizations& m = L10n::current();
  auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  text->set_margin_start(inset);
  text->set_margin_end(inset);
  text->set_margin_top(large ? 28 : 24);
  text->set_margin_bottom(large ? 24 : 20);

  auto* title =
      lookLabel(puzzle.title().empty() ? m.solverUntitled() : puzzle.title(),
                {large ? 30.0 : 22.0, 800, kWhite, {}, large ? 1.15 : 1.25, large ? -0.3 : 0.0});
  title->set_name("info-title");
  title->set_line_wrap(true);
  title->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // The title wraps to four lines at most and the rest is cut with an ellipsis, so a very long
  // title cannot push everything else out of the dialog.
  title->set_lines(4);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  title->set_max_width_chars(1);
  title->get_accessible()->set_role(Atk::ROLE_HEADING);
  text->pack_start(*title, false, false);

  const TextLook byline{large ? 16.0 : 14.0, 600, kWhite, {}, 1.35};
  if (!puzzle.author().empty()) {
    auto* by = lookLabel(m.puzzleInfoByline(puzzle.author()), byline);
    by->set_name("info-byline");
    by->set_line_wrap(true);
    by->set_max_width_chars(1);
    by->set_margin_top(4);
    text->pack_start(*by, false, false);
  }
  if (dateLabel) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_name("info-date");
    row->set_margin_top(4);
    auto* icon = glyph("calendar_today", 16, toRgba(kWhite));
    icon->get_accessible()->set_name(m.puzzleInfoPublished());
    row->pack_start(*icon, false, false);
    TextLook dateLook = byline;
    dateLook.weight = 500;
    auto* date = lookLabel(*dateLabel, dateLook);
    date->set_line_wrap(true);
    date->set_max_width_chars(1);
    row->pack_start(*date, true, true);
    text->pack_start(*row, false, false);
  }

  std::vector<Gtk::Widget*> chips;
  if (feed) {
    FeedBadge* badge = nullptr;
    // The badge needs a language. A feed without one gets a pill with its name alone, as pill()
    // takes a null trailing widget.
    if (feed->language) {
      badge = Gtk::make_managed<FeedBadge>(*feed->language, feed->country.value_or(""),
                                           FeedBadgeLook::both, kWhite);
      badge->set_name("feed-badge-" + feed->id);
    }
    chips.push_back(
        pill("rss_feed", feed->name, false, std::nullopt, "info-feed-" + feed->id, badge));
  }
  // languagePill() is given the feed as well as the puzzle's language and decides whether a
  // separate pill is due. The pill shows a short code and speaks the full name, if there is one.
  if (auto code = languagePill(puzzle.extras().lang, feed)) {
    chips.push_back(pill("translate", feed_badge::languageBadgeCode(*code), false,
                         puzzleLanguageName(*code), "info-language-badge"));
  }
  if (puzzle.extras().unchecked) {
    chips.push_back(
        pill("rule", m.puzzleInfoUnchecked(), true, std::nullopt, "info-unchecked-badge"));
  }
  // Without chips the flow box is left out, and its top margin with it.
  if (!chips.empty()) {
    auto* flow = Gtk::make_managed<Gtk::FlowBox>();
    flow->set_name("info-chips");
    flow->set_selection_mode(Gtk::SELECTION_NONE);
    flow->set_column_spacing(8);
    flow->set_row_spacing(8);
    flow->set_homogeneous(false);
    flow->set_max_children_per_line(8);
    flow->set_margin_top(12);
    for (auto* chip : chips) {
      flow->add(*chip);
      // The chip's place, where its focus ring is drawn, as wide as the chip, not as its
      // column.
      chip->get_parent()->set_halign(Gtk::ALIGN_START);
    }
    // The chips learn the width they have: a feed's badge shows its flag only in room.
    text->pack_start(*Gtk::make_managed<TitleRoom>(*flow), false, false);
  }
  pack_start(*text, true, true);
}

// Runs from the top left to the bottom right corner of the given area. The stops for the first
// three colours fall at 0, 0.5 and 1; the divisor is fixed, so it has to change together with the
// number of colours.
void PuzzleBand::paintGradient(const Cairo::RefPtr<Cairo::Context>& cr, double width,
                               double height) {
  const auto colours = schemeChoice().value().gradient();
  auto gradient = Cairo::LinearGradient::create(0, 0, width, height);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const Gdk::RGBA c = toRgba(colours[i]);
    gradient->add_color_stop_rgb(i / 2.0, c.get_red(), c.get_green(), c.get_blue());
  }
  cr->set_source(gradient);
  cr->rectangle(0, 0, width, height);
  cr->fill();
}

bool PuzzleBand::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = get_allocated_width(), height = get_allocated_height();
  if (withGradient_) paintGradient(cr, width, height);
  // The decorative grid behind the text: 8 beyond the end edge and 16 below the bottom,
  // so that the band's edges cut part of it off.
  const double side = large_ ? 128 : 104;
  // The clip and the shifted origin apply to the motif alone; without restore() the children would
  // be drawn moved and cut as well.
  cr->save();
  cr->rectangle(0, 0, width, height);
  cr->clip();
  // For a band of 528 × 200 and a side of 104 the motif starts at 432, 112 and would reach 536,
  // 216, so the clip takes 8 off its end and 16 off its bottom.
  cr->translate(width - side + 8, height - side + 16);
  paintGridMotif(cr->cobj(), side);
  cr->restore();
  // Comes last so that the texts and chips lie over the gradient and the motif.
  return Gtk::Box::on_draw(cr);
}

// ---- Linked text ----

LinkedText::LinkedText(const std::string& text, double px, double lineHeight) {
  set_name("linked-text");
  set_xalign(0);
  set_line_wrap(true);
  set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  set_max_width_chars(1);
  set_selectable(true);
  std::string markup;
  const std::string primary = themeColors().primary.to_string();
  for (const NoteSpan& span : noteSpans(text)) {
    // Notes are plain text, so characters such as & and < must be escaped or set_markup() would
    // fail to parse them. The same form serves in the href, where quotes have to be escaped too.
    const std::string escaped = Glib::Markup::escape_text(span.text);
    if (span.link) {
      ++links_;
      markup += "<a href=\"" + escaped + "\">" + escaped + "</a>";
    } else {
      markup += escaped;
    }
  }
  set_markup(markup);
  applyFontSize(px, lineHeight);
  // Connected to run before GTK's own handler. Returning true ends the signal there, so a link is
  // opened once, by openLink(), and not a second time by GTK.
  signal_activate_link().connect(
      [this](const Glib::ustring& uri) {
        openLink(*this, uri.raw());
        return true;
      },
      false);
}

// Can be called again, since the label's attributes are replaced as a set. The size goes in as an
// absolute one, in units of PANGO_SCALE (1024): a scaled size of 14 becomes 14336. A lineHeight of
// 0 or less leaves the font's own line height.
void LinkedText::applyFontSize(double px, double lineHeight) {
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_size_new_absolute(static_cast<int>(
                                    std::lround(scaledPx({px, 400}) * PANGO_SCALE))));
  if (lineHeight > 0) pango_attr_list_insert(attrs, pango_attr_line_height_new(lineHeight));
  gtk_label_set_attributes(gobj(), attrs);
  // The label holds its own reference to the list, so the one from pango_attr_list_new() is given
  // back here. The attributes themselves belong to the list and are not freed one by one.
  pango_attr_list_unref(attrs);
}

// ---- Note card ----

PuzzleNoteCard::PuzzleNoteCard(const std::string& notes, const std::string& copyright,
                               std::optional<std::string> heading)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("info-note");
  const Palette& p = palette();
  const auto& c = themeColors();
  auto* card = Gtk::make_managed<FilledBox>(
      Gtk::ORIENTATION_HORIZONTAL, 12, blend(argbOf(c.primary), c.dark ? 0.14 : 0.08, p.card), 16);
  auto* icon = glyph(notes.empty() ? "info" : "format_quote", 24, c.primary);
  icon->set_valign(Gtk::ALIGN_START);
  icon->set_margin_start(14);
  icon->set_margin_top(14);
  card->pack_start(*icon, false, false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_top(14);
  column->set_margin_bottom(14);
  column->set_margin_end(14);
  if (!notes.empty()) {
    const std::string title = heading ? *heading : L10n::current().solverConstructorNote();
    // Uppercased through Glib::ustring because it works on whole UTF-8 characters, which a
    // byte-wise change would miss in accented or non-Latin headings.
    auto* label = Gtk::make_managed<Gtk::Label>(Glib::ustring(title).uppercase());
    SectionHeading::style(*label);
    label->set_xalign(0);
    label->set_line_wrap(true);
    label->set_max_width_chars(1);
    label->set_margin_top(4);
    label->set_margin_bottom(8);
    column->pack_start(*label, false, false);
    // Long notes scroll inside the card, so they do not push the sections below far down.
    auto* scroller = Gtk::make_managed<FitScroller>(240);
    scroller->set_name("info-note-scroll");
    scroller->add(*Gtk::make_managed<LinkedText>(notes, 14, 1.4));
    column->pack_start(*scroller, false, false);
  }
  if (!copyright.empty()) {
    auto* row = copyrightRow(copyright, false);
    // Below the notes the row stands 12 apart; as the card's single line it moves up to 2, level
    // with the icon.
    row->set_margin_top(notes.empty() ? 2 : 12);
    column->pack_start(*row, false, false);
  }
  card->pack_start(*column, true, true);
  pack_start(*card, true, true);
}

// ---- Fun chip ----

FunChip::FunChip(std::string_view icon, const std::string& label, Argb color)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {
  // The coloured box is a child aligned to the start, so the chip is as wide as its contents even
  // when the container offers more. A label that is too long ends in an ellipsis.
  const Palette& p = palette();
  auto* chip = Gtk::make_managed<FilledBox>(
      Gtk::ORIENTATION_HORIZONTAL, 8, blend(color, themeColors().dark ? 0.18 : 0.12, p.card), 24);
  auto* disc = Gtk::make_managed<Disc>(32, color, icon, 18, p.card);
  disc->set_margin_start(6);
  disc->set_margin_top(6);
  disc->set_margin_bottom(6);
  chip->pack_start(*disc, false, false);
  auto* text = lookLabel(label, {15, 800, p.ink, 1.2});
  text->set_ellipsize(Pango::ELLIPSIZE_END);
  text->set_margin_end(14);
  chip->pack_start(*text, true, true);
  pack_start(*chip, false, false);
  set_halign(Gtk::ALIGN_START);
}

// Opens the dialog over the window that holds `context` and finishes once it has closed. If the
// widget is gone or is not inside a window, it ends at once without showing anything. The game
// comes in as a shared pointer by value, so this coroutine keeps it alive for as long as the
// dialog refers to it.
Task<void> showPuzzleInfo(Watched<Gtk::Widget> context, std::shared_ptr<Game> game,
                          PuzzleInfoOptions options) {
  Gtk::Widget* widget = context.get();
  auto* window = widget ? dynamic_cast<Gtk::Window*>(widget->get_toplevel()) : nullptr;
  if (!window) co_return;
  // The dialog reads the game until it is destroyed, before this frame lets the game go.
  Task<int> shown =
      runDialog(std::make_unique<PuzzleInfoDialog>(*window, *game, std::move(options)));
  co_await shown;
}

}  // namespace quillet
