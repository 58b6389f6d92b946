#include "home/list/home_item_list.hpp"

#include <algorithm>
#include <cmath>

#include <glibmm/main.h>
#include <gtkmm/window.h>

#include "home/list/home_list_style.hpp"
#include "home/list/list_views.hpp"
#include "home/list/row_menu.hpp"
#include "home/page/home_page_actions.hpp"
#include "home/state/home_party.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "party/controller/party.hpp"
#include "settings/settings.hpp"
#include "sources/state/feed_index.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

using home_list::ItemView;
using home_list::ViewKind;

namespace {

constexpr int kItemHeight = 46;
constexpr int kWideFreeBelow = 72;
constexpr int kCompactFreeBelow = 88;
constexpr int kCompactInset = 16;
constexpr int kEmptyInset = 32;
constexpr double kScrollMs = 300;  // back to the top
constexpr double kRevealMs = 120;  // a row brought into view by the keys
// Views kept beyond the viewport's edges, in items.
constexpr int kMarginItems = 3;

std::size_t kindIndex(ViewKind kind) {
  return static_cast<std::size_t>(kind);
}

// Realizes a widget and all it holds, shown or not.
void realizeAll(Gtk::Widget& widget) {
  gtk_widget_realize(widget.gobj());
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    container->forall([](Gtk::Widget& child) { realizeAll(child); });
  }
}

}  // namespace

// The canvas: a layout that tells the list its width before it places its children.
class HomeItemList::Canvas : public Gtk::Layout {
 public:
  explicit Canvas(HomeItemList& list) : list_(list) {}

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override {
    const int width = allocation.get_width();
    if (width != list_.width_) {
      list_.width_ = width;
      list_.layoutItems();
    } else if (list_.head_) {
      list_.placeHead();
    }
    Gtk::Layout::on_size_allocate(allocation);
    // Views bound while the canvas is being allocated get their own allocation only in the
    // next layout pass: ask for one once this pass is over.
    const int height = allocation.get_height();
    if ((width != allocatedWidth_ || height != allocatedHeight_) && !relayout_.connected()) {
      relayout_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &Canvas::relayout));
    }
    allocatedWidth_ = width;
    allocatedHeight_ = height;
  }

 private:
  bool relayout() {
    list_.showVisible();
    queue_resize();
    return false;
  }

  HomeItemList& list_;
  sigc::connection relayout_;
  int allocatedWidth_ = -1;
  int allocatedHeight_ = -1;
};

HomeItemList::HomeItemList(HomePageActions& actions, bool compact)
    : actions_(actions),
      compact_(compact),
      context_(actions),
      menu_(std::make_unique<home_list::RowMenu>(context_)) {
  home_list::installStyle();
  set_name(compact ? "home-compact-list" : "home-item-list");
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  context_.compact = compact;
  canvas_ = Gtk::make_managed<Canvas>(*this);
  add(*canvas_);
  auto adjustment = canvas_->get_vadjustment();
  adjustment->signal_value_changed().connect([this] { showVisible(); });
  adjustment->signal_changed().connect([this] { showVisible(); });
  canvas_->show();
  themed_ = signal_theme_changed().connect([this] {
    shapeHeights_.clear();
    restartScout();
  });
}

// A running scroll ends with the widget: GTK drops its tick callbacks.
HomeItemList::~HomeItemList() {
  themed_.disconnect();
  prefetch_.disconnect();
  scout_.disconnect();
}

void HomeItemList::setHead(Gtk::Widget& head) {
  if (head_ == &head) return;
  if (!headBox_) {
    // The head lies in a box of the list's own, which takes the list's width.
    headBox_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    canvas_->put(*headBox_, 0, 0);
    headBox_->show();
  }
  if (head_) dropChild(*headBox_, *head_);
  head_ = &head;
  headBox_->pack_start(head, true, true);
  head.show();
  layoutItems();
}

void HomeItemList::setEmpty(Gtk::Widget& empty) {
  if (empty_) dropChild(*canvas_, *empty_);
  empty_ = &empty;
  empty.set_halign(Gtk::ALIGN_CENTER);
  empty.set_valign(Gtk::ALIGN_CENTER);
  canvas_->put(empty, 0, 0);
  empty.set_no_show_all(true);
  placeEmpty();
}

void HomeItemList::setStreaks(home_list::StreakProvider provider) {
  context_.streaks = std::move(provider);
  refresh();
}

void HomeItemList::refresh() {
  const home_model::LibraryModel& model = actions_.model();
  HomePageState& state = actions_.state();
  rows_ = model.shownRows();
  auto items = home_model::libraryItems(
      model, rows_, home_model::interfaceLanguage(L10n::currentLocale().languageCode));
  items_ = std::move(items.items);
  context_.model = &model;
  context_.byFeed = model.byFeed();
  context_.spansLanguages = items.spansLanguages.value_or(false);
  context_.suggestion = state.settings().suggestion;
  const PartyController* party = party::activeParty().value().get();
  context_.guest = home_party::isGuest(party);
  context_.suggestedKeys = home_party::suggestedKeys(party);
  context_.hasLibrary = state.libraryPath().has_value();
  context_.resetNames([&state](const std::string& id) { return state.feedIndex().nameOf(id); });

  // Views keep their positions; those whose item changed kind go back to their pools.
  for (auto it = bound_.begin(); it != bound_.end();) {
    const std::size_t index = it->first;
    ItemView* view = it->second;
    if (index < items_.size() && home_list::viewKindOf(items_[index], compact_) == view->kind()) {
      view->bind(items_[index], static_cast<int>(index));
      ++it;
    } else {
      view->hide();
      pools_[kindIndex(view->kind())].push_back(view);
      it = bound_.erase(it);
    }
  }
  heights_ = {};
  for (auto& [index, view] : bound_) measure(*view);
  // The entries may show other parts now.
  restartScout();
  layoutItems();
}

int HomeItemList::heightOf(ViewKind kind) const {
  int base = kItemHeight;
  if (compact_ && kind == ViewKind::heading) base = 48;
  return std::max(base, heights_[kindIndex(kind)]);
}

int HomeItemList::contentWidth() const {
  return std::max(1, width_ - (compact_ ? 2 * kCompactInset : 0));
}

void HomeItemList::checkShapeHeights() {
  const int width = contentWidth();
  const double scale = platformTextScale();
  if (width == shapeWidth_ && scale == shapeScale_) return;
  shapeHeights_.clear();
  shapeWidth_ = width;
  shapeScale_ = scale;
  restartScout();
}

int HomeItemList::shapeHeight(ItemView& view) {
  checkShapeHeights();
  const std::pair key{kindIndex(view.kind()), view.shape()};
  auto known = view.latinText() ? shapeHeights_.find(key) : shapeHeights_.end();
  if (known != shapeHeights_.end()) return known->second;
  // Laid out from its children, once per shape.
  view.setHeight(0);
  int measured = 0, natural = 0;
  view.get_preferred_height_for_width(contentWidth(), measured, natural);
  if (view.latinText()) shapeHeights_.emplace(key, measured);
  return measured;
}

void HomeItemList::measure(ItemView& view) {
  const int measured = shapeHeight(view);
  int& height = heights_[kindIndex(view.kind())];
  height = std::max(height, measured);
}

void HomeItemList::scoutSoon() {
  if (scout_.connected() || scouted_ >= items_.size()) return;
  // After the views are made.
  scout_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &HomeItemList::scout),
                                       Glib::PRIORITY_DEFAULT_IDLE + 10);
}

void HomeItemList::restartScout() {
  scouted_ = 0;
  scoutedShapes_.clear();
}

bool HomeItemList::scout() {
  if (!get_mapped() || width_ <= 0) return false;
  checkShapeHeights();
  // A millisecond of looking at items, or one new shape measured, per turn.
  const gint64 until = g_get_monotonic_time() + 1000;
  while (scouted_ < items_.size()) {
    const std::size_t index = scouted_++;
    const home_model::LibraryItem& item = items_[index];
    if (item.kind == home_model::LibraryItem::Kind::row) {
      const ViewKind kind = home_list::viewKindOf(item, compact_);
      const std::pair key{kindIndex(kind), home_list::rowShape(context_, item, kind)};
      // A shape whose text needs other fonts is measured with each view: once is enough.
      if (!shapeHeights_.contains(key) && scoutedShapes_.insert(key).second) {
        // A spare view only: making one here would outgrow the screenful of views.
        auto& pool = pools_[kindIndex(kind)];
        if (pool.empty()) {
          scoutedShapes_.erase(key);
          --scouted_;
          return false;
        }
        ItemView& view = *pool.back();
        // Shown but not mapped, it answers size queries without being drawn.
        view.set_child_visible(false);
        view.show();
        view.bind(item, static_cast<int>(index));
        shapeHeight(view);
        view.hide();
        view.set_child_visible(true);
        return scouted_ < items_.size();
      }
    }
    if (g_get_monotonic_time() >= until) return true;
  }
  return false;
}

void HomeItemList::placeHead() {
  if (!head_) {
    headHeight_ = 0;
    return;
  }
  int minimum = 0, natural = 0;
  const int width = std::max(1, width_);
  int requested = 0, unused = 0;
  headBox_->get_size_request(requested, unused);
  if (requested != width) headBox_->set_size_request(width, -1);
  headBox_->get_preferred_height_for_width(width, minimum, natural);
  if (minimum != headHeight_) {
    headHeight_ = minimum;
    if (!placing_) layoutItems();
  }
}

void HomeItemList::placeEmpty() {
  if (!empty_) return;
  const bool shown = items_.empty();
  empty_->set_visible(shown);
  if (!shown) return;
  const int inset = compact_ ? kEmptyInset : 0;
  const int width = std::max(1, width_ - 2 * inset);
  int height = -1;
  if (!compact_) {
    height = std::max(1, static_cast<int>(canvas_->get_vadjustment()->get_page_size()));
  }
  empty_->set_size_request(width, height);
  canvas_->move(*empty_, inset, headHeight_ + inset);
}

void HomeItemList::layoutItems() {
  if (placing_) return;
  placing_ = true;
  placeHead();
  const int x = compact_ ? kCompactInset : 0;
  const int width = std::max(1, width_ - 2 * x);
  tops_.assign(items_.size() + 1, 0);
  kindCounts_ = {};
  int y = headHeight_;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    tops_[i] = y;
    const ViewKind kind = home_list::viewKindOf(items_[i], compact_);
    ++kindCounts_[kindIndex(kind)];
    y += heightOf(kind);
  }
  tops_[items_.size()] = y;
  if (items_.empty()) {
    int emptyHeight = 0;
    if (empty_) {
      int minimum = 0, natural = 0;
      empty_->get_preferred_height_for_width(width, minimum, natural);
      emptyHeight = minimum + (compact_ ? 2 * kEmptyInset : 0);
    }
    canvasHeight_ = y + emptyHeight;
  } else {
    canvasHeight_ = y + (compact_ ? kCompactFreeBelow : kWideFreeBelow);
  }
  canvas_->set_size(std::max(1, width_), std::max(1, canvasHeight_));
  for (auto& [index, view] : bound_) {
    view->set_size_request(width, heightOf(view->kind()));
    view->setHeight(heightOf(view->kind()));
    canvas_->move(*view, x, tops_[index]);
  }
  placeEmpty();
  placing_ = false;
  showVisible();
}

ItemView& HomeItemList::take(ViewKind kind) {
  auto& pool = pools_[kindIndex(kind)];
  if (!pool.empty()) {
    ItemView* view = pool.back();
    pool.pop_back();
    return *view;
  }
  return make(kind);
}

ItemView& HomeItemList::make(ViewKind kind) {
  ItemView* view = nullptr;
  switch (kind) {
    case ViewKind::heading:
      view = Gtk::make_managed<home_list::HeadingView>(context_, compact_);
      break;
    case ViewKind::feedHeader:
      view = Gtk::make_managed<home_list::FeedHeaderView>(context_, compact_);
      break;
    case ViewKind::wideRow:
      view = Gtk::make_managed<home_list::WideRow>(context_, *menu_);
      break;
    case ViewKind::compactRow:
      view = Gtk::make_managed<home_list::CompactRow>(context_, *menu_);
      break;
  }
  ++made_;
  view->hide();
  canvas_->put(*view, 0, 0);
  return *view;
}

void HomeItemList::prefetchSoon() {
  if (prefetch_.connected() || items_.empty()) return;
  // Below the redraw's priority: the frames come first.
  prefetch_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &HomeItemList::prefetch),
                                          Glib::PRIORITY_DEFAULT_IDLE);
}

bool HomeItemList::prefetch() {
  if (!get_mapped() || width_ <= 0) return false;
  double page = canvas_->get_vadjustment()->get_page_size();
  if (page <= 0) page = get_allocated_height();
  // The items a screen and its margins hold at most: puzzle rows, and a couple of headings
  // and feed headers.
  const auto screen = static_cast<std::size_t>(
      std::ceil((page + 2 * kMarginItems * kItemHeight) / kItemHeight) + 1);
  std::array<std::size_t, 4> have{};
  for (const auto& [index, view] : bound_) ++have[kindIndex(view->kind())];
  for (ViewKind kind :
       {ViewKind::wideRow, ViewKind::compactRow, ViewKind::feedHeader, ViewKind::heading}) {
    const std::size_t k = kindIndex(kind);
    const bool row = kind == ViewKind::wideRow || kind == ViewKind::compactRow;
    const std::size_t want = std::min(kindCounts_[k], row ? screen : std::size_t{2});
    if (have[k] + pools_[k].size() >= want) continue;
    ItemView& view = make(kind);
    warm(view);
    pools_[k].push_back(&view);
    return true;  // the next one in the next turn
  }
  return false;
}

void HomeItemList::warm(ItemView& view) {
  // An item of the view's kind: one in view, else the first.
  std::optional<std::size_t> index;
  for (const auto& [i, bound] : bound_) {
    if (bound->kind() == view.kind()) {
      index = i;
      break;
    }
  }
  for (std::size_t i = 0; !index && i < items_.size(); ++i) {
    if (home_list::viewKindOf(items_[i], compact_) == view.kind()) index = i;
  }
  if (!index) return;
  // Hidden: the list's layout does not change for it.
  view.bind(items_[*index], static_cast<int>(*index));
  realizeAll(view);
}

void HomeItemList::release(std::size_t index) {
  auto it = bound_.find(index);
  if (it == bound_.end()) return;
  it->second->hide();
  pools_[kindIndex(it->second->kind())].push_back(it->second);
  bound_.erase(it);
}

void HomeItemList::showVisible() {
  if (placing_ || items_.empty() || width_ <= 0) {
    if (items_.empty()) {
      while (!bound_.empty()) release(bound_.begin()->first);
    }
    return;
  }
  placing_ = true;
  auto adjustment = canvas_->get_vadjustment();
  const double top = adjustment->get_value();
  double page = adjustment->get_page_size();
  if (page <= 0) page = std::max(get_allocated_height(), 1);
  const int margin = kMarginItems * kItemHeight;
  const double from = top - margin, to = top + page + margin;
  // The first item whose end lies below `from`, and the last whose top lies above `to`.
  const auto firstIt = std::upper_bound(tops_.begin() + 1, tops_.end(), from);
  const std::size_t first = static_cast<std::size_t>(firstIt - tops_.begin()) - 1;
  const auto endIt = std::lower_bound(tops_.begin(), tops_.end() - 1, to);
  const std::size_t end = static_cast<std::size_t>(endIt - tops_.begin());

  // Views that leave the range go back to their pools still shown, so that the items coming
  // in take them over where they are: a view hidden and shown again unmaps and maps all its
  // windows. Those not taken are hidden below. A view holding the keyboard focus is hidden
  // at once, which moves the focus away as before.
  Gtk::Widget* focus = nullptr;
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) focus = window->get_focus();
  for (auto it = bound_.begin(); it != bound_.end();) {
    if (it->first < first || it->first >= end) {
      ItemView* view = it->second;
      if (focus && (focus == view || focus->is_ancestor(*view))) view->hide();
      pools_[kindIndex(view->kind())].push_back(view);
      it = bound_.erase(it);
    } else {
      ++it;
    }
  }
  const int x = compact_ ? kCompactInset : 0;
  const int width = std::max(1, width_ - 2 * x);
  bool grew = false;
  for (std::size_t i = first; i < end && i < items_.size(); ++i) {
    if (bound_.contains(i)) continue;
    const ViewKind kind = home_list::viewKindOf(items_[i], compact_);
    ItemView& view = take(kind);
    view.bind(items_[i], static_cast<int>(i));
    // Measured once shown: a hidden widget asks for no room.
    view.show();
    const int before = heightOf(kind);
    measure(view);
    grew = grew || heightOf(kind) != before;
    view.set_size_request(width, heightOf(kind));
    view.setHeight(heightOf(kind));
    canvas_->move(view, x, tops_[i]);
    bound_.emplace(i, &view);
  }
  for (auto& pool : pools_) {
    for (ItemView* view : pool) view->hide();
  }
  placing_ = false;
  // Text larger than the standard rows: the items take the height their views ask for.
  if (grew) layoutItems();
  prefetchSoon();
  scoutSoon();
}

home_list::ItemView* HomeItemList::viewAt(std::size_t index) const {
  auto it = bound_.find(index);
  return it == bound_.end() ? nullptr : it->second;
}

std::optional<std::size_t> HomeItemList::indexOfRow(const std::string& rowId) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const auto& item = items_[i];
    if (item.kind == home_model::LibraryItem::Kind::row && item.entry &&
        home_model::rowId(*item.entry, item.feedId) == rowId) {
      return i;
    }
  }
  return std::nullopt;
}

std::optional<double> HomeItemList::revealTarget(const std::string& rowId, bool down) const {
  const auto index = indexOfRow(rowId);
  if (!index) return std::nullopt;
  auto adjustment = canvas_->get_vadjustment();
  const double top = tops_[*index], bottom = tops_[*index + 1];
  const double value = adjustment->get_value(), page = adjustment->get_page_size();
  if (top >= value && bottom <= value + page) return std::nullopt;
  const double wanted = down ? bottom - page : top;
  const double highest = std::max(adjustment->get_lower(), adjustment->get_upper() - page);
  const double target = std::clamp(wanted, adjustment->get_lower(), highest);
  if (target == value) return std::nullopt;
  return target;
}

void HomeItemList::revealRow(const std::string& rowId, bool down) {
  if (!get_mapped()) {
    // Nothing is drawn: no frame comes to wait for.
    reveal_.reset();
    if (auto target = revealTarget(rowId, down)) canvas_->get_vadjustment()->set_value(*target);
    return;
  }
  reveal_ = PendingReveal{rowId, down, 0};
  startScrollTick();
}

void HomeItemList::scrollToTop() {
  auto adjustment = canvas_->get_vadjustment();
  reveal_.reset();
  if (!animationsOn() || !get_mapped()) {
    adjustment->set_value(0);
    return;
  }
  scrollFrom_ = adjustment->get_value();
  scrollTo_ = 0;
  scrollMs_ = kScrollMs;
  scrollStart_ = 0;
  startScrollTick();
}

void HomeItemList::startScrollTick() {
  if (scrollTick_) return;
  scrollTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    if (scrollStep(clock->get_frame_time())) return true;
    scrollTick_ = 0;
    return false;
  });
}

bool HomeItemList::scrollStep(gint64 now) {
  auto adjustment = canvas_->get_vadjustment();
  if (reveal_) {
    // The first tick belongs to the frame that lays out and draws the new suggestion; the
    // scroll starts from what that frame showed.
    if (reveal_->ticks++ < 1) return true;
    const std::optional<double> target = revealTarget(reveal_->rowId, reveal_->down);
    reveal_.reset();
    if (!target) return false;
    if (!animationsOn()) {
      adjustment->set_value(*target);
      return false;
    }
    scrollFrom_ = adjustment->get_value();
    scrollTo_ = *target;
    scrollMs_ = kRevealMs;
    scrollStart_ = now;
  }
  if (scrollStart_ == 0) scrollStart_ = now;
  const double t = std::min(1.0, (now - scrollStart_) / (scrollMs_ * 1000.0));
  const double eased = 1 - std::pow(1 - t, 3);
  adjustment->set_value(scrollFrom_ + (scrollTo_ - scrollFrom_) * eased);
  return t < 1;
}

}  // namespace quillet
