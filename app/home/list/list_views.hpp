#pragma once

// The views the library list recycles: a puzzle row (wide or compact), a group heading
// and a feed header. A view is made once and then shows one item after another: `bind`
// puts an item and its position into the widgets it already has.

#include <atkmm/object.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/gesturelongpress.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "home/list/list_context.hpp"
#include "home/list/row_text.hpp"
#include "home/model/library_sections.hpp"
#include "kit/ui_kit.hpp"

namespace quillet {
class AppLocalizations;
}

namespace quillet::home_list {

class RowMenu;

enum class ViewKind { heading, feedHeader, wideRow, compactRow };

ViewKind viewKindOf(const home_model::LibraryItem& item, bool compact);

// "—" for an entry without a date, else its short date in the current language.
std::string dateText(const Entry& entry);
// The feed column: the first feed's name, "+ n" for the others.
std::string feedLabel(const ListContext& context, const Entry& entry);

// The optional parts a puzzle row of `kind` shows for a row item, as the bits of the row's
// `shape`, worked out from the entry alone: the list measures the shapes of items ahead
// of binding them.
unsigned rowShape(const ListContext& context, const home_model::LibraryItem& item, ViewKind kind);

class ItemView : public Gtk::EventBox {
 public:
  ItemView(ListContext& context, ViewKind kind);
  ViewKind kind() const { return kind_; }
  int index() const { return index_; }
  virtual void bind(const home_model::LibraryItem& item, int index) = 0;

  // Which of the view's optional parts the bound item shows. Views of one kind and shape
  // whose text is all Latin are equally tall at one width and text size; `latinText`
  // false means the text may need fonts of other heights, so the view is measured alone.
  unsigned shape() const { return shape_; }
  bool latinText() const { return latinText_; }
  // The height the list gives the view: height queries answer it without laying out the
  // children. 0 lets the children decide (to measure the view).
  void setHeight(int height);

 protected:
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;

  ListContext& context_;
  ViewKind kind_;
  int index_ = -1;
  unsigned shape_ = 0;
  bool latinText_ = true;

 private:
  int height_ = 0;
};

// A label of one line whose height is measured once for its style: any text in the Latin
// blocks sets one line of the interface font, as tall as any other, so that a new text
// never lays the label out to learn its height. Text in other scripts may take fonts of
// other heights and is measured each time.
class LineLabel : public Gtk::Label {
 public:
  LineLabel() = default;

 protected:
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_style_updated() override;

 private:
  mutable int minimum_ = -1, natural_ = -1;  // -1: not measured for this style
};

// A label of one line with a shorter form of its text: where the whole text does not fit
// the width it is given, the shorter one is shown, cut with an ellipsis only when that does
// not fit either.
class ShortenedLabel : public LineLabel {
 public:
  ShortenedLabel();
  ~ShortenedLabel() override;
  void setTexts(std::string whole, std::string shorter);
  const std::string& whole() const { return whole_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_style_updated() override;

 private:
  // The text for `width` pixels.
  const std::string& textFor(int width);

  std::string whole_, shorter_;
  int wholeWidth_ = -1;  // whole_'s width in pixels, -1: not measured for this text
  sigc::connection pending_;
};

// A small bar filled to a share in the progress amber; with `namesShare`, its tooltip
// gives the share in percent.
class ProgressBar : public Gtk::DrawingArea {
 public:
  ProgressBar(int width, int height, bool namesShare = false);
  void setValue(double value);
  double value() const { return value_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double value_ = 0;
  bool namesShare_;
};

// What the wide and the compact puzzle rows share: the identity, the animated
// background, the gestures, the row menu, the checkbox, the title with its badges and
// the trailing stars and favourite button.
class PuzzleRow : public ItemView {
 public:
  PuzzleRow(ListContext& context, ViewKind kind, RowMenu& menu);
  ~PuzzleRow() override;
  void bind(const home_model::LibraryItem& item, int index) override;

  const Entry* entry() const { return entry_; }
  const std::string& rowId() const { return rowId_; }
  bool suggested() const { return suggested_; }
  Gtk::CheckButton& check() { return check_; }
  // The texts the row draws.
  RowText& title() { return title_; }
  RowText& status() { return status_; }
  Gtk::Button& favorite() { return favorite_; }
  ProgressBar& progress() { return progress_; }
  // The background as it is painted now (the end of a running animation).
  Gdk::RGBA background() const { return target_; }
  // What a tap, a double tap and the menu gesture do.
  void tap();
  void doubleTap();
  void openMenu(double x, double y);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;
  // The parts of a row that the layouts place differently.
  virtual void bindCells(const Entry& entry) = 0;
  // The row's texts after its title, as its accessible description.
  virtual std::string cellsText() const = 0;

  // Sets the image to a glyph in a colour (the pixbufs are cached); nothing when it shows
  // that glyph already.
  void setGlyph(Gtk::Image& image, std::string_view icon, int size, const Gdk::RGBA& color);
  // Sets a tooltip that only this row sets, remembered in `shown`.
  static void setOwnTooltip(Gtk::Widget& widget, std::string& shown, const std::string& text);
  void bindStars(const Entry& entry, int size);
  void bindYourStars(const Entry& entry);

  RowMenu& menu_;
  const Entry* entry_ = nullptr;
  std::string rowId_;
  bool suggested_ = false;
  bool done_ = false;
  int badgeSize_;

  Gtk::CheckButton check_;
  RowText title_;
  Gtk::Image favBadge_, doneBadge_, suggestedBadge_;
  Gtk::Box yourSlot_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Box starsSlot_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Button favorite_;
  Gtk::Image favoriteGlyph_;
  RowText status_{RowText::Width::whole, RowText::Sharing::shared};
  ProgressBar progress_;

 private:
  void animateTo(const Gdk::RGBA& target, bool animate);
  // Sets the accessible's name or description when it differs from what was set last.
  static void nameAccessible(const Glib::RefPtr<Atk::Object>& accessible, std::string& shown,
                             const std::string& name);

  // What each glyph image shows: its icon, size and colour.
  struct ShownGlyph {
    const Gtk::Image* image;
    std::string_view icon;
    int size;
    Gdk::RGBA color;
  };
  std::vector<ShownGlyph> glyphs_;
  std::string favoriteTip_;
  // The accessibles of the row and its checkbox, and the names and description last given.
  Glib::RefPtr<Atk::Object> accessible_, checkAccessible_;
  std::string accessibleName_, accessibleDescription_, checkName_;
  std::shared_ptr<const AppLocalizations> checkMessages_;  // the messages checkName_ is in

  std::optional<std::pair<double, int>> shownStars_{std::pair{-1.0, -1}};
  int shownYours_ = -1;
  Glib::RefPtr<Gtk::GestureMultiPress> press_;
  Glib::RefPtr<Gtk::GestureLongPress> longPress_;
  bool menuOpened_ = false;
  bool pressedHere_ = false;
  bool playedOnPress_ = false;  // the last press was a double tap's second, which played
  bool hovered_ = false;
  bool binding_ = false;
  Gdk::RGBA from_, target_, shown_;
  gint64 animationStart_ = 0;
  guint tick_ = 0;
};

class WideRow : public PuzzleRow {
 public:
  WideRow(ListContext& context, RowMenu& menu);
  RowText& date() { return date_; }
  Gtk::Box& starsSlot() { return starsSlot_; }
  RowText& feed() { return feed_; }
  RowText& author() { return author_; }

 protected:
  void bindCells(const Entry& entry) override;
  std::string cellsText() const override;

 private:
  Gtk::Box cells_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Box checkBox_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Box titleLine_{Gtk::ORIENTATION_HORIZONTAL, 0};
  RowText date_{RowText::Width::column}, feed_{RowText::Width::column},
      author_{RowText::Width::column};
  Gtk::Image note_, pdf_;
  std::string noteTip_;
};

class CompactRow : public PuzzleRow {
 public:
  CompactRow(ListContext& context, RowMenu& menu);
  RowText& details() { return details_; }

 protected:
  void bindCells(const Entry& entry) override;
  std::string cellsText() const override;

 private:
  Gtk::Box cells_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Box lines_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box titleLine_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Box detailLine_{Gtk::ORIENTATION_HORIZONTAL, 0};
  RowText details_;
};

class HeadingView : public ItemView {
 public:
  HeadingView(ListContext& context, bool compact);
  void bind(const home_model::LibraryItem& item, int index) override;
  Gtk::Label& text() { return text_; }

 private:
  Gtk::Box line_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Image heart_;
  Gtk::Label text_, note_;
};

class FeedHeaderView : public ItemView {
 public:
  FeedHeaderView(ListContext& context, bool compact);
  void bind(const home_model::LibraryItem& item, int index) override;

  const std::string& feedId() const { return feedId_; }
  Gtk::Label& name() { return name_; }
  Gtk::Label& byLine() { return byLine_; }
  Gtk::Button& plus() { return plus_; }
  Gtk::Button& support() { return support_; }
  Gtk::Button& favorite() { return favorite_; }
  bool collapsed() const { return collapsed_; }

 protected:
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;

 private:
  void bindPlus(const LibraryFeed& feed);

  std::string feedId_;
  bool collapsed_ = false;
  bool pressedHere_ = false;
  Gtk::Box line_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Box foldBox_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Image fold_;
  Gtk::Box titleArea_{Gtk::ORIENTATION_HORIZONTAL, 0};
  TitleRoom* room_;
  Gtk::Box badgeSlot_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Box streakSlot_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Widget* nameCap_;
  Gtk::Label name_, pill_;
  ShortenedLabel byLine_;
  Gtk::Button support_, plus_, favorite_;
  Gtk::Image supportGlyph_, plusGlyph_, favoriteGlyph_;
  std::string shownBadge_ = "-";
  std::optional<FeedStreak> shownStreak_;
  std::string supportLink_;
  std::function<void()> plusAction_;
};

}  // namespace quillet::home_list
