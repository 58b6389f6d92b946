#pragma once

// The puzzle info dialog, and the pieces it shares with the puzzle intro: the coloured
// band with the title, byline, date and chips; the card with the constructor's note;
// a text whose web addresses open when clicked; and the rounded chips of the intro.

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "library/library_feed.hpp"
#include "platform/async.hpp"
#include "platform/color_scheme.hpp"
#include "puzzle/puz_file.hpp"

namespace quillet {

class Game;

// The band: on the scheme's gradient (unless the caller paints it behind), white text.
class PuzzleBand : public Gtk::Box {
 public:
  PuzzleBand(const PuzFile& puzzle, std::optional<std::string> dateLabel,
             std::optional<LibraryFeed> feed, int inset, bool large, bool withGradient);
  // Paints the scheme's gradient from the top-start to the bottom-end corner.
  static void paintGradient(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  bool large_;
  bool withGradient_;
};

// A selectable text whose web addresses are links that open outside the program.
class LinkedText : public Gtk::Label {
 public:
  LinkedText(const std::string& text, double px, double lineHeight);
  int linkCount() const { return links_; }

 private:
  void applyFontSize(double px, double lineHeight);
  int links_ = 0;
};

// The note and copyright card.
class PuzzleNoteCard : public Gtk::Box {
 public:
  PuzzleNoteCard(const std::string& notes, const std::string& copyright,
                 std::optional<std::string> heading);
};

// A rounded chip with an icon disc and a one-line label.
class FunChip : public Gtk::Box {
 public:
  FunChip(std::string_view icon, const std::string& label, Argb color);
};

// What the solver hands the info dialog besides the game.
struct PuzzleInfoOptions {
  std::optional<std::string> dateLabel;
  std::optional<LibraryFeed> feed;
  bool showHintCount = false;
  // The puzzle's feed offers no checking.
  bool noAssists = false;
  // Only when answers can be added; called after the dialog closed.
  std::function<void()> onAddAnswers;
  // Unless the player is a party guest; given "unknown" or a language code.
  std::function<void(const std::string&)> onLanguage;
  // Only when a copy can be saved; given the save button.
  std::function<void(Gtk::Widget&)> onSaveCopy;
  // The kept own grid's section (a managed widget), or none.
  Gtk::Widget* ownGridSection = nullptr;
  std::optional<std::string> pageUrl;
  std::optional<std::string> filePath;
  int players = 1;
};

// Shows the puzzle info dialog over the window of `context`; completes when it closes.
// The dialog keeps `game` while it is open.
Task<void> showPuzzleInfo(Watched<Gtk::Widget> context, std::shared_ptr<Game> game,
                          PuzzleInfoOptions options);

// Whether the Advanced section of the info dialog is open (for the whole run).
bool& puzzleInfoAdvancedOpen();
// How far the Advanced header's arrow `arrow` ("info-advanced-arrow") has turned: 0
// pointing down, 1 half a turn round.
double puzzleInfoArrowTurn(const Gtk::Widget& arrow);

}  // namespace quillet
