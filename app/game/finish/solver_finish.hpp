#pragma once

// The end of a puzzle on the solver screen: the solved flow (progress, the finish dialog
// with the rating, confetti and the finish sound, the screen's finish callback) and the
// notices for a full grid that cannot be checked yet.

#include <functional>

#include "platform/async.hpp"

namespace quillet {

class RateDialog;
class SolverAssists;
class SolverContext;

class SolverFinish {
 public:
  SolverFinish(SolverContext& screen, SolverAssists& assists)
      : screen_(screen), assists_(assists) {}
  // Closes the finish dialog of a screen that goes away.
  ~SolverFinish();
  SolverFinish(const SolverFinish&) = delete;
  SolverFinish& operator=(const SolverFinish&) = delete;

  // The grid became complete and right.
  Task<void> solved();
  // Every square is filled in a puzzle that came without its answers.
  void filledUnchecked();
  // Every square is filled in a scrambled puzzle.
  void filledLocked();

  // What the finish dialog's share button runs; without it the dialog has none.
  void setShare(std::function<void()> share) { share_ = std::move(share); }

  // The finish dialog while it is open, else none.
  RateDialog* finishDialog() const { return dialog_; }

 private:
  SolverContext& screen_;
  SolverAssists& assists_;
  std::function<void()> share_;
  RateDialog* dialog_ = nullptr;
  Lifetime lifetime_;
};

}  // namespace quillet
