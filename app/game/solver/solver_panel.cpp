// The clue panel: one list of clue tiles per clue list of the Game, as tabs or, where
// there is room and the settings ask for it, two lists side by side.

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/settings.h>
#include <gtkmm/viewport.h>

#include <algorithm>

#include "game/grid/answer_pattern_view.hpp"
#include "game/grid/marker_picker.hpp"
#include "game/keys/key_hints.hpp"
#include "game/model/game.hpp"
#include "game/solver/animation.hpp"
#include "game/solver/solver_page.hpp"
#include "game/solver/solver_widgets.hpp"
#include "game/solver/streamer.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "net/session/session.hpp"
#include "platform/text.hpp"
#include "settings/settings.hpp"
#include "theme/player_colors.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

void style(Gtk::Widget& w, const std::string& name) {
  w.get_style_context()->add_class(name);
}

long long colorIndex(long long n) {
  long long i = n % 8;
  return i < 0 ? i + 8 : i;
}

constexpr gint64 kGlideMicros = 220000;

// Holds a tile's marker row to at most 96 pixels; a longer row wraps onto more lines.
class MarkerSlot : public Gtk::Box {
 public:
  MarkerSlot() { set_valign(Gtk::ALIGN_START); }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    natural = std::min(natural, 96);
    minimum = std::min(minimum, natural);
  }
  // The row's width does not depend on its height: a horizontal box that allocates by
  // height asks this, and would otherwise get the row's narrowest width.
  void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override {
    get_preferred_width_vfunc(minimum, natural);
  }
};

// A tab's text: the list's name (0.3 pixels between letters), half an em of space and the
// number of its clues in the count's smaller, lighter type (12.5 against 14 pixels).
std::string tabMarkup(const std::string& name, std::size_t count) {
  return "<span letter_spacing=\"230\">" + Glib::Markup::escape_text(name).raw() +
         "</span>\u2002<span size=\"89%\" weight=\"600\" alpha=\"70%\">" + std::to_string(count) +
         "</span>";
}

// Words grouped by the line they lie on; words without a line count as one line.
std::vector<std::vector<const Word*>> byLine(const std::vector<const Word*>& words) {
  std::vector<std::vector<const Word*>> groups;
  for (const Word* w : words) {
    auto lineOf = [](const Word* x) -> std::optional<int> {
      return x->line ? std::optional<int>(x->line->place.line) : std::nullopt;
    };
    if (!groups.empty() && lineOf(groups.back().front()) == lineOf(w)) {
      groups.back().push_back(w);
    } else {
      groups.push_back({w});
    }
  }
  return groups;
}

}  // namespace

// The text of a clue tile. Its size never depends on the tile's state: it is measured as
// the emphasised text of the current tile (the style gives the label that weight) and draws
// itself in the weight of its state, so that the current word moving from tile to tile, or
// the part of a line picked out, only repaints the two tiles concerned and never lays out
// the lists again.
class TileText : public Gtk::Label {
 public:
  explicit TileText(const Glib::ustring& text) : Gtk::Label(text) {
    set_xalign(0);
    set_yalign(0);
  }

  // Whether the text is drawn emphasised, as the current tile's is.
  void setEmphasis(bool on) {
    if (on == emphasis_) return;
    emphasis_ = on;
    drawn_.reset();
    queue_draw();
  }
  // Pango markup drawn instead of the plain text, for a line told in parts.
  void setMarkup(const std::string& markup) {
    if (markup == markup_) return;
    markup_ = markup;
    drawn_.reset();
    queue_draw();
  }
  // The text as drawn: the markup when there is one.
  std::string shown() const { return markup_.empty() ? std::string(get_text()) : markup_; }

 protected:
  void on_style_updated() override {
    Gtk::Label::on_style_updated();
    drawn_.reset();
  }
  void on_direction_changed(Gtk::TextDirection previous) override {
    Gtk::Label::on_direction_changed(previous);
    drawn_.reset();
  }
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    auto ctx = get_style_context();
    const int width = get_allocated_width(), height = get_allocated_height();
    ctx->render_background(cr, 0, 0, width, height);
    ctx->render_frame(cr, 0, 0, width, height);
    if (!drawn_) {
      drawn_ = create_pango_layout("");
      if (markup_.empty()) {
        drawn_->set_text(get_text());
      } else {
        drawn_->set_markup(markup_);
      }
      Pango::FontDescription font = ctx->get_font(ctx->get_state());
      font.set_weight(emphasis_ ? kEmphasis : Pango::WEIGHT_NORMAL);
      drawn_->set_font_description(font);
      drawn_->set_wrap(Pango::WRAP_WORD_CHAR);
      // As a label justified to the left places its lines in either direction.
      drawn_->set_alignment(get_direction() == Gtk::TEXT_DIR_RTL ? Pango::ALIGN_RIGHT
                                                                 : Pango::ALIGN_LEFT);
    }
    const Gtk::Border padding = ctx->get_padding(ctx->get_state());
    drawn_->set_width(std::max(0, width - padding.get_left() - padding.get_right()) * PANGO_SCALE);
    ctx->render_layout(cr, padding.get_left(), padding.get_top(), drawn_);
    return true;
  }

 private:
  // The weight of the current tile's text; the style measures every tile's text in it.
  static constexpr Pango::Weight kEmphasis = Pango::WEIGHT_SEMIBOLD;

  bool emphasis_ = false;
  std::string markup_;
  Glib::RefPtr<Pango::Layout> drawn_;
};

// The circles of the other players on a tile's word, each with the first letter of the
// player's name, drawn in one widget: players move from word to word many times a second in
// a full party, and a circle that comes, goes or changes its player is only repainted. In a
// party the widget keeps the room of kRoom circles whoever is on the word (the last of them
// a "+N" circle for the players beyond), so the tile keeps its size; alone it is as wide as
// its circles, none. Each circle looks as a label styled "solver-avatar" and
// "solver-player-<n>" would.
class TileAvatars : public Gtk::Widget {
 public:
  struct Circle {
    std::string letter;
    int color = 0;
    std::string tip;
    bool operator==(const Circle&) const = default;
  };
  // The circles a tile keeps room for in a party.
  static constexpr std::size_t kRoom = 3;

  TileAvatars() {
    set_has_window(false);
    set_valign(Gtk::ALIGN_START);
    style(*this, "solver-avatar");
    signal_query_tooltip().connect([this](int x, int, bool, const Glib::RefPtr<Gtk::Tooltip>& tip) {
      for (std::size_t i = 0; i < circles_.size(); ++i) {
        if (x >= leftOf(i) && x < leftOf(i) + places_[i].second) {
          tip->set_text(circles_[i].tip);
          return true;
        }
      }
      return false;
    });
  }

  const std::vector<Circle>& circles() const { return circles_; }

  void setCircles(std::vector<Circle> circles) {
    if (circles == circles_) return;
    circles_ = std::move(circles);
    set_has_tooltip(!circles_.empty());
    remeasure();
  }
  // Whether the widget keeps the room of kRoom circles, as in a party.
  void setRoom(bool room) {
    if (room == room_) return;
    room_ = room;
    remeasure();
  }

 protected:
  static constexpr int kSide = 20;  // the circles' least width and height
  static constexpr int kGap = 8;

  Gtk::SizeRequestMode get_request_mode_vfunc() const override {
    return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
  }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    minimum = natural = room_ ? roomWidth_ : circlesWidth();
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    minimum = natural = room_ || !circles_.empty() ? height_ : 0;
  }
  void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override {
    get_preferred_width_vfunc(minimum, natural);
  }
  void get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const override {
    get_preferred_height_vfunc(minimum, natural);
  }
  // The tile's state classes restyle the circles too: their size changes only with the font.
  void on_style_updated() override {
    Gtk::Widget::on_style_updated();
    remeasure();
  }
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    auto ctx = get_style_context();
    for (std::size_t i = 0; i < circles_.size(); ++i) {
      const int x = leftOf(i), width = places_[i].second;
      ctx->context_save();
      ctx->add_class("solver-player-" + std::to_string(circles_[i].color));
      ctx->render_background(cr, x, 0, width, height_);
      // The letter in the middle, on whole pixels as a label places its text.
      int textWidth = 0, textHeight = 0;
      layouts_[i]->get_pixel_size(textWidth, textHeight);
      ctx->render_layout(cr, x + (width - textWidth) / 2, (height_ - textHeight) / 2, layouts_[i]);
      ctx->context_restore();
    }
    return false;
  }

 private:
  int circlesWidth() const {
    int width = 0;
    for (std::size_t i = 0; i < widths_.size(); ++i) width += widths_[i] + (i > 0 ? kGap : 0);
    return width;
  }
  // Where circle `i` begins: the first circle comes first in the reading direction, the
  // last one at the end of the room, by the tile's edge.
  int leftOf(std::size_t i) const {
    const int x = places_[i].first;
    if (get_direction() != Gtk::TEXT_DIR_RTL) return get_allocated_width() - circlesWidth() + x;
    return circlesWidth() - x - places_[i].second;
  }
  void remeasure() {
    int width = 0, height = 0;
    get_preferred_width_vfunc(width, width);
    get_preferred_height_vfunc(height, height);
    measure();
    int newWidth = 0, newHeight = 0;
    get_preferred_width_vfunc(newWidth, newWidth);
    get_preferred_height_vfunc(newHeight, newHeight);
    if (newWidth != width || newHeight != height) {
      queue_resize();
    } else {
      queue_draw();
    }
  }
  // The circles' sizes and places, from their letters in the style's font, and the room
  // of kRoom circles: letters, the last one the widest "+N" of a party of 16.
  void measure() {
    layouts_.clear();
    widths_.clear();
    places_.clear();
    height_ = kSide;
    int x = 0;
    for (const Circle& c : circles_) {
      auto layout = create_pango_layout(c.letter);
      int w = 0, h = 0;
      layout->get_pixel_size(w, h);
      widths_.push_back(std::max(kSide, w));
      height_ = std::max(height_, h);
      places_.emplace_back(x, widths_.back());
      x += widths_.back() + kGap;
      layouts_.push_back(std::move(layout));
    }
    int more = 0, moreHeight = 0;
    create_pango_layout("+88")->get_pixel_size(more, moreHeight);
    roomWidth_ = static_cast<int>(kRoom - 1) * (kSide + kGap) + std::max(kSide, more);
    if (room_) height_ = std::max(height_, moreHeight);
  }

  std::vector<Circle> circles_;
  std::vector<Glib::RefPtr<Pango::Layout>> layouts_;
  std::vector<int> widths_;
  std::vector<std::pair<int, int>> places_;  // x and width of each circle
  int height_ = kSide;
  bool room_ = false;
  int roomWidth_ = 0;
};

CluePanel::CluePanel(SolverPage& page) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), page_(page) {
  set_name("clue-panel");
  style(*this, "solver-panel");
  shown_ = page.listIndex();
  // Line texts carry the theme's colours in their markup.
  signal_theme_changed().connect(sigc::track_obj(
      [this] {
        for (auto& tile : tiles_) tile->textKey.clear();
        update(page_._remote().players);
      },
      *this));
}

CluePanel::~CluePanel() {
  rebuildPending_.disconnect();
  // No stopGlide(): a list gliding is a child of this panel and goes with it, taking its
  // tick along; when the panel is destroyed from its parent, the list is already gone here.
  glide_ = {};
}

void CluePanel::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  const Settings& s = page_.settings();
  bool both = solver_layout::bothFit(allocation.get_width(), s.clueLayout == "both",
                                     static_cast<int>(page_.game().clueLists().size()));
  if (built_ && both == sideBySide_) return;
  rebuildPending_.disconnect();
  rebuildPending_ = Glib::signal_idle().connect([this, both] {
    build(both);
    update(page_._remote().players);
    page_.scrollToCurrent();
    return false;
  });
}

void CluePanel::build(bool sideBySide) {
  stopGlide();
  for (auto* child : get_children()) delete child;
  tiles_.clear();
  tileOf_.clear();
  scrolls_.clear();
  tabs_.clear();
  stack_ = nullptr;
  built_ = true;
  sideBySide_ = sideBySide;
  const auto& lists = page_.game().clueLists();
  scrolls_.resize(lists.size(), nullptr);
  tabs_.resize(lists.size(), nullptr);
  if (sideBySide) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    row->set_homogeneous(true);
    for (int i = 0; i < static_cast<int>(lists.size()); ++i) {
      auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
      column->pack_start(*tabs(i), false, false);
      column->pack_start(*list(i), true, true);
      row->pack_start(*column, true, true);
    }
    pack_start(*row, true, true);
  } else {
    pack_start(*tabs(std::nullopt), false, false);
    stack_ = Gtk::make_managed<Gtk::Stack>();
    for (int i = 0; i < static_cast<int>(lists.size()); ++i) {
      stack_->add(*list(i), std::to_string(i));
    }
    pack_start(*stack_, true, true);
  }
  show_all();
  selectList(shown_);
}

Gtk::Widget* CluePanel::tabs(std::optional<int> only) {
  const auto& m = L10n::current();
  const auto& lists = page_.game().clueLists();
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  row->set_margin_top(16);
  row->set_margin_bottom(8);
  row->set_margin_start(16);
  auto* strip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  strip->set_homogeneous(true);
  style(*strip, "solver-tabs");
  for (int i = 0; i < static_cast<int>(lists.size()); ++i) {
    if (only && *only != i) continue;
    auto* tab = Gtk::make_managed<Gtk::Button>();
    style(*tab, "solver-tab");
    tab->set_relief(Gtk::RELIEF_NONE);
    tab->set_can_focus(false);
    tab->set_name("clue-tab-" + std::to_string(i));
    // The name and the count on one line, shrunk together where the tab is too narrow.
    auto* text = Gtk::make_managed<OneLine>("");
    style(*text, "solver-tab-text");
    text->set_markup(
        tabMarkup(page_._listName(i), lists[static_cast<std::size_t>(i)].second.size()));
    tab->add(*text);
    tab->signal_clicked().connect([this, i] {
      page_._selectList(i);
      page_._refocus();
    });
    tabs_[static_cast<std::size_t>(i)] = tab;
    strip->pack_start(*tab, true, true);
  }
  row->pack_start(*strip, true, true);
  bool dice = !only || *only != 0;
  if (dice) {
    auto* random = Gtk::make_managed<Gtk::Button>();
    random->set_name("random-clue");
    style(*random, "solver-bar-button");
    random->set_relief(Gtk::RELIEF_NONE);
    random->set_can_focus(false);
    random->set_image(*glyph(icons::die, 22, themeColors().ink));
    random->set_tooltip_text(
        withKey(m.solverRandomClue(), page_.settings().keymap, KeyAction::randomClue));
    random->set_valign(Gtk::ALIGN_CENTER);
    random->signal_clicked().connect([this] {
      page_._closeOverlay();
      page_._randomClue();
    });
    row->pack_start(*random, false, false, 4);
  } else {
    row->set_margin_end(16);
  }
  if (dice) row->set_margin_end(4);
  return row;
}

Gtk::Widget* CluePanel::list(int index) {
  const Game& g = page_.game();
  const auto& words = g.clueLists()[static_cast<std::size_t>(index)].second;
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_name("clue-list-" + std::to_string(index));
  scrolls_[static_cast<std::size_t>(index)] = scroll;
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_top(4);
  column->set_margin_bottom(24);
  if (g.puz().extras().lines.has_value()) {
    for (auto& group : byLine(words)) {
      if (group.front()->line) {
        addTile(*column, std::move(group), true);
      } else {
        // Words off the lines (a group's words) keep a tile each.
        for (const Word* w : group) addTile(*column, {w}, false);
      }
    }
  } else {
    for (const Word* w : words) addTile(*column, {w}, false);
  }
  scroll->add(*column);
  return scroll;
}

CluePanel::Tile& CluePanel::addTile(Gtk::Box& column, std::vector<const Word*> words, bool line) {
  auto tile = std::make_unique<Tile>();
  tile->words = std::move(words);
  tile->line = line;
  const Word* first = tile->words.front();
  tile->box = Gtk::make_managed<Gtk::EventBox>();
  style(*tile->box, "solver-tile");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // An event box draws its background and left bar but keeps no padding of its own.
  row->set_margin_top(8);
  row->set_margin_bottom(8);
  row->set_margin_start(8);
  row->set_margin_end(12);
  tile->number = Gtk::make_managed<Gtk::Label>(line ? first->line->label : first->name);
  style(*tile->number, "solver-tile-number");
  tile->number->set_size_request(34, -1);
  tile->number->set_xalign(1);
  tile->number->set_yalign(0);
  tile->number->set_valign(Gtk::ALIGN_START);
  row->pack_start(*tile->number, false, false);
  tile->texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  tile->text = Gtk::make_managed<TileText>(line ? first->line->text : first->clue);
  if (line) {
    tile->text->set_name(std::string("line-") + (first->across ? "row" : "column") + "-" +
                         std::to_string(first->line->place.line));
  }
  style(*tile->text, "solver-tile-text");
  // A line told in parts marks its current part, not the whole text.
  if (line && first->line->parts) style(*tile->text, "parts");
  tile->text->set_line_wrap(true);
  tile->text->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  tile->text->set_max_width_chars(1);
  tile->texts->pack_start(*tile->text, false, false);
  row->pack_start(*tile->texts, true, true);
  if (!line) {
    tile->markers = Gtk::make_managed<MarkerSlot>();
    tile->markers->set_no_show_all(true);
    row->pack_start(*tile->markers, false, false);
  }
  tile->avatars = Gtk::make_managed<TileAvatars>();
  row->pack_start(*tile->avatars, false, false);
  tile->box->add(*row);
  Tile* raw = tile.get();
  // The tint of another player's word under the tile's own background and contents, the
  // bar of the player on the word over its left edge, where the style keeps 4 px free.
  tile->box->signal_draw().connect(
      [raw](const Cairo::RefPtr<Cairo::Context>& cr) {
        if (raw->tint >= 0) {
          const Argb c = playerColor(raw->tint);
          cr->set_source_rgba(color::red(c) / 255.0, color::green(c) / 255.0,
                              color::blue(c) / 255.0, 0.14);
          cr->paint();
        }
        return false;
      },
      false);
  tile->box->signal_draw().connect(
      [raw](const Cairo::RefPtr<Cairo::Context>& cr) {
        if (raw->bar >= 0) {
          const Argb c = playerColor(raw->bar);
          cr->set_source_rgb(color::red(c) / 255.0, color::green(c) / 255.0,
                             color::blue(c) / 255.0);
          cr->rectangle(0, 0, 4, raw->box->get_allocated_height());
          cr->fill();
        }
        return false;
      },
      true);
  tile->box->signal_button_press_event().connect([raw](GdkEventButton*) {
    raw->held = false;
    return false;
  });
  tile->box->signal_button_release_event().connect([this, raw](GdkEventButton* e) {
    if (raw->held) {
      raw->held = false;
      return true;
    }
    if (e->button == GDK_BUTTON_SECONDARY) {
      page_._pickMarkerForTile(pickedWord(*raw));
      return true;
    }
    if (e->button != GDK_BUTTON_PRIMARY) return false;
    tapped(*raw);
    return true;
  });
  tile->hold = Gtk::GestureLongPress::create(*tile->box);
  // Ahead of the tile's own handlers, which take the release of a tap.
  tile->hold->set_propagation_phase(Gtk::PHASE_CAPTURE);
  tile->hold->signal_pressed().connect([this, raw](double, double) {
    raw->held = true;
    page_._pickMarkerForTile(pickedWord(*raw));
  });
  column.pack_start(*tile->box, false, false);
  for (const Word* w : tile->words) tileOf_[w] = raw;
  tiles_.push_back(std::move(tile));
  return *raw;
}

void CluePanel::tapped(Tile& tile) {
  Game& g = page_.game();
  const Word* current = g.currentWord();
  const Word* target = tile.words.front();
  auto on = std::find(tile.words.begin(), tile.words.end(), current);
  if (on != tile.words.end() && tile.words.size() > 1) {
    target =
        tile.words[static_cast<std::size_t>((on - tile.words.begin() + 1)) % tile.words.size()];
  }
  g.selectWord(target);
  page_._closeOverlay();
  page_._refocus();
}

const Word* CluePanel::pickedWord(const Tile& tile) const {
  const Word* current = page_.game().currentWord();
  bool onLine = std::find(tile.words.begin(), tile.words.end(), current) != tile.words.end();
  return onLine ? current : tile.words.front();
}

void CluePanel::update(const std::unordered_map<const Word*, std::vector<Player>>& players) {
  if (!built_) return;
  for (auto& tile : tiles_) updateTile(*tile, players);
}

std::vector<std::string> CluePanel::tileState(const Word* word) const {
  std::vector<std::string> out;
  auto it = tileOf_.find(word);
  if (it == tileOf_.end()) return out;
  auto ctx = it->second->box->get_style_context();
  for (const char* c : {"current", "crossing", "referenced", "done"}) {
    if (ctx->has_class(c)) out.emplace_back(c);
  }
  return out;
}

std::string CluePanel::tileText(const Word* word) const {
  auto it = tileOf_.find(word);
  if (it == tileOf_.end()) return "";
  return it->second->text->shown();
}

void CluePanel::updateTile(Tile& tile,
                           const std::unordered_map<const Word*, std::vector<Player>>& players) {
  const Game& g = page_.game();
  const Word* current = g.currentWord();
  const Word* crossing = g.crossingWord();
  auto refs = g.currentRefs();
  auto has = [&](const Word* w) {
    return std::find(tile.words.begin(), tile.words.end(), w) != tile.words.end();
  };
  bool isCurrent = current && has(current);
  bool isCrossing = crossing && has(crossing);
  bool referenced = std::any_of(refs.begin(), refs.end(), has);
  bool filled = std::all_of(tile.words.begin(), tile.words.end(),
                            [&](const Word* w) { return g.wordFilled(*w); });
  std::vector<Player> here;
  for (const Word* w : tile.words) {
    if (auto it = players.find(w); it != players.end()) {
      here.insert(here.end(), it->second.begin(), it->second.end());
    }
  }
  std::string state = isCurrent    ? "current"
                      : referenced ? "referenced"
                      : isCrossing ? "crossing"
                                   : "";
  int tint = -1, bar = -1;
  if (isCurrent) {
    bar = static_cast<int>(colorIndex(page_.settings().playerColor));
  } else if (!here.empty()) {
    bar = static_cast<int>(colorIndex(here.front().color));
    if (state.empty()) tint = bar;
  }
  if (tint != tile.tint || bar != tile.bar) {
    tile.tint = tint;
    tile.bar = bar;
    tile.box->queue_draw();
  }
  std::string key = state + "|" + (filled && !isCurrent ? "done" : "");
  if (key != tile.state) {
    auto ctx = tile.box->get_style_context();
    for (const char* c : {"current", "crossing", "referenced", "done"}) ctx->remove_class(c);
    if (!state.empty()) ctx->add_class(state);
    if (filled && !isCurrent) ctx->add_class("done");
    tile.state = key;
  }
  tile.text->setEmphasis(isCurrent && !(tile.line && tile.words.front()->line->parts));
  if (tile.line) {
    updateLineText(tile, current, crossing, isCurrent);
  } else {
    updatePattern(tile, filled && !isCurrent);
    updateMarkers(tile);
  }

  // Other players on the word: a coloured circle with the first letter of the name.
  std::string avatarKey;
  for (const Player& p : here)
    avatarKey += p.id + ":" + p.name + ":" + std::to_string(p.color) + ";";
  const bool room = page_.inParty();
  tile.avatars->setRoom(room);
  if (avatarKey != tile.avatarKey) {
    tile.avatarKey = avatarKey;
    const Settings& s = page_.settings();
    auto shownName = [&](const Player& p) {
      return s.streamerMode || !s.showOtherNames ? streamer::initials(p.name) : p.name;
    };
    // In a party the tile keeps room for a few circles: beyond them, the last one counts
    // the players left ("+2"), its tooltip naming each.
    const std::size_t limit = room || tile.line ? TileAvatars::kRoom : here.size();
    const std::size_t shown = here.size() > limit ? limit - 1 : here.size();
    std::vector<TileAvatars::Circle> circles;
    for (std::size_t i = 0; i < shown; ++i) {
      const Player& p = here[i];
      circles.push_back(
          {p.name.empty() ? "?"
                          : text::toUpper(text::toUtf8(text::codePoints(p.name).substr(0, 1))),
           static_cast<int>(colorIndex(p.color)), L10n::current().solverPlayerHere(shownName(p))});
    }
    if (shown < here.size()) {
      std::string tip;
      for (std::size_t i = shown; i < here.size(); ++i) {
        tip += (i > shown ? "\n" : "") + L10n::current().solverPlayerHere(shownName(here[i]));
      }
      circles.push_back({"+" + std::to_string(here.size() - shown),
                         static_cast<int>(colorIndex(here[shown].color)), tip});
    }
    tile.avatars->setCircles(std::move(circles));
  }
}

// A line with parts reads as the parts one after another, the part of the word in hand
// picked out: the crossing word's while only it lies on the line, else the current one's.
void CluePanel::updateLineText(Tile& tile, const Word* current, const Word* crossing, bool onLine) {
  const WordLine& line = *tile.words.front()->line;
  if (!line.parts) return;
  auto indexOf = [&](const Word* w) {
    auto it = std::find(tile.words.begin(), tile.words.end(), w);
    return it == tile.words.end() ? -1 : static_cast<int>(it - tile.words.begin());
  };
  int picked = -1;
  if (!onLine && crossing) picked = indexOf(crossing);
  if (onLine) picked = indexOf(current);
  const ThemeColors& colors = themeColors();
  std::string key = std::to_string(picked) + (colors.dark ? "d" : "l");
  if (key == tile.textKey) return;
  tile.textKey = key;
  std::string markup;
  for (std::size_t i = 0; i < line.parts->size(); ++i) {
    if (i > 0) markup += " ";
    std::string part = Glib::Markup::escape_text((*line.parts)[i]);
    if (static_cast<int>(i) == picked) {
      markup += "<span weight=\"700\" foreground=\"" + hexOf(colors.ink) + "\" background=\"" +
                hexOf(colors.primary) + "\" bgalpha=\"16%\">" + part + "</span>";
    } else {
      markup += part;
    }
  }
  tile.text->setMarkup(markup);
}

// The letters so far under the clue, muted once the word is filled and left.
void CluePanel::updatePattern(Tile& tile, bool dim) {
  bool wanted = page_.settings().answersUnderClues;
  if (tile.pattern && (!wanted || dim != tile.patternDim)) {
    delete tile.pattern;
    tile.pattern = nullptr;
  }
  if (!wanted || tile.pattern) return;
  tile.pattern = Gtk::make_managed<AnswerPattern>(page_.game(), *tile.words.front(), dim);
  tile.patternDim = dim;
  tile.texts->pack_start(*tile.pattern, false, false);
  tile.pattern->show();
}

void CluePanel::updateMarkers(Tile& tile) {
  const Word* word = tile.words.front();
  std::vector<MarkerMark> marks;
  for (const auto& [label, list] : page_.game().markers()) {
    if (label == word->label()) marks = list;
  }
  if (marks == tile.marks && tile.markers->get_visible() == !marks.empty()) return;
  tile.marks = marks;
  for (auto* child : tile.markers->get_children()) delete child;
  if (!marks.empty()) {
    // The tap reaches the Game once the badge's own event is over: the change rebuilds
    // this row, badge and all.
    auto* row = Gtk::make_managed<MarkerRow>(
        marks, 18, [this, word, alive = page_.lifetime()](const MarkerMark& mark) {
          SolverPage* page = &page_;
          Glib::signal_idle().connect_once([page, word, mark, alive] {
            if (alive) page->_tapMarker(word, mark);
          });
        });
    // The slot decides the row's width; the row fills it.
    row->set_halign(Gtk::ALIGN_FILL);
    tile.markers->pack_start(*row, true, true);
    row->show_all();
  }
  tile.markers->set_visible(!marks.empty());
}

std::vector<std::string> CluePanel::tileAvatars(const Word* word) const {
  std::vector<std::string> out;
  auto it = tileOf_.find(word);
  if (it == tileOf_.end()) return out;
  for (const TileAvatars::Circle& c : it->second->avatars->circles()) {
    out.push_back(c.letter + std::to_string(c.color) + " " + c.tip);
  }
  return out;
}

Gtk::Widget* CluePanel::tileOf(const Word* word) const {
  auto it = tileOf_.find(word);
  return it == tileOf_.end() ? nullptr : it->second->box;
}

void CluePanel::selectList(int index) {
  shown_ = index;
  if (stack_) stack_->set_visible_child(std::to_string(index));
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    if (!tabs_[i]) continue;
    auto ctx = tabs_[i]->get_style_context();
    if (static_cast<int>(i) == index) {
      ctx->add_class("selected");
    } else {
      ctx->remove_class("selected");
    }
  }
}

void CluePanel::stopGlide() {
  if (glide_.tick && glide_.scroll) glide_.scroll->remove_tick_callback(glide_.tick);
  glide_ = {};
}

void CluePanel::scrollTo(const Word* word) {
  Gtk::Widget* tile = tileOf(word);
  if (!tile) return;
  auto* scroll = scrolls_[static_cast<std::size_t>(page_.game().listOf(word))];
  if (!scroll || !tile->get_realized()) return;
  int x = 0, y = 0;
  auto* child = scroll->get_child();
  auto* inner = child ? dynamic_cast<Gtk::Bin*>(child)->get_child() : nullptr;
  if (!inner || !tile->translate_coordinates(*inner, 0, 0, x, y)) return;
  auto adj = scroll->get_vadjustment();
  double view = adj->get_page_size();
  double h = tile->get_allocated_height();
  double target = y - 0.35 * std::max(0.0, view - h);
  target =
      std::clamp(target, adj->get_lower(), std::max(adj->get_lower(), adj->get_upper() - view));
  stopGlide();
  if (!animationsOn() || !scroll->get_mapped() || adj->get_value() == target) {
    adj->set_value(target);
    return;
  }
  glide_.scroll = scroll;
  glide_.from = adj->get_value();
  glide_.to = target;
  glide_.tick = scroll->add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    gint64 now = clock->get_frame_time();
    if (glide_.start < 0) glide_.start = now;
    double t = std::min(1.0, static_cast<double>(now - glide_.start) / kGlideMicros);
    glide_.scroll->get_vadjustment()->set_value(glide_.from +
                                                (glide_.to - glide_.from) * easeOutCubic(t));
    if (t < 1) return true;
    glide_ = {};
    return false;
  });
}

void SolverPage::_selectList(int index) {
  _listIndex = index;
  if (cluePanel_) cluePanel_->selectList(index);
}

}  // namespace quillet

namespace quillet {

void SolverPage::_pickMarkerForTile(const Word* word) {
  std::optional<MarkerRect> rect;
  Gtk::Widget* tile = cluePanel_ ? cluePanel_->tileOf(word) : nullptr;
  int x = 0, y = 0;
  if (auto* top = tile ? tile->get_toplevel() : nullptr;
      top && tile->get_mapped() && tile->translate_coordinates(*top, 0, 0, x, y)) {
    rect = MarkerRect{double(x), double(y), double(tile->get_allocated_width()),
                      double(tile->get_allocated_height())};
  }
  _pickMarker(word, rect, false);
}

void SolverPage::_tapMarker(const Word* word, const MarkerMark& mark) {
  if (mark.by() == game_->myId) {
    game_->toggleMarker(*word, mark.marker(), mark.initial());
  } else if (!_isClient()) {
    game_->clearMarker(*word, mark.marker(), mark.by());
  }
  _refocus();
}

}  // namespace quillet
