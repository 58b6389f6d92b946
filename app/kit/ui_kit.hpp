#pragma once

// The shared UI kit: the small pieces nearly every page uses, so that rows, cards,
// headings, dialogs and the app bar look and behave the same everywhere. Colours and
// font sizes come from the theme's style sheet (ui_theme), through the style classes
// named here.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async.hpp"

namespace Gtk {
class ButtonBox;
}

namespace quillet {

// The icons the program draws (Material Symbols, rounded).
namespace icons {
inline constexpr std::string_view arrowBack = "arrow_back";
inline constexpr std::string_view chevronRight = "chevron_right";
inline constexpr std::string_view close = "close";
inline constexpr std::string_view die = "casino-fill";
inline constexpr std::string_view favorite = "favorite-fill";
inline constexpr std::string_view person = "person-fill";
inline constexpr std::string_view playArrow = "play_arrow-fill";
inline constexpr std::string_view translate = "translate";
inline constexpr std::string_view add = "add";
inline constexpr std::string_view backspace = "backspace";
inline constexpr std::string_view keyboard = "keyboard";
inline constexpr std::string_view pencil = "edit";
inline constexpr std::string_view pencilOn = "edit-fill";
inline constexpr std::string_view restart = "restart_alt";
inline constexpr std::string_view swapHorizontal = "swap_horiz";
inline constexpr std::string_view tag = "tag";
inline constexpr std::string_view textFields = "text_fields";
inline constexpr std::string_view undo = "undo";
inline constexpr std::string_view gridOn = "grid_on";
inline constexpr std::string_view remove = "remove";
inline constexpr std::string_view centerFocus = "center_focus_strong";
}  // namespace icons

// `icon` drawn at `size` pixels in `color` (a managed image). `colored` asks for the
// icon's own colours where it has any; the vendored icons are single-coloured.
Gtk::Image* glyph(std::string_view icon, int size, const Gdk::RGBA& color, bool colored = false);
// The icon as a pixbuf (empty when the icon file cannot be read).
Glib::RefPtr<Gdk::Pixbuf> glyphPixbuf(std::string_view icon, int size, const Gdk::RGBA& color);

// False when the platform asks for no animations (reduced motion).
bool animationsOn();

// Style classes of the kit's text styles.
struct TextStyles {
  static void secondary(Gtk::Widget& w);  // 13, on-surface variant
  static void caption(Gtk::Widget& w);    // 12.5, on-surface variant
  static void error(Gtk::Widget& w);      // 13, weight 600, error colour
};

// Widths and margins that depend on the window's width.
struct Widths {
  struct Insets {
    int left, top, right, bottom;
  };
  // The outer margin of dialogs in a window `windowWidth` wide.
  static Insets dialogInset(int windowWidth);
  static int gutter(int width) { return width < 600 ? 16 : 24; }
};

enum class TileTone { normal, muted, error };

// A 40 × 40 rounded square with a centred 22-pixel glyph, coloured by tone.
class IconTile : public Gtk::Box {
 public:
  IconTile(std::string_view icon, TileTone tone);
};

// The trailing marker of a row that opens something.
class RowChevron : public Gtk::Image {
 public:
  RowChevron();

 private:
  void refresh();
};

// A circular progress indicator in a size × size box.
class Spinner : public Gtk::Spinner {
 public:
  explicit Spinner(int size = 24);
};

// A one-line text scaled down (never up) to fit the width it is given.
class OneLine : public Gtk::Widget {
 public:
  explicit OneLine(std::string text, Gtk::Align alignment = Gtk::ALIGN_CENTER);
  void set_text(const std::string& text);
  // Pango markup in place of plain text: parts of the line in sizes and weights of their
  // own, scaled down together.
  void set_markup(const std::string& markup);
  // The text as shown (the markup's text without its tags).
  const std::string& text() const { return text_; }
  // The scale the text is drawn at (1 when it fits).
  double scale() const { return scale_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_style_updated() override;

  Glib::RefPtr<Pango::Layout> layout() const;
  std::string text_;
  std::string markup_;
  Gtk::Align alignment_;
  double scale_ = 1;
  bool hidden_ = false;
};

// A one-line button label that fits the width of its button: the plain text when it
// fits, else scaled down; with `hideWhenTooWide`, nothing at all when even the text
// without the user's text scaling would not fit.
class ButtonLabel : public OneLine {
 public:
  ButtonLabel(std::string text, bool hideWhenTooWide = false);
  bool shown() const { return !hidden_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  bool hideWhenTooWide_;
};

// The standard tappable row of lists and cards.
class ListRow : public Gtk::EventBox {
 public:
  struct Options {
    Gtk::Widget* leading = nullptr;
    std::string title;
    Gtk::Widget* badge = nullptr;
    Gtk::Widget* titleTrailing = nullptr;
    std::optional<std::string> subtitle;
    int subtitleLines = 2;
    // A widget of the row's own under the title (and subtitle).
    Gtk::Widget* below = nullptr;
    Gtk::Widget* trailing = nullptr;
    std::function<void()> onTap;
    bool enabled = true;
  };
  explicit ListRow(Options options);
  // Runs the tap action (what a click or Enter does).
  void activateRow();
  bool tappable() const { return enabled_ && static_cast<bool>(onTap_); }

 protected:
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  std::function<void()> onTap_;
  bool enabled_;
};

// A card in the palette's card colour with an outline.
class OutlinedCard : public Gtk::Box {
 public:
  explicit OutlinedCard(Gtk::Widget& child);
};

// Rows separated by thin dividers in a card.
class RowsCard : public Gtk::Box {
 public:
  RowsCard(const std::vector<Gtk::Widget*>& rows, int dividerIndent);
};

// A centred status message in a card: loading, empty or failed.
class StatusCard : public Gtk::Box {
 public:
  struct Options {
    std::optional<std::string> icon;
    bool busy = false;
    std::string title;
    std::optional<std::string> body;
    bool error = false;
  };
  explicit StatusCard(Options options);
};

// An upper-cased section title.
class SectionHeading : public Gtk::Label {
 public:
  SectionHeading(const std::string& text, bool first, bool compact, int inset);
  // Gives a label of a page's own the heading's style.
  static void style(Gtk::Widget& w);
};

// A label and value pair of a details list.
class DetailRow : public Gtk::Box {
 public:
  DetailRow(const std::string& label, const std::string& value, Gtk::Widget* valueChild = nullptr);
};

// A box filled with the colour scheme's gradient.
class BrandCard : public Gtk::Box {
 public:
  BrandCard(Gtk::Widget& child, int padding);
};

// Publishes the width available to a title to the elements inside it.
class TitleRoom : public Gtk::Box {
 public:
  explicit TitleRoom(Gtk::Widget& child);
  // The width of the nearest TitleRoom around `widget`, or none.
  static std::optional<int> of(const Gtk::Widget& widget);
  std::optional<int> width() const { return width_; }
  sigc::signal<void()>& signal_width_changed() { return changed_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  std::optional<int> width_;
  sigc::signal<void()> changed_;
};

// Lets the mouse wheel over the value controls under `root` (drop-down lists, sliders, spin
// buttons) scroll the page that holds them instead of changing their value: scrolling a page
// never changes a setting. A control outside any scrolled window keeps the wheel. Calling it
// again on the same tree (after more rows were added) is harmless.
void wheelScrollsPage(Gtk::Widget& root);

// Takes `child` out of `parent` for good. The toolkit's remove() keeps a managed widget
// alive for the caller to place again, so a child dropped by a rebuild would live on with
// its signal handlers; this one is deleted once the current event is over (it may be the
// widget whose handler runs now), unless it was placed somewhere again by then.
void dropChild(Gtk::Container& parent, Gtk::Widget& child);
// Drops every child of `parent`.
void dropChildren(Gtk::Container& parent);

// The scrolling body of a settings-like page, centred and capped in width. The builder
// makes the children for the width it is given (wide from 512 on) and runs again when
// that changes.
class PageBody : public Gtk::ScrolledWindow {
 public:
  using Builder = std::function<std::vector<Gtk::Widget*>(bool wide)>;
  PageBody(Builder builder, int maxWidth);
  int gutter() const { return gutter_; }
  bool wide() const { return wide_; }
  // Builds the children again for the same width (after the state they show changed).
  void refresh() { rebuild(); }
  // Lays the body out for a width (what a size change does).
  void layoutFor(int width);

 private:
  void rebuild();

  Builder builder_;
  int maxWidth_;
  int gutter_ = 16;
  bool wide_ = false;
  bool built_ = false;
  Gtk::Box* column_;
  sigc::connection pending_;
};

// A top part followed by a part that fills the rest of the viewport (at least 320
// high), the whole scrolling when there is not enough room.
class FillOrScroll : public Gtk::ScrolledWindow {
 public:
  FillOrScroll(Gtk::Widget& top, Gtk::Widget& fill);
  // The height given to the filling part for a viewport height and a top height.
  static int fillHeight(int viewport, int top) { return std::max(320, viewport - top); }

 private:
  void update();
  Gtk::Widget& top_;
  Gtk::Widget& fill_;
  sigc::connection pending_;
};

// The program's app bar with the colour scheme's gradient. It shows a back button when
// its page can go back.
class QuilletAppBar : public Gtk::Box {
 public:
  QuilletAppBar(Gtk::Widget& title, const std::vector<Gtk::Widget*>& actions = {},
                bool partyAction = false);
  QuilletAppBar(const std::string& title, const std::vector<Gtk::Widget*>& actions = {},
                bool partyAction = false);
  ~QuilletAppBar() override { routes_.disconnect(); }
  Gtk::Button& backButton() { return *back_; }

 private:
  void build(Gtk::Widget& title, const std::vector<Gtk::Widget*>& actions);
  void updateBack();
  Gtk::Button* back_ = nullptr;
  sigc::connection routes_;
};

// Makes `dialog` the kit's modal dialog over `parent`: centred on it, fixed in size, out of
// the task bar, with the kit's dialog style.
void makeModalOver(Gtk::Dialog& dialog, Gtk::Window& parent);

// A modal dialog of the kit: an optional glyph (34 px) over the title, a scrolling content
// area at most `width` wide (less in a narrow window), and action buttons at the bottom.
class KitDialog : public Gtk::Dialog {
 public:
  struct Options {
    std::string icon;  // none when empty
    std::string title;
    int width = 460;
    // A managed picture shown in the icon's place instead of `icon`.
    Gtk::Widget* picture = nullptr;
  };
  KitDialog(Gtk::Window& parent, const Options& options);
  // The box the dialog's own content goes into.
  Gtk::Box& content() { return *content_; }
  int contentWidth() const { return width_; }
  // A button of the action row: filled for the main action, else a text button.
  Gtk::Button& addAction(const std::string& label, int response, bool filled);
  // Scrolls the content so that `child` (an error line that has just appeared) is in
  // view, now and whenever it or the visible part moves or changes size, until another
  // child is given.
  void reveal(Gtk::Widget& child);

 protected:
  void on_show() override;

 private:
  void scrollToRevealed();

  // Action buttons wider together than the dialog's body take their own widths, and are
  // stacked when that is still too wide; a label wider than the dialog then wraps.
  void fitActions();

  Gtk::Box* content_;
  Gtk::ScrolledWindow* scroller_;
  Gtk::ButtonBox* actions_ = nullptr;
  int width_;
  Watched<Gtk::Widget> revealed_;
  // Where the revealed child was, and how high the visible part, when it was last scrolled
  // to: a layout that changes neither leaves the content where the user has scrolled it.
  struct Placement {
    int y;
    int height;
    double page;
    bool operator==(const Placement&) const = default;
  };
  std::optional<Placement> revealedAt_;
};

// The yes/no dialog. Closes with true (confirm) or false (cancel or closing it).
class ConfirmDialog : public KitDialog {
 public:
  struct Options {
    std::string icon;
    std::string title;
    std::string body;
    std::string confirmLabel;
    std::optional<std::string> cancelLabel;  // none: "Cancel" of the current language
  };
  ConfirmDialog(Gtk::Window& parent, const Options& options);
  // Shows a dialog over `parent` and calls `done` with the answer once.
  static ConfirmDialog& ask(Gtk::Window& parent, const Options& options,
                            std::function<void(bool)> done);
  Gtk::Button& cancelButton() { return *cancel_; }
  Gtk::Button& confirmButton() { return *confirm_; }

 private:
  Gtk::Button* cancel_;
  Gtk::Button* confirm_;
};

// A dialog body with a spinner and a message, no title and no buttons; the caller
// shows and closes it.
class ProgressDialog : public Gtk::Dialog {
 public:
  ProgressDialog(Gtk::Window& parent, const std::string& message);
};

// Closes the page or dialog that holds `widget` if it is still there: the top page is
// popped, a page lower down is removed without touching the pages above it, a dialog
// is closed. Nothing happens when it has already gone.
void closeOwnRoute(Gtk::Widget& widget);

}  // namespace quillet
