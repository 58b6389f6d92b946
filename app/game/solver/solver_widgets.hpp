#pragma once

// The parts of the solving screen: its header, the clue bar, the clue card and the
// clue panel. Each is built for one layout of the screen and updated in place at every
// change of the Game; the screen builds them anew when the layout changes.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/gesturelongpress.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "game/model/assists.hpp"
#include "game/model/clue_marker.hpp"
#include "game/solver/animation.hpp"
#include "game/solver/clue_swipe.hpp"
#include "game/solver/solver_rules.hpp"

namespace quillet {

class AnswerPattern;
class DrawnLine;
class SolverPage;
class TileAvatars;
class TileText;
struct Player;
struct Word;

// Installs the screen's style sheet (once; it follows the theme).
void installSolverStyle();

// The coloured top bar: back, the title with the status line, progress and time, the
// assist menus and the screen's buttons. Wide from 720 pixels on, compact below.
class SolverHeader : public Gtk::EventBox {
 public:
  SolverHeader(SolverPage& page, bool compact, bool slim, int width);
  // Progress, time and the compact status line after a change of the Game.
  void update();
  // The clock ticked.
  void tick();
  // The caster's TV changed: the TV button's icon and the status line follow it.
  void castChanged();
  // The party changed: the players count, the status lines and the TV button follow it.
  void partyChanged();
  // The number on the players button, "" without one.
  std::string playersBadge() const;

  const std::string& progressText() const { return progressText_; }
  std::string timeText() const;
  std::string statusText() const;
  // The candidates shown in the compact bar, and whether the overflow menu is shown.
  const std::vector<std::string>& shownSlots() const { return shown_; }
  bool hasMenu() const { return menu_ != nullptr; }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  Gtk::Widget* title(double fontSize);
  // A pill with an icon and `text`.
  Gtk::Widget* chip(Gtk::Image*& icon, Gtk::Widget& text);
  Gtk::Widget* iconButton(std::string_view icon, const std::string& tooltip,
                          std::function<void()> onPressed);
  Gtk::Widget* overflowMenu(const std::vector<std::string>& hidden, bool help);
  // The TV button, for a screen that is not a guest's.
  Gtk::Widget* tvButton();
  // The players button with the party's count; it opens the people dialog.
  Gtk::Widget* playersButton();

  std::string wideStatus() const;
  std::string compactStatus() const;
  // What the status line says instead of the party while the connection to it is down.
  std::optional<std::string> connectionTrouble() const;

  SolverPage& page_;
  bool compact_;
  bool slim_;
  std::string progressText_;
  std::vector<std::string> shown_;
  Gtk::Image* progressIcon_ = nullptr;
  Gtk::Label* progressLabel_ = nullptr;
  Gtk::Image* timerIcon_ = nullptr;
  // The running time and the status line change in place: they lay out nothing while they
  // keep their size.
  DrawnLine* timerLabel_ = nullptr;
  Gtk::Widget* timerChip_ = nullptr;
  DrawnLine* status_ = nullptr;
  Gtk::Widget* menu_ = nullptr;
  Gtk::Button* tv_ = nullptr;
  // Whether the TV button shows the casting look; none before its first look.
  std::optional<bool> tvOn_;
  Gtk::Label* badge_ = nullptr;
  Gtk::Button* players_ = nullptr;
  // The look the progress icon was given (none before the first), and whether the timer's
  // icon was set.
  std::optional<bool> solvedShown_;
  bool timerIconSet_ = false;
};

// The clue bar's text area: when the word changes, what it showed leaves while the new
// text enters, both over the whole area, the leaving one underneath. The leaving text is
// a picture of the child as it was last painted; the entering one is the live child, so
// it takes taps as soon as it is there.
class ClueSlide : public Gtk::EventBox {
 public:
  ClueSlide();
  ~ClueSlide() override;
  // The child is about to show another word, reached by `move`. Call it before the child
  // changes: the picture of what it shows now is taken here.
  void change(ClueMove move);
  // The time source of the transition: a test's clock, or none for the frame clock's.
  void setClock(AnimationClock clock) { clock_ = std::move(clock); }
  bool animating() const { return tickId_ != 0; }

  // The texts as they are drawn now, bottom to top: the leaving ones, then the entering one.
  struct Layer {
    clue_bar::SlideLook look;
    bool entering = false;
  };
  std::vector<Layer> layers() const;
  // How long the running change takes in all (0 when none runs).
  Animation::Micros duration() const { return entering_.duration(); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_unmap() override;

 private:
  struct Leaving {
    Cairo::RefPtr<Cairo::Surface> picture;
    ClueMove move;
    Animation anim;
  };
  bool onTick(const Glib::RefPtr<Gdk::FrameClock>& frames);
  void stop();
  void takePicture();
  clue_bar::SlideLook lookOf(ClueMove move, bool entering, double presence) const;

  AnimationClock clock_;
  Animation entering_;
  ClueMove move_ = ClueMove::none;
  bool reduced_ = false;
  std::vector<Leaving> leaving_;
  // The child as last painted, and whether it was painted since the last change.
  Cairo::RefPtr<Cairo::Surface> picture_;
  bool pictureFresh_ = false;
  guint tickId_ = 0;
};

// The strip that shows the current clue with the controls around it.
class ClueBar : public Gtk::EventBox {
 public:
  ClueBar(SolverPage& page, int screenHeight);
  ~ClueBar() override {
    rebuildPending_.disconnect();
    stopSpring();
  }
  void update();

  std::string labelText() const;
  std::string clueText() const;
  // The crossing line, "" when it is not shown.
  std::string crossingText() const;
  const clue_bar::Modes& modes() const { return modes_; }
  Gtk::Widget& textArea() { return *textBox_; }
  ClueSlide& slide() { return *slide_; }
  Gtk::Button* previousButton() { return previous_; }
  Gtk::Button* nextButton() { return next_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void build();
  void swiped(bool forward);
  void showSwipeOffset();
  void springBack();
  void stopSpring();

  SolverPage& page_;
  int screenHeight_;
  int width_ = -1;
  clue_bar::Modes modes_;
  Gtk::Box* row_ = nullptr;
  Gtk::Label* chip_ = nullptr;
  Gtk::Box* markers_ = nullptr;
  std::vector<MarkerMark> shownMarks_;
  Gtk::EventBox* textBox_ = nullptr;
  ClueSlide* slide_ = nullptr;
  // The word the text shows; unset before the first update.
  std::optional<const Word*> shownWord_;
  Gtk::Label* clue_ = nullptr;
  Gtk::EventBox* crossingBox_ = nullptr;
  // Changes with every step along the word, in place.
  DrawnLine* crossing_ = nullptr;
  Gtk::Button* toggle_ = nullptr;
  Gtk::Button* previous_ = nullptr;
  Gtk::Button* next_ = nullptr;
  Gtk::Button* pencil_ = nullptr;
  Gtk::Button* rebus_ = nullptr;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  ClueSwipeState swipe_;
  guint springTick_ = 0;
  gint64 springStart_ = -1;
  sigc::connection rebuildPending_;
};

// The whole clue of the current word, floating under (or over) the clue bar.
class ClueCard : public Gtk::EventBox {
 public:
  ClueCard(SolverPage& page, const Word* word);
  void update();
  // How the card is drawn now: at `presence` of its opening (0 closed, 1 open), grown
  // from the top edge (`fromTop`, opening below the bar) or from the bottom one.
  void setLook(double presence);
  void setFromTop(bool fromTop) { fromTop_ = fromTop; }
  double presence() const { return presence_; }
  bool fromTop() const { return fromTop_; }
  const Word* word() const { return word_; }
  bool lifesaversOpen() const { return lifesaversOpen_; }
  // The card's whole height at `width`, scrolling aside.
  int heightFor(int width) const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void buildActions();

  SolverPage& page_;
  const Word* word_;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  Gtk::Widget* textTap_ = nullptr;
  Gtk::Widget* separator_ = nullptr;
  Gtk::Label* chip_ = nullptr;
  Gtk::Label* list_ = nullptr;
  Gtk::Box* markers_ = nullptr;
  std::vector<MarkerMark> shownMarks_;
  Gtk::Label* text_ = nullptr;
  Gtk::Box* actions_ = nullptr;
  Gtk::Box* lifesavers_ = nullptr;
  bool lifesaversOpen_ = false;
  bool actionsBuilt_ = false;
  std::tuple<bool, std::vector<Lifesaver>, bool> actionsKey_;
  double presence_ = 1;
  bool fromTop_ = true;
};

// Every clue of the puzzle: one list per clue list of the Game, as tabs or side by side.
class CluePanel : public Gtk::Box {
 public:
  explicit CluePanel(SolverPage& page);
  ~CluePanel() override;
  void update(const std::unordered_map<const Word*, std::vector<Player>>& players);
  // Scrolls the list of `word` so that its tile is in view: smoothly over 220 ms, or at
  // once when the desktop turns animations off.
  void scrollTo(const Word* word);
  // Shows the tab of list `index`.
  void selectList(int index);

  int shownList() const { return shown_; }
  // The tile of a word (for a line-numbered puzzle, of its line); none when unbuilt.
  Gtk::Widget* tileOf(const Word* word) const;
  // The state classes of a tile: "current", "crossing", "referenced", "done".
  std::vector<std::string> tileState(const Word* word) const;
  // The text of a word's tile as shown (Pango markup for a line tile with parts).
  std::string tileText(const Word* word) const;
  // The circles of other players on a word's tile, in order: the letter, the colour
  // number and the tooltip of each ("A1 Ada is here").
  std::vector<std::string> tileAvatars(const Word* word) const;
  bool sideBySide() const { return sideBySide_; }
  // Whether the lists are built for the panel's present width.
  bool settled() const { return built_ && !rebuildPending_.connected(); }
  // True while a list glides towards the current clue.
  bool scrolling() const { return glide_.tick != 0; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  struct Tile {
    std::vector<const Word*> words;
    bool line = false;  // one tile for the words of a row or column line
    Gtk::EventBox* box = nullptr;
    Gtk::Label* number = nullptr;
    TileText* text = nullptr;
    Gtk::Box* texts = nullptr;
    AnswerPattern* pattern = nullptr;
    bool patternDim = false;
    Gtk::Box* markers = nullptr;
    std::vector<MarkerMark> marks;
    TileAvatars* avatars = nullptr;
    Glib::RefPtr<Gtk::GestureLongPress> hold;
    bool held = false;  // a long press took this press: its release is no tap
    std::string state;
    // The player colours (numbers) of the tint and of the left bar, -1 for none: painted
    // by the tile itself, so that players moving from word to word only repaint tiles
    // and never restyle them.
    int tint = -1;
    int bar = -1;
    std::string textKey;
    std::string avatarKey;
  };
  // A list on its way to a new scroll position.
  struct Glide {
    Gtk::ScrolledWindow* scroll = nullptr;
    double from = 0, to = 0;
    gint64 start = -1;
    guint tick = 0;
  };
  void build(bool sideBySide);
  Gtk::Widget* tabs(std::optional<int> only);
  Gtk::Widget* list(int index);
  Tile& addTile(Gtk::Box& column, std::vector<const Word*> words, bool line);
  void updateTile(Tile& tile, const std::unordered_map<const Word*, std::vector<Player>>& players);
  void updateLineText(Tile& tile, const Word* current, const Word* crossing, bool onLine);
  void updatePattern(Tile& tile, bool dim);
  void updateMarkers(Tile& tile);
  void tapped(Tile& tile);
  // The word a long press or a secondary click on `tile` is about.
  const Word* pickedWord(const Tile& tile) const;
  void stopGlide();

  SolverPage& page_;
  bool sideBySide_ = false;
  bool built_ = false;
  int shown_ = 0;
  Gtk::Stack* stack_ = nullptr;
  std::vector<Gtk::ScrolledWindow*> scrolls_;
  std::vector<Gtk::Button*> tabs_;
  std::vector<std::unique_ptr<Tile>> tiles_;
  std::unordered_map<const Word*, Tile*> tileOf_;
  Glide glide_;
  sigc::connection rebuildPending_;
};

}  // namespace quillet
