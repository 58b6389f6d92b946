#pragma once

// The list view of a dated feed on the browse page: its publishing days, newest first,
// 60 at a time, each with its Get button; after narrowing the dates, "Get all" fetches the
// missing days one after another with progress and a Stop button.

#include <gtkmm/box.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/async.hpp"
#include "sources/add/add_puzzles_hooks.hpp"
#include "sources/dates/range_picker_state.hpp"

namespace quillet {

class LazyRows;
class PageBody;

class DatedList : public Gtk::Box {
 public:
  explicit DatedList(BrowseRequest request);
  ~DatedList() override;

  // The listed days (computed once per range) and the days of them to get.
  const std::vector<Day>& listed();
  std::vector<Day> toGet();
  // Narrows the list to a range (none: all dates), as a picked range does.
  void setRange(std::optional<DateRange> range);
  // Reads again which days are in the library (done after every fetch of the feed).
  Task<void> refresh();
  // Tests and benchmarks. `builds` counts whole builds of the list, `rowsMade` the rows
  // built again alone after their day changed.
  std::size_t builds() const { return builds_; }
  std::size_t rowsMade() const { return rowsMade_; }
  // The days offered now (at most the shown count) and the card that holds their rows,
  // which makes only those in view.
  std::size_t offered();
  LazyRows* rows() const { return built_.rows; }
  bool refreshed() const { return refreshed_; }
  std::optional<std::pair<int, int>> progress() const { return progress_; }
  Day first() const { return first_; }
  Day last() const { return last_; }

 private:
  // What a get-all run shares with the coroutine that runs it.
  struct Run {
    bool stop = false;
  };
  // The widgets of the last build that a change of state updates in place. The card
  // makes only the rows in view; `looks` holds what each row showed when it was made (its
  // end and its subtitle), by its index in the list.
  struct Built {
    Gtk::Box* header = nullptr;
    Gtk::Widget* toolbar = nullptr;
    std::string toolbarLook;
    Gtk::Label* getting = nullptr;
    Gtk::Label* summary = nullptr;
    LazyRows* rows = nullptr;
    std::map<std::size_t, std::string> looks;
  };

  Task<void> get(Day day);
  Task<void> getAll();
  Task<void> pickRange();
  // Builds the list and starts reading its marks, once the body knows its width.
  void start();
  void rebuild();
  void rebuildNow();
  void update();
  std::string rowLook(Day day) const;
  std::string toolbarLook();
  std::string gettingText() const;
  std::string summaryText();
  void recount();
  std::vector<Gtk::Widget*> build();
  Gtk::Widget* toolbar();
  Gtk::Widget* dayRow(Day day);
  Gtk::Widget* makeRow(std::size_t index);
  const std::string* pathOf(Day day) const;
  bool unavailable(Day day) const;
  void fetchesChanged();

  BrowseRequest request_;
  Day today_, first_, last_;
  std::optional<DateRange> range_;
  std::size_t shown_;
  // The days in the library, by their day number, and their files.
  std::unordered_map<int, std::string> saved_;
  std::optional<std::pair<int, int>> progress_;
  std::shared_ptr<Run> run_;
  std::optional<std::vector<Day>> list_;
  std::size_t settled_ = 0;  // listed days in the library or unavailable
  std::size_t builds_ = 0;
  std::size_t rowsMade_ = 0;
  Built built_;
  std::size_t running_ = 0;
  bool refreshed_ = false;
  // Refreshes started so far: each fetch that ends starts one, and they may end in any
  // order, so only the latest one keeps what it read.
  unsigned refreshes_ = 0;

  PageBody* body_ = nullptr;
  sigc::connection fetches_;
  sigc::connection pending_;
  sigc::connection placed_;
  sigc::connection starting_;
  sigc::connection formats_;
  bool started_ = false;
  Lifetime lifetime_;
};

}  // namespace quillet
