// The clue panel: one list of clue tiles per clue list of the Game, as tabs or, where
// there is room and the settings ask for it, two lists side by side.

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/viewport.h>

#include <algorithm>

#include "game/game.hpp"
#include "game/key_hints.hpp"
#include "game/solver_page.hpp"
#include "game/solver_widgets.hpp"
#include "game/streamer.hpp"
#include "l10n/l10n.hpp"
#include "party/session.hpp"
#include "platform/text.hpp"
#include "settings.hpp"
#include "ui_kit.hpp"
#include "ui_theme.hpp"

namespace quillet {

namespace {

// Short form for adding a CSS class. The whole panel is styled this way, and tileState later reads
// some of these classes back.
void style(Gtk::Widget& w, const std::string& name) {
  w.get_style_context()->add_class(name);
}

// Maps any colour number to 0 to 7, the range of the class suffixes that updateTile removes. C++'s
// % keeps the sign of the left side, so -3 % 8 is -3, and adding 8 turns it into 5.
long long colorIndex(long long n) {
  long long i = n % 8;
  return i < 0 ? i + 8 : i;
}

// A word's letters so far, "_" for an empty square, one space apart.
std::string answerSoFar(const Game& game, const Word& word) {
  // Squares holding "A", nothing and "QU" give "A _ QU": a square with several letters stays one
  // piece, and no space leads the text because the separator is added only once out has content.
  std::string out;
  for (int cell : word.cells) {
    if (!out.empty()) out += " ";
    const std::string& v = game.fill()[static_cast<std::size_t>(cell)];
    out += v.empty() ? "_" : v;
  }
  return out;
}

// Words grouped by the line they lie on; words without a line count as one line.
std::vector<std::vector<const Word*>> byLine(const std::vector<const Word*>& words) {
  std::vector<std::vector<const Word*>> groups;
  for (const Word* w : words) {
    // Two empty optionals compare equal, which is what puts a run of words without a line into one
    // group.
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

// Creates no children yet. The layout depends on the width, so build waits until on_size_allocate
// has one.
CluePanel::CluePanel(SolverPage& page) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), page_(page) {
  set_name("clue-panel");
  style(*this, "solver-panel");
  shown_ = page.listIndex();
}

// Picks the layout from the width just given and schedules a rebuild when it differs from the one
// on screen.
void CluePanel::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  const Settings& s = page_.settings();
  bool both = solver_layout::bothFit(allocation.get_width(), s.clueLayout == "both",
                                     static_cast<int>(page_.game().clueLists().size()));
  // built_ lets the first allocation through even when the wanted layout equals the initial value
  // of sideBySide_. After that, an allocation that keeps the layout keeps the tiles too.
  if (built_ && both == sideBySide_) return;
  // The waiting callback captured an older value of both, so it is dropped before a new one is
  // queued.
  rebuildPending_.disconnect();
  // Children are replaced from an idle callback because doing it here would change the widget tree
  // in the middle of GTK's layout pass. New tiles carry no state, so update has to follow build,
  // and the scroll position is set last. Returning false makes the callback run once.
  rebuildPending_ = Glib::signal_idle().connect([this, both] {
    build(both);
    update(page_._remote().players);
    page_.scrollToCurrent();
    return false;
  });
}

// Replaces the whole content of the panel. It can run repeatedly, since it first resets everything
// that an earlier run stored.
void CluePanel::build(bool sideBySide) {
  // Deleting the children destroys the widgets below them. tiles_, tileOf_, scrolls_, tabs_ and
  // stack_ all point into that tree, so they are reset before new widgets are made.
  for (auto* child : get_children()) delete child;
  tiles_.clear();
  tileOf_.clear();
  scrolls_.clear();
  tabs_.clear();
  stack_ = nullptr;
  built_ = true;
  sideBySide_ = sideBySide;
  const auto& lists = page_.game().clueLists();
  // Both vectors need their full size before tabs() and list() run, because those store their
  // widgets by list index instead of appending.
  scrolls_.resize(lists.size(), nullptr);
  tabs_.resize(lists.size(), nullptr);
  // Side by side, each list gets a column with its own single tab above it, and stack_ stays null.
  // Otherwise one strip of tabs sits above a stack with one list visible.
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
  // A GtkStack switches only to a child that is itself shown, so show_all has to come before
  // selectList. Passing shown_ keeps the chosen list across a change of layout.
  show_all();
  selectList(shown_);
}

// Makes a row with one tab per list, or with just the tab of list `only`, and records each button
// in tabs_ so that selectList can highlight it.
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
    auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    inner->set_halign(Gtk::ALIGN_CENTER);
    auto* name = Gtk::make_managed<Gtk::Label>(page_._listName(i));
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    auto* count = Gtk::make_managed<Gtk::Label>(
        std::to_string(lists[static_cast<std::size_t>(i)].second.size()));
    style(*count, "solver-tab-count");
    inner->pack_start(*name, false, true);
    inner->pack_start(*count, false, false);
    tab->add(*inner);
    // The click goes to the page, not straight to selectList: SolverPage::_selectList stores the
    // index and then calls back into this panel, which keeps the two in step.
    tab->signal_clicked().connect([this, i] {
      page_._selectList(i);
      page_._refocus();
    });
    tabs_[static_cast<std::size_t>(i)] = tab;
    strip->pack_start(*tab, true, true);
  }
  row->pack_start(*strip, true, true);
  // The combined strip has the random clue button. Side by side, the first column goes without it,
  // so two lists show it once, at the far end.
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

// Builds the scrolling column of tiles for one list. The containers own the widgets, while tiles_
// owns the Tile records that point to them.
Gtk::Widget* CluePanel::list(int index) {
  const Game& g = page_.game();
  const auto& words = g.clueLists()[static_cast<std::size_t>(index)].second;
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Without horizontal scrolling the column has to fit the panel's width, so long clues wrap.
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_name("clue-list-" + std::to_string(index));
  scrolls_[static_cast<std::size_t>(index)] = scroll;
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_top(4);
  column->set_margin_bottom(24);
  bool lines = g.puz().extras().lines.has_value();
  std::vector<std::vector<const Word*>> groups;
  if (lines) {
    groups = byLine(words);
  } else {
    // Without line numbering each word forms a group of its own and so gets its own tile.
    for (const Word* w : words) groups.push_back({w});
  }
  bool answers = page_.settings().answersUnderClues;
  for (auto& group : groups) {
    auto tile = std::make_unique<Tile>();
    tile->words = group;
    const Word* first = group.front();
    tile->box = Gtk::make_managed<Gtk::EventBox>();
    style(*tile->box, "solver-tile");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    std::string number = first->line ? first->line->label : first->name;
    tile->number = Gtk::make_managed<Gtk::Label>(number);
    style(*tile->number, "solver-tile-number");
    tile->number->set_size_request(34, -1);
    tile->number->set_xalign(1);
    tile->number->set_yalign(0);
    tile->number->set_valign(Gtk::ALIGN_START);
    row->pack_start(*tile->number, false, false);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    std::string text = first->clue;
    // A tile shared by several words shows the text of the whole line. A line with a single word
    // shows that word's clue.
    if (first->line && group.size() > 1) text = first->line->text;
    tile->text = Gtk::make_managed<Gtk::Label>(text);
    if (first->line)
      tile->text->set_name(std::string("line-") + (first->across ? "row" : "column") + "-" +
                           std::to_string(first->line->place.line));
    style(*tile->text, "solver-tile-text");
    tile->text->set_xalign(0);
    tile->text->set_line_wrap(true);
    tile->text->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    // Keeps the label's natural width tiny so that a long clue can't widen the panel. The label
    // still fills the row, because its box is packed to expand.
    tile->text->set_max_width_chars(1);
    texts->pack_start(*tile->text, false, false);
    // The setting is read while building, so a tile keeps its choice until the next build.
    // updateTile tests the pointer before it writes the letters.
    if (answers) {
      tile->answer = Gtk::make_managed<Gtk::Label>();
      style(*tile->answer, "solver-tile-answer");
      tile->answer->set_xalign(0);
      texts->pack_start(*tile->answer, false, false);
    }
    row->pack_start(*texts, true, true);
    tile->avatars = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->pack_start(*tile->avatars, false, false);
    tile->box->add(*row);
    // The Tile lives on the heap behind a unique_ptr, so this address stays valid when tiles_
    // grows or the pointer is moved into it. The click handler and tileOf_ both rely on that.
    Tile* raw = tile.get();
    tile->box->signal_button_release_event().connect([this, raw](GdkEventButton* e) {
      // Other mouse buttons return false, which lets the event travel on to parent widgets.
      if (e->button != 1) return false;
      tapped(*raw);
      return true;
    });
    column->pack_start(*tile->box, false, false);
    // Every word of the group leads to the same tile, so a lookup works from whichever word is
    // current.
    for (const Word* w : group) tileOf_[w] = raw;
    tiles_.push_back(std::move(tile));
  }
  scroll->add(*column);
  return scroll;
}

// A tap on a tile without the current word selects its first word. On a shared tile that already
// holds it, taps step through the words and wrap: with three words and the last one current, (2 +
// 1) % 3 gives index 0.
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

// Calls before the first build do nothing, and nothing is lost, since the idle callback that
// builds the tiles calls update right afterwards.
void CluePanel::update(const std::unordered_map<const Word*, std::vector<Player>>& players) {
  if (!built_) return;
  for (auto& tile : tiles_) updateTile(*tile, players);
}

// Reads the classes from the widget itself, so it reports what updateTile last applied. A word
// without a tile gives the same empty list as a tile with none of the four classes.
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

// Works out the look of a tile from the game and the players, then touches style classes and
// avatars only if their keys differ from the stored ones.
void CluePanel::updateTile(Tile& tile,
                           const std::unordered_map<const Word*, std::vector<Player>>& players) {
  const Game& g = page_.game();
  const Word* current = g.currentWord();
  const Word* crossing = g.crossingWord();
  auto refs = g.currentRefs();
  // A shared tile reacts to each of its words, not just to the first.
  auto has = [&](const Word* w) {
    return std::find(tile.words.begin(), tile.words.end(), w) != tile.words.end();
  };
  bool isCurrent = current && has(current);
  bool isCrossing = crossing && has(crossing);
  bool referenced = std::any_of(refs.begin(), refs.end(), has);
  // A shared tile counts as done only when all its words are filled.
  bool filled = std::all_of(tile.words.begin(), tile.words.end(),
                            [&](const Word* w) { return g.wordFilled(*w); });
  // Players are gathered in the order of the tile's words. The first one found decides the colour
  // below.
  std::vector<Player> here;
  for (const Word* w : tile.words) {
    if (auto it = players.find(w); it != players.end()) {
      here.insert(here.end(), it->second.begin(), it->second.end());
    }
  }
  // One state wins when several apply: a tile that is both referenced and crossing shows as
  // referenced.
  std::string state = isCurrent    ? "current"
                      : referenced ? "referenced"
                      : isCrossing ? "crossing"
                                   : "";
  std::string tint, bar;
  // The current tile has a bar in the user's own colour. Elsewhere the first player there sets the
  // bar, and a tint is added only if no state class is set: colour 10 gives solver-bar-2 and
  // solver-tint-2 on a plain tile, but just the bar on a crossing one.
  if (isCurrent) {
    bar = "solver-bar-" + std::to_string(colorIndex(page_.settings().playerColor));
  } else if (!here.empty()) {
    bar = "solver-bar-" + std::to_string(colorIndex(here.front().color));
    if (state.empty()) tint = "solver-tint-" + std::to_string(colorIndex(here.front().color));
  }
  // A finished crossing tile with a player of colour 2 gives "crossing||solver-bar-2|done".
  // Whatever affects the classes has to be part of this key, or a change would go unnoticed.
  std::string key = state + "|" + tint + "|" + bar + "|" + (filled && !isCurrent ? "done" : "");
  if (key != tile.state) {
    auto ctx = tile.box->get_style_context();
    // Clears every class that could have been set earlier, so the old look need not be known.
    for (const char* c : {"current", "crossing", "referenced", "done"}) ctx->remove_class(c);
    for (int i = 0; i < 8; ++i) {
      ctx->remove_class("solver-bar-" + std::to_string(i));
      ctx->remove_class("solver-tint-" + std::to_string(i));
    }
    if (!state.empty()) ctx->add_class(state);
    if (!tint.empty()) ctx->add_class(tint);
    if (!bar.empty()) ctx->add_class(bar);
    if (filled && !isCurrent) ctx->add_class("done");
    tile.state = key;
  }
  // Set on each update, because typing a letter need not change the key above. Of a shared tile,
  // the first word's letters are shown.
  if (tile.answer) tile.answer->set_text(answerSoFar(g, *tile.words.front()));

  // Other players on the word: a coloured circle with the first letter of the name.
  std::string avatarKey;
  for (const Player& p : here)
    avatarKey += p.id + ":" + p.name + ":" + std::to_string(p.color) + ";";
  if (avatarKey != tile.avatarKey) {
    tile.avatarKey = avatarKey;
    for (auto* child : tile.avatars->get_children()) delete child;
    const Settings& s = page_.settings();
    // A shared tile shows at most three avatars, a tile with one word shows all of them.
    std::size_t most = tile.words.size() > 1 ? 3 : here.size();
    for (std::size_t i = 0; i < here.size() && i < most; ++i) {
      const Player& p = here[i];
      // The first letter is taken by code point, not by byte, so "émile" gives a whole "É" and not
      // half a character.
      std::string first =
          p.name.empty() ? "?" : text::toUpper(text::toUtf8(text::codePoints(p.name).substr(0, 1)));
      auto* avatar = Gtk::make_managed<Gtk::Label>(first);
      style(*avatar, "solver-avatar");
      style(*avatar, "solver-player-" + std::to_string(colorIndex(p.color)));
      avatar->set_valign(Gtk::ALIGN_START);
      // With streamer mode on, or other names switched off, the tooltip gets initials in place of
      // the full name.
      std::string name = s.streamerMode || !s.showOtherNames ? streamer::initials(p.name) : p.name;
      avatar->set_tooltip_text(L10n::current().solverPlayerHere(name));
      tile.avatars->pack_start(*avatar, false, false);
    }
    tile.avatars->show_all();
  }
}

// Returns null for a word without a tile, which scrollTo takes as nothing to do.
Gtk::Widget* CluePanel::tileOf(const Word* word) const {
  auto it = tileOf_.find(word);
  return it == tileOf_.end() ? nullptr : it->second->box;
}

// Switches the stack, if there is one, by the name that build gave the child, and moves the
// highlight. Side by side, both lists stay visible and only the highlight changes.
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

// Brings the word's tile into view within its own list. An unrealized tile has no usable position
// yet, so the call then does nothing.
void CluePanel::scrollTo(const Word* word) {
  Gtk::Widget* tile = tileOf(word);
  if (!tile) return;
  auto* scroll = scrolls_[static_cast<std::size_t>(page_.game().listOf(word))];
  if (!scroll || !tile->get_realized()) return;
  int x = 0, y = 0;
  auto* child = scroll->get_child();
  // The scrolled window wraps the plain box in a viewport, so the column is one level further
  // down. Measuring against the column gives a y that doesn't depend on the current scroll
  // position.
  auto* inner = child ? dynamic_cast<Gtk::Bin*>(child)->get_child() : nullptr;
  if (!inner || !tile->translate_coordinates(*inner, 0, 0, x, y)) return;
  auto adj = scroll->get_vadjustment();
  double view = adj->get_page_size();
  double h = tile->get_allocated_height();
  // Leaves 35% of the spare height above the tile: y 900, view 500 and height 100 give 900 - 0.35
  // * 400 = 760. A tile taller than the view has no spare height and is aligned at its top.
  double target = y - 0.35 * std::max(0.0, view - h);
  // If the content is shorter than the view, upper - view falls below lower. The inner max
  // prevents that, because std::clamp requires its bounds in order.
  target =
      std::clamp(target, adj->get_lower(), std::max(adj->get_lower(), adj->get_upper() - view));
  adj->set_value(target);
}

// Stores the choice even while there is no panel, and passes it on when there is one.
void SolverPage::_selectList(int index) {
  _listIndex = index;
  if (cluePanel_) cluePanel_->selectList(index);
}

}  // namespace quillet
