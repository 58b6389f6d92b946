#pragma once

// The small controls the library screen's suggestion cards are made of: the coloured
// pill, the favourite button, the slots that hold the community stars, the user's stars
// chip and the grid preview (each replaced only when what it shows changes), a text that
// opens the info dialog, the outlined action buttons, and the cross-fade between the old
// and the new card when the suggestion changes.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "home/card/card_facts.hpp"
#include "home/model/library_model.hpp"
#include "kit/ui_kit.hpp"
#include "puzzle/puz_file.hpp"

namespace quillet {

class GridPreview;
class HomePageActions;

namespace home_card {

// The text scale the card heights follow: the text scaler's size of 10 over 10, at least 1.
double cardTextScale();

// The colour of a pill's tone in the current theme.
Gdk::RGBA toneColor(PillTone tone);

// A short upper-case fact in `color` on a fully rounded patch of the same colour at 12 %,
// one line scaled down to fit; its text grows with the text scale up to 1.2 times.
class Pill : public Gtk::Box {
 public:
  Pill();
  void set(const std::string& text, const Gdk::RGBA& color);
  const std::string& text() const { return text_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  OneLine* line_;
  std::string text_;
  std::string markup_;
  Gdk::RGBA color_;
};

// The heart button of an entry: filled while it is a favourite.
class FavoriteButton : public Gtk::Button {
 public:
  explicit FavoriteButton(std::function<void()> onToggle);
  void set(bool favorite);
  bool favorite() const { return favorite_; }

 private:
  void restyle();
  bool favorite_ = false;
  std::optional<bool> shown_;
  Gtk::Image* icon_;
};

// A text that opens the info dialog when clicked anywhere in its box, with the pointing
// hand over it.
class InfoLink : public Gtk::EventBox {
 public:
  InfoLink(Gtk::Widget& child, std::function<void()> onTap);

 protected:
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_button_release_event(GdkEventButton* event) override;

 private:
  std::function<void()> onTap_;
};

// Holds the community stars of an entry at one size.
class CommunityStarsSlot : public Gtk::Box {
 public:
  explicit CommunityStarsSlot(int size);
  void set(std::optional<home_model::CommunityStars> stars);

 private:
  int size_;
  std::optional<std::optional<home_model::CommunityStars>> shown_;
};

// Holds the user's stars chip, or nothing. A tap runs the slot's action.
class YourStarsSlot : public Gtk::Box {
 public:
  YourStarsSlot(std::function<void()> onTap, bool dense);
  void set(int stars);  // 0: no chip
  int stars() const { return stars_; }

 private:
  std::function<void()> onTap_;
  bool dense_;
  int stars_ = -1;
};

// The grid of the parsed puzzle in a `side` × `side` box, or a white sheet with a PDF
// glyph (and, when `pdfLabel`, "PDF only" under it) when there is none.
class PreviewSlot : public Gtk::Box {
 public:
  PreviewSlot(int side, int sheetWidth, int glyphSize, bool pdfLabel);
  void set(const std::optional<PuzFile>& puzzle);
  bool showsSheet() const { return sheet_->get_visible(); }

 protected:
  // A square of `side` whatever the grid: a larger grid is drawn smaller, never taller.
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  int side_;
  GridPreview* preview_ = nullptr;
  Gtk::Widget* sheet_;
};

// An outlined button of the cards' actions, holding `content`.
Gtk::Button* outlinedButton(Gtk::Widget& content, const std::string& name);
// An icon and a one-line label side by side, for a button.
struct IconLabel {
  Gtk::Box* box;
  Gtk::Image* icon;
  ButtonLabel* label;
};
IconLabel iconLabel(int iconSize, int spacing, Gtk::Orientation orientation);
// Sets the glyph of an icon image.
void setGlyph(Gtk::Image& image, std::string_view icon, int size, const Gdk::RGBA& color);

// Paints a card's surface: the palette's card gradient from the top left to the bottom
// right, rounded by `radius`, with a thin outline.
void paintCardSurface(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
                      double radius);

// A column that asks for no height of its own: what does not fit in the height it gets
// is cut off at its bottom edge.
class ClipColumn : public Gtk::Box {
 public:
  explicit ClipColumn(int spacing);

 protected:
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
};

// A face of a card: the widgets that show one entry (or "nothing to suggest"), updated in
// place. `identity` is the entry's name, or "none".
class CardFace : public Gtk::Box {
 public:
  CardFace() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {}
  virtual void present(const Entry* entry) = 0;
  const std::string& identity() const { return identity_; }

 protected:
  std::string identity_;
};

// Two faces of a card in one place: when the identity of what is shown changes, the other
// face takes the new entry and fades in over 220 ms (ease-out) while the shown one fades
// out (ease-in); the same identity updates the shown face in place.
class CardFader : public Gtk::Grid {
 public:
  static constexpr int fadeMs = 220;

  CardFader(CardFace& first, CardFace& second);
  void present(const Entry* entry);
  CardFace& shown() { return *faces_[front_]; }
  // Whether a cross-fade runs now.
  bool fading() const { return fade_ != 0; }

 private:
  void finish();

  std::array<CardFace*, 2> faces_;
  int front_ = 0;
  guint fade_ = 0;
  gint64 start_ = -1;
};

// The actions both cards offer on their entry, bound to the page's actions and the state's
// operations: Play, the favourite button, Print, the done mark and Restart. `entry` is the
// face's entry (none: the buttons do nothing). Print and the done mark show their glyph
// beside their label, or above it with `stacked`.
struct EntryButtons {
  EntryButtons(HomePageActions& actions, const std::optional<Entry>& entry, bool stacked);

  // Labels, tooltips and what may be pressed, for the facts of the entry.
  void show(const CardFacts& facts, const std::string& doneLabel, bool favorite, bool printing);
  // The glyphs in the theme's colours; the done button's own style sheet after `doneCss`.
  void paint(const CardFacts& facts, const std::string& doneCss);

  Gtk::Button* play;
  IconLabel playFace;
  FavoriteButton* favorite;
  Gtk::Button* print;
  IconLabel printFace;
  Gtk::Button* done;
  IconLabel doneFace;
  Glib::RefPtr<Gtk::CssProvider> doneStyle;
  Gtk::Button* restart;
  Gtk::Image* restartIcon;
};

// A face that shows one entry of the page (or "Nothing to suggest right now."): it keeps
// the entry and its facts and holds the action buttons; a face of its own lays out the
// entry's widgets in `content_` and fills them in `showEntry`.
class EntryFace : public CardFace {
 public:
  void present(const Entry* entry) final;

 protected:
  EntryFace(HomePageActions& actions, Gtk::Orientation orientation, int spacing, int inset,
            bool stackedButtons);
  virtual void showEntry(const Entry& entry, const std::optional<PuzFile>& puzzle,
                         const home_model::LibraryModel& model) = 0;
  // The info dialog of the entry.
  void info();
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

  HomePageActions& actions_;
  std::optional<Entry> entry_;
  CardFacts facts_;
  Gtk::Label* none_;
  Gtk::Box* content_;
  EntryButtons buttons_;
};

// A card of the page showing the model's suggestion in one of its two faces, `height`
// high at the text scale.
class FadingCard : public Gtk::Box {
 public:
  // Shows the model's suggestion as the state now has it.
  void refresh();
  CardFader& fader() { return *fader_; }

 protected:
  FadingCard(HomePageActions& actions, CardFace& first, CardFace& second,
             double (*height)(double textScale));

 private:
  HomePageActions& actions_;
  CardFader* fader_;
  double (*height_)(double);
};

// A press on Play while it cannot be used still reaches the page's play, which says why
// (a disabled button takes no clicks of its own). `row` holds Play; the gesture sees the
// press before the button does.
Glib::RefPtr<Gtk::GestureMultiPress> sayWhyNoPlay(Gtk::Widget& row, Gtk::Button& play,
                                                  std::function<void()> why);

}  // namespace home_card
}  // namespace quillet
