#pragma once

// The scrolling list of the library's items (headings, feed headers, puzzle rows) over
// a canvas as tall as all of them. It keeps views only for the items in view and a few
// beyond, and gives a view that scrolls out to the next item that scrolls in: a pool of
// free views per kind, each view bound to an item and its position.

#include <gtkmm/box.h>
#include <gtkmm/layout.h>
#include <gtkmm/scrolledwindow.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "home/list/list_context.hpp"
#include "home/model/library_sections.hpp"

namespace quillet {

class HomePageActions;

namespace home_list {
class ItemView;
class RowMenu;
enum class ViewKind;
}  // namespace home_list

class HomeItemList : public Gtk::ScrolledWindow {
 public:
  HomeItemList(HomePageActions& actions, bool compact);
  ~HomeItemList() override;

  // Reads the shown rows and their items again and rebinds the views in view.
  void refresh();
  // A widget above the items in the same scroll (the compact layout's card and filters).
  void setHead(Gtk::Widget& head);
  // What shows in place of the items when no row is shown ("no matches").
  void setEmpty(Gtk::Widget& empty);
  // The streaks of the feed headers (none: no streak badges).
  void setStreaks(home_list::StreakProvider provider);
  // Scrolls back to the top over 300 ms (ease-out cubic).
  void scrollToTop();
  // Once the next frame has shown the list as it is now, scrolls over 120 ms as little as
  // needed to show the row with this identity whole: its bottom at the bottom edge when
  // `down`, else its top at the top edge. A row in view does not scroll.
  void revealRow(const std::string& rowId, bool down);
  // Where revealRow would scroll to now, or none when the row is in view or not listed.
  std::optional<double> revealTarget(const std::string& rowId, bool down) const;

  // What the last refresh showed.
  const std::vector<const Entry*>& rows() const { return rows_; }
  const std::vector<home_model::LibraryItem>& items() const { return items_; }
  // The position of the row with this identity, or none.
  std::optional<std::size_t> indexOfRow(const std::string& rowId) const;
  // The top of an item on the canvas.
  int topOf(std::size_t index) const { return tops_.at(index); }
  int canvasHeight() const { return canvasHeight_; }

  // The views made so far, and the view showing an item now (or none).
  int viewsMade() const { return made_; }
  std::size_t viewsBound() const { return bound_.size(); }
  home_list::ItemView* viewAt(std::size_t index) const;
  home_list::RowMenu& rowMenu() { return *menu_; }
  // How many shapes of views have a known height now.
  std::size_t shapesKnown() const { return shapeHeights_.size(); }

 private:
  class Canvas;

  void layoutItems();
  void placeHead();
  void placeEmpty();
  void showVisible();
  void release(std::size_t index);
  home_list::ItemView& take(home_list::ViewKind kind);
  home_list::ItemView& make(home_list::ViewKind kind);
  // Makes, between frames and one at a time, the views that the items of a screen may
  // take and that are not made yet, so that scrolling only binds views.
  void prefetchSoon();
  bool prefetch();
  // Readies a view made between frames for the frame that first shows it: bound, still
  // hidden, to an item of its kind, and realized with all it holds, it has its windows, the
  // styles of its texts and their shapes, which that frame would make.
  void warm(home_list::ItemView& view);
  int heightOf(home_list::ViewKind kind) const;
  int contentWidth() const;
  // Takes the view's height into its kind's: from the heights known for its shape, else
  // measured.
  void measure(home_list::ItemView& view);
  // The view's height at the content width: the one known for its shape, else measured
  // (and remembered when its text is all Latin).
  int shapeHeight(home_list::ItemView& view);
  // Measures, between frames, the shapes of puzzle rows that no view has shown yet, so
  // that scrolling to them only binds views: a spare view is bound to an item of a new
  // shape without being mapped. A slice at a time, from the first item to the last.
  void scoutSoon();
  bool scout();
  void restartScout();
  // Forgets the heights of the shapes when the content width or the text scale changed.
  void checkShapeHeights();
  // Runs the scroll's frames until it has ended; one frame of it (false: it has ended).
  void startScrollTick();
  bool scrollStep(gint64 now);

  HomePageActions& actions_;
  bool compact_;
  home_list::ListContext context_;
  std::unique_ptr<home_list::RowMenu> menu_;
  Canvas* canvas_;
  Gtk::Widget* head_ = nullptr;
  Gtk::Box* headBox_ = nullptr;
  Gtk::Widget* empty_ = nullptr;
  int width_ = 0;
  int headHeight_ = 0;
  int canvasHeight_ = 0;
  std::vector<const Entry*> rows_;
  std::vector<home_model::LibraryItem> items_;
  std::vector<int> tops_;  // one more than items_: the end of the last item
  std::array<int, 4> heights_{};
  // The heights measured per kind and shape, for one content width and text scale;
  // forgotten when either changes or the theme does.
  std::map<std::pair<std::size_t, unsigned>, int> shapeHeights_;
  int shapeWidth_ = -1;
  double shapeScale_ = 0;
  sigc::connection themed_;
  std::array<std::vector<home_list::ItemView*>, 4> pools_;
  std::map<std::size_t, home_list::ItemView*> bound_;
  int made_ = 0;
  std::array<std::size_t, 4> kindCounts_{};  // the items of each kind
  sigc::connection prefetch_;
  sigc::connection scout_;
  std::size_t scouted_ = 0;  // the items looked at since the shapes or the items changed
  // The shapes measured since then (of text in other fonts too, which is not remembered).
  std::set<std::pair<std::size_t, unsigned>> scoutedShapes_;
  bool placing_ = false;
  // The running scroll: from, to, over how long, and its first frame's time (0: the next).
  guint scrollTick_ = 0;
  double scrollFrom_ = 0;
  double scrollTo_ = 0;
  double scrollMs_ = 0;
  gint64 scrollStart_ = 0;
  // A row to reveal once the frame under way has been shown, and the ticks waited for it.
  struct PendingReveal {
    std::string rowId;
    bool down = false;
    int ticks = 0;
  };
  std::optional<PendingReveal> reveal_;
};

}  // namespace quillet
