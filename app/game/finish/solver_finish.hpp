#pragma once

// The end of a puzzle on the solver screen: the solved flow (progress, the solve log, the
// finish dialog with the rating, the best streak and the way to the stats, confetti and
// the finish sound, the screen's finish callback) and the notices for a full grid that
// cannot be checked yet.

#include <functional>
#include <optional>
#include <string>

#include "platform/async.hpp"

namespace Gtk {
class Widget;
}  // namespace Gtk

namespace quillet {

class RateDialog;
class SolverAssists;
class SolverContext;

class SolverFinish {
 public:
  // Opens the stats page over `from` on a feed (none: all feeds).
  using OpenStats = std::function<void(Gtk::Widget& from, const std::optional<std::string>& feed)>;

  SolverFinish(SolverContext& screen, SolverAssists& assists)
      : screen_(screen), assists_(assists) {}
  // Closes the finish dialog of a screen that goes away.
  ~SolverFinish();
  SolverFinish(const SolverFinish&) = delete;
  SolverFinish& operator=(const SolverFinish&) = delete;

  // The grid became complete and right.
  Task<void> solved();
  // Every square is filled in a puzzle that came without its answers: the full grid goes
  // into the solve log once per opening of the screen, the notice each time.
  void filledUnchecked();
  // Every square is filled in a scrambled puzzle.
  void filledLocked();

  // What the finish dialog's share button runs; without it the dialog has none.
  void setShare(std::function<void()> share) { share_ = std::move(share); }
  // What the finish dialog's "See your stats" opens after the dialog; without it (or
  // while the stats are switched off) the dialog has no such button.
  void setOpenStats(OpenStats open) { openStats_ = std::move(open); }
  // Whether answers can be added now, and what adds them: the full-grid notice of a
  // puzzle without answers offers it.
  void setAddAnswers(std::function<bool()> can, std::function<void()> add) {
    canAddAnswers_ = std::move(can);
    addAnswers_ = std::move(add);
  }

  // The finish dialog while it is open, else none.
  RateDialog* finishDialog() const { return dialog_; }

 private:
  SolverContext& screen_;
  SolverAssists& assists_;
  // Adds the finish to the solve log; a failing write is reported and solving goes on.
  void record();

  std::function<void()> share_;
  OpenStats openStats_;
  std::function<bool()> canAddAnswers_;
  std::function<void()> addAnswers_;
  bool uncheckedRecorded_ = false;
  RateDialog* dialog_ = nullptr;
  Lifetime lifetime_;
};

}  // namespace quillet
